#pragma once

#include <optional>
#include <vector>

// A tank's shape and the liquid volume it holds at a level. Every length is in millimetres, every volume
// in litres. Closed forms where they exist; the torispherical heads of a horizontal tank are integrated.

enum class ShapeKind {
    Vertical,    // a vertical cylinder on its bottom (`head`), open or flat at the top
    Horizontal,  // a horizontal cylinder with two heads alike (`head`)
    Sphere,      // a sphere of `diameter`
    Rectangular, // a box of `width`, `length`, `height`
};

enum class HeadKind {
    Flat,
    Conical,       // a cone of `depth`
    Ellipsoidal,   // half an ellipsoid of `depth` (a 2:1 head: a quarter of the diameter)
    Hemispherical, // half a sphere: its depth is half the diameter
    Torispherical, // a dish of `dish_radius` meeting the wall through a knuckle of `knuckle_radius`
};

struct HeadShape {
    HeadKind kind = HeadKind::Flat;
    double depth = 0;          // conical and ellipsoidal
    double dish_radius = 0;    // torispherical
    double knuckle_radius = 0; // torispherical
    friend bool operator==(const HeadShape&, const HeadShape&) = default;
};

// The common torispherical heads, as fractions of the diameter.
struct TorisphericalStandard {
    const char* name;
    double dish; // dish radius / diameter
    double knuckle;
};
inline constexpr TorisphericalStandard kTorisphericalStandards[] = {
    {"asme-fd", 1.0, 0.06},
    {"din28011", 1.0, 0.1},
    {"din28013", 0.8, 0.154},
};

struct TankShape {
    ShapeKind kind = ShapeKind::Vertical;
    double diameter = 0; // vertical, horizontal, sphere
    double height = 0;   // vertical (the straight wall), rectangular
    double length = 0;   // horizontal (the cylinder without its heads), rectangular
    double width = 0;    // rectangular
    HeadShape head;      // the bottom of a vertical tank, both heads of a horizontal one
    friend bool operator==(const TankShape&, const TankShape&) = default;
};

// What is wrong with a shape's dimensions, the first thing found.
enum class ShapeFault {
    None,
    Diameter,      // missing, not a number or not above 0
    Height,        // likewise (vertical: may be 0, the bottom alone)
    Length,        // likewise (horizontal: may be 0, the heads alone)
    Width,         // likewise
    HeadDepth,     // a conical or ellipsoidal head without a depth above 0
    DishRadius,    // a torispherical dish radius below half the diameter
    KnuckleRadius, // a knuckle radius not above 0, or above half the diameter or the dish radius
    TooShort,      // the whole height is under one millimetre
    TooTall,       // the whole height reaches the 65000 that ends a table
};
ShapeFault check_shape(const TankShape& shape);

// How deep the head (or bottom) is along the axis: 0 for a flat one.
double head_depth(const TankShape& shape);

// The level of the tank's top in millimetres: the bottom's depth and the wall for a vertical tank, the
// diameter for a horizontal tank or a sphere, the height for a box.
double shape_top(const TankShape& shape);

// Litres at a level in millimetres, clamped to 0 below the bottom and the full volume above the top.
// The shape must pass check_shape.
double shape_volume(const TankShape& shape, double level);
double full_volume(const TankShape& shape);

// The torispherical head's own dimensions, derived from its radii.
struct TorisphericalHead {
    double depth = 0;      // from the apex to where the knuckle meets the wall
    double dish_depth = 0; // from the apex to where the dish meets the knuckle
    double dish_edge = 0;  // the radius at which the dish meets the knuckle
    friend bool operator==(const TorisphericalHead&, const TorisphericalHead&) = default;
};
TorisphericalHead torispherical_head(double diameter, double dish_radius, double knuckle_radius);

// A point of a head's outline: its distance from the axis at a height from the apex.
struct ProfilePoint {
    double radius = 0;
    double height = 0;
    friend bool operator==(const ProfilePoint&, const ProfilePoint&) = default;
};
// The head's (or bottom's) outline from the apex, (0, 0), to the wall, (diameter / 2, depth), in `steps`
// steps closer together near the apex, where the outline turns fastest. A flat head gives its two ends.
std::vector<ProfilePoint> head_profile(const TankShape& shape, int steps);
