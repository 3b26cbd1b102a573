#!/usr/bin/env python3
"""Volumes of random tanks at random levels from Debian's python3-fluids (its TANK class), for
test_shape_fluids to hold the shape library against an implementation of its own.

usage: fluids_volumes.py OUTPUT [GEOMETRIES_PER_SHAPE]

Each line of OUTPUT, tab-separated, lengths in millimetres and volumes in litres:
kind head diameter length depth dish knuckle level litres full
kind is vertical, horizontal or sphere; length is the vertical tank's wall or the horizontal tank's
cylinder; depth is the conical or ellipsoidal head's; dish and knuckle the torispherical one's.
"""

import random
import sys

import fluids

SEED = 20231213
LEVELS_PER_GEOMETRY = 3
HEADS = ["flat", "conical", "ellipsoidal", "hemispherical", "torispherical"]
STANDARDS = [(1.0, 0.06), (1.0, 0.1), (0.8, 0.154)]  # asme-fd, din28011, din28013


def geometry(rng, kind, head):
    diameter = rng.uniform(300, 5000)
    length = rng.uniform(0, 10000) if kind == "horizontal" else rng.uniform(50, 10000)
    depth = dish = knuckle = 0.0
    if head == "conical":
        depth = rng.uniform(30, 3000)
    elif head == "ellipsoidal":
        depth = rng.uniform(30, diameter)
    elif head == "torispherical":
        if rng.random() < 0.3:
            f, k = rng.choice(STANDARDS)
        else:
            f, k = rng.uniform(0.55, 1.5), rng.uniform(0.03, 0.45)
        dish, knuckle = f * diameter, k * diameter
    return diameter, length, depth, dish, knuckle


def fluids_tank(kind, head, diameter, length, depth, dish, knuckle):
    metres = 1e-3
    d = diameter * metres
    if kind == "sphere":
        return fluids.TANK(D=d, L=0, horizontal=False, sideA="spherical", sideB="spherical",
                           sideA_a=d / 2, sideB_a=d / 2)
    horizontal = kind == "horizontal"
    side = {"flat": None, "conical": "conical", "ellipsoidal": "ellipsoidal",
            "hemispherical": "spherical", "torispherical": "torispherical"}[head]
    if horizontal and head == "hemispherical":
        # fluids' horizontal "spherical" head takes the root of a difference that is 0 for half a sphere,
        # which rounding can make negative: its ellipsoid of the radius's depth is the same head.
        side = "ellipsoidal"
    options = {}
    if head in ("conical", "ellipsoidal"):
        options["a"] = depth * metres
    elif head == "hemispherical":
        options["a"] = d / 2
    elif head == "torispherical":
        options["f"] = dish / diameter
        options["k"] = knuckle / diameter
    arguments = {"D": d, "L": length * metres, "horizontal": horizontal, "sideA": side}
    for key, value in options.items():
        arguments["sideA_" + key] = value
    if horizontal:  # both heads alike; a vertical tank has its bottom only
        arguments["sideB"] = side
        for key, value in options.items():
            arguments["sideB_" + key] = value
    return fluids.TANK(**arguments)


def main():
    output = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(SEED)
    shapes = [("vertical", h) for h in HEADS] + [("horizontal", h) for h in HEADS] + [("sphere", "flat")]
    lines = []
    skipped = []
    for kind, head in shapes:
        made = 0
        while made < count:
            diameter, length, depth, dish, knuckle = geometry(rng, kind, head)
            if kind == "sphere":
                length = 0.0
            try:
                tank = fluids_tank(kind, head, diameter, length, depth, dish, knuckle)
                top = tank.h_max * 1e3
                levels = [rng.uniform(0, top) for _ in range(LEVELS_PER_GEOMETRY)]
                volumes = [tank.V_from_h(level * 1e-3) * 1e3 for level in levels]
            except ValueError as error:
                # fluids' horizontal torispherical integral takes roots of differences that rounding can
                # make slightly negative at some diameters; such a geometry is drawn again.
                skipped.append(f"{kind} {head} {diameter} {length} {depth} {dish} {knuckle}: {error}")
                continue
            made += 1
            for level, litres in zip(levels, volumes):
                lines.append("\t".join([kind, head] + [repr(x) for x in (
                    diameter, length, depth, dish, knuckle, level, litres, tank.V_total * 1e3)]))
    with open(output, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(lines)} volumes written; {len(skipped)} geometries fluids could not compute drawn again")
    for line in skipped:
        print("  " + line)
    if len(skipped) > count:
        sys.exit("fluids failed on too many geometries")


if __name__ == "__main__":
    main()
