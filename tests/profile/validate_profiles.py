#!/usr/bin/env python3
"""Checks profile files against docs/profile.schema.json, and the schema against the program's reader.

  validate_profiles.py --schema SCHEMA [--program PROFILE_FILES --work FOLDER] [FILE...]

Every FILE, and with --program every sample profile that program writes into FOLDER, must satisfy the
schema (and, with --program, be read by the program). Then each of a list of changes to a written profile
must be refused by both the schema and the program's reader, and each of a few harmless changes accepted
by both, so the schema and the reader cannot drift apart unnoticed. Exits 1 on any failure."""

import argparse
import copy
import glob
import json
import os
import subprocess
import sys

import jsonschema


def config(doc, channel=0):
    return doc["channels"][channel]["config"]


def setter(path, value):
    """A change that sets the member at `path` (keys and indices) to `value`."""
    def change(doc):
        target = doc
        for step in path[:-1]:
            target = target[step]
        target[path[-1]] = value
    return change


def remover(path):
    def change(doc):
        target = doc
        for step in path[:-1]:
            target = target[step]
        del target[path[-1]]
    return change


C = ["channels", 0, "config"]
T = ["channels", 1, "table"]

REFUSED = {
    "other format": setter(["format"], "tankdef-table"),
    "version 2": setter(["version"], 2),
    "unknown key": setter(["colour"], "blue"),
    "no saved_at": remover(["saved_at"]),
    "relays 8": setter(["identification", "relays"], 8),
    "channels 192": setter(["identification", "channels"], 192),
    "two SMS numbers": setter(["sms", "numbers"], ["1", "2"]),
    "SMS number of 21": setter(["sms", "numbers", 0], "1" * 21),
    "SMS number with ;": setter(["sms", "numbers", 1], "333;4"),
    "SMS number with leading blank": setter(["sms", "numbers", 2], " 333"),
    "SMS number with trailing blank": setter(["sms", "numbers", 2], "333 "),
    "station with tab": setter(["sms", "station"], "Nord\t"),
    "station not ASCII": setter(["sms", "station"], "Citt\u00e0"),
    "channel 0": setter(["channels", 0, "channel"], 0),
    "letter of two": setter(["channels", 0, "letter"], "AB"),
    "unknown channel key": setter(["channels", 0, "tables"], []),
    "unknown config key": setter(C + ["alarm_hhh"], 1),
    "no capacity": remover(C + ["capacity"]),
    "description of 17": setter(C + ["description"], "x" * 17),
    "description with $": setter(C + ["description"], "a$b"),
    "description with line feed": setter(C + ["description"], "a\nb"),
    "description not ASCII": setter(C + ["description"], "Serbatoio \u00e9"),
    "address of 6": setter(C + ["address"], "123456"),
    "address as number": setter(C + ["address"], 123),
    "product 25": setter(C + ["product"], 25),
    "unit -1": setter(C + ["unit"], -1),
    "alarm_hh 40001": setter(C + ["alarm_hh"], 40001),
    "offset -25536": setter(C + ["offset"], -25536),
    "alarm_l as text": setter(C + ["alarm_l"], "300"),
    "alarm_ll fraction": setter(C + ["alarm_ll"], 150.5),
    "tank_height 65536": setter(C + ["tank_height"], 65536),
    "capacity -1": setter(C + ["capacity"], -1),
    "relay 11": setter(C + ["relays", 3], 11),
    "relay -2": setter(C + ["relays", 15], -2),
    "fifteen relays": setter(C + ["relays"], [0] * 15),
    "2001 rows": setter(T, [[n, n] for n in range(2001)]),
    "row of one": setter(T + [4], [40]),
    "row of three": setter(T + [4], [40, 1, 2]),
    "level 65000": setter(T + [39], [65000, 1]),
    "volume 65001": setter(T + [2], [20, 65001]),
    "level -1": setter(T + [2], [-1, 5]),
}

ACCEPTED = {
    "whole number written with a fraction part": setter(C + ["alarm_hh"], 1800.0),
    "no table": remover(["channels", 1, "table"]),
    "empty table": setter(T, []),
    "empty texts": lambda doc: (setter(C + ["description"], "")(doc), setter(C + ["address"], "")(doc)),
    "20 characters with inner blanks": setter(["sms", "station"], "a" + " " * 18 + "b"),
}


def program_reads(program, path):
    result = subprocess.run([program, "read", path], capture_output=True, text=True)
    return result.returncode == 0, result.stderr.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schema", required=True)
    parser.add_argument("--program")
    parser.add_argument("--work")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    with open(args.schema, encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.Draft202012Validator
    validator_class.check_schema(schema)
    validator = validator_class(schema, format_checker=validator_class.FORMAT_CHECKER)

    failures = []
    files = list(args.files)
    if args.program:
        os.makedirs(args.work, exist_ok=True)
        for old in glob.glob(os.path.join(args.work, "*.json")):
            os.remove(old)
        subprocess.run([args.program, "write", args.work], check=True)
        written = sorted(glob.glob(os.path.join(args.work, "*.json")))
        if not written:
            failures.append("the program wrote no profile")
        files += written

    for path in files:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.path))
        for error in errors:
            failures.append("%s: %s: %s" % (path, "/".join(str(p) for p in error.path), error.message))
        if args.program:
            ok, text = program_reads(args.program, path)
            if not ok:
                failures.append("%s: the program refuses it: %s" % (path, text))
        print("%-60s %s" % (os.path.basename(path), "valid" if not errors else "INVALID"))

    if args.program and files:
        with open(os.path.join(args.work, "two_channels.json"), encoding="utf-8") as f:
            base = json.load(f)
        cases = [(name, change, False) for name, change in REFUSED.items()]
        cases += [(name, change, True) for name, change in ACCEPTED.items()]
        for name, change, accepted in cases:
            doc = copy.deepcopy(base)
            change(doc)
            path = os.path.join(args.work, "changed.json.txt")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(doc, f, ensure_ascii=False)
            schema_ok = validator.is_valid(doc)
            program_ok, text = program_reads(args.program, path)
            want = "accepted" if accepted else "refused"
            if schema_ok != accepted:
                failures.append("%s: the schema does not have it %s" % (name, want))
            if program_ok != accepted:
                failures.append("%s: the program does not have it %s (%s)" % (name, want, text))
            print("%-60s %s" % (name, "ok" if schema_ok == program_ok == accepted else "MISMATCH"))
            os.remove(path)

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
