#include "table/tank_shape.h"

#include "core/constants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCubicMmPerLitre = 1e6;
constexpr int kGaussNodes = 24; // per piece of a numerically integrated head

bool positive(double value) {
    return std::isfinite(value) && value > 0;
}

bool not_negative(double value) {
    return std::isfinite(value) && value >= 0;
}

double clamp_unit(double value) {
    return std::clamp(value, -1.0, 1.0);
}

// Gauss-Legendre nodes and weights on [0, 1], computed once by Newton's method on the Legendre polynomial.
struct GaussRule {
    std::array<double, kGaussNodes> nodes{};
    std::array<double, kGaussNodes> weights{};
};

const GaussRule& gauss_rule() {
    static const GaussRule rule = [] {
        GaussRule made;
        const int n = kGaussNodes;
        for (int i = 0; i < n; ++i) {
            double x = std::cos(kPi * (i + 0.75) / (n + 0.5));
            double derivative = 0;
            for (int iteration = 0; iteration < 100; ++iteration) {
                double p0 = 1;
                double p1 = x;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2.0 * k - 1) * x * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                derivative = n * (x * p1 - p0) / (x * x - 1);
                const double step = p1 / derivative;
                x -= step;
                if (std::abs(step) < 1e-16)
                    break;
            }
            made.nodes[size_t(i)] = (1 - x) / 2;
            made.weights[size_t(i)] = 1 / ((1 - x * x) * derivative * derivative);
        }
        return made;
    }();
    return rule;
}

// The integral of f over [lo, hi] through the substitution x = lo + (hi - lo)(3u^2 - 2u^3), whose
// vanishing slope at both ends turns square-root ends of f into smooth ones.
template <typename F> double integrate(F f, double lo, double hi) {
    if (!(hi > lo))
        return 0;
    const GaussRule& rule = gauss_rule();
    const double span = hi - lo;
    double sum = 0;
    for (int i = 0; i < kGaussNodes; ++i) {
        const double u = rule.nodes[size_t(i)];
        const double x = lo + span * u * u * (3 - 2 * u);
        const double slope = span * 6 * u * (1 - u);
        sum += rule.weights[size_t(i)] * f(x) * slope;
    }
    return sum;
}

double radius(const TankShape& shape) {
    return shape.diameter / 2;
}

// Volume (mm^3) of a head standing on its apex, filled to z from the apex (0 <= z <= depth).
double upright_head_volume(const TankShape& shape, double z) {
    const double r = radius(shape);
    const HeadShape& head = shape.head;
    switch (head.kind) {
    case HeadKind::Flat:
        return 0;
    case HeadKind::Conical:
        return kPi * r * r * z * z * z / (3 * head.depth * head.depth);
    case HeadKind::Ellipsoidal:
        return kPi * r * r / (head.depth * head.depth) * (head.depth * z * z - z * z * z / 3);
    case HeadKind::Hemispherical:
        return kPi * (r * z * z - z * z * z / 3);
    case HeadKind::Torispherical: {
        const double dish = head.dish_radius;
        const double knuckle = head.knuckle_radius;
        const TorisphericalHead tori = torispherical_head(shape.diameter, dish, knuckle);
        const auto cap = [dish](double level) {
            return kPi * (dish * level * level - level * level * level / 3);
        };
        if (z <= tori.dish_depth)
            return cap(z);
        // The knuckle: radius c + sqrt(k^2 - u^2) at u = depth - z, c the knuckle centre's distance from
        // the axis; its square integrated in u has the closed form g.
        const double c = r - knuckle;
        const auto g = [c, knuckle](double u) {
            const double k2 = knuckle * knuckle;
            const double root = std::sqrt(std::max(0.0, k2 - u * u));
            return (c * c + k2) * u - u * u * u / 3 +
                   c * (u * root + k2 * std::asin(clamp_unit(u / knuckle)));
        };
        const double u_edge = tori.depth - tori.dish_depth;
        const double u = tori.depth - std::min(z, tori.depth);
        return cap(tori.dish_depth) + kPi * (g(u_edge) - g(u));
    }
    }
    return 0;
}

// Area (mm^2) of a circle's segment below a level h measured from its lowest point.
double segment_area(double r, double h) {
    const double d = r - h;
    return r * r * std::acos(clamp_unit(d / r)) - d * std::sqrt(std::max(0.0, h * (2 * r - h)));
}

// The angle of a circle of radius rho about the axis that lies below the level t (measured from the axis).
double angle_below(double t, double rho) {
    if (rho <= 0)
        return t >= 0 ? 2 * kPi : 0;
    return kPi + 2 * std::asin(clamp_unit(t / rho));
}

// Volume (mm^3) of one head of a horizontal tank below level h from the shell's bottom.
double lying_head_volume(const TankShape& shape, double h) {
    const double r = radius(shape);
    const HeadShape& head = shape.head;
    switch (head.kind) {
    case HeadKind::Flat:
        return 0;
    case HeadKind::Ellipsoidal:
    case HeadKind::Hemispherical: {
        // Half a sphere's cap, stretched along the axis from r to the depth.
        const double depth = head.kind == HeadKind::Hemispherical ? r : head.depth;
        return depth / r * kPi * h * h * (3 * r - h) / 6;
    }
    case HeadKind::Conical: {
        // The cone's depth at distance rho from the axis is a (1 - rho / r): a times the segment, less a / r
        // times the integral of rho over the segment, which has a closed form.
        const double t = h - r;
        const double tau = std::abs(t);
        double moment = 0; // integral of rho over the segment: of rho^2 times the angle below, in rho
        if (t >= 0)
            moment += 2 * kPi * tau * tau * tau / 3;
        const double outer = std::sqrt(std::max(0.0, r * r - t * t));
        // The integral of rho^2 asin(t / rho) from tau to r.
        double asin_part = r * r * r / 3 * std::asin(clamp_unit(t / r)) -
                           tau * tau * tau / 3 * (t >= 0 ? kPi / 2 : -kPi / 2);
        asin_part += t / 6 * (r * outer);
        if (tau > 0)
            asin_part += t * t * t / 6 * std::log((r + outer) / tau);
        moment += kPi * (r * r * r - tau * tau * tau) / 3 + 2 * asin_part;
        return head.depth * segment_area(r, h) - head.depth / r * moment;
    }
    case HeadKind::Torispherical: {
        // The head's depth along the axis at distance rho from it, integrated over the wetted cross-section.
        const TorisphericalHead tori =
            torispherical_head(shape.diameter, head.dish_radius, head.knuckle_radius);
        const double dish = head.dish_radius;
        const double knuckle = head.knuckle_radius;
        const double c = r - knuckle;
        const auto depth_at = [&](double rho) {
            if (rho <= tori.dish_edge)
                return tori.depth - (dish - std::sqrt(std::max(0.0, dish * dish - rho * rho)));
            const double off = rho - c;
            return std::sqrt(std::max(0.0, knuckle * knuckle - off * off));
        };
        const double t = h - r;
        const double tau = std::min(std::abs(t), r);
        const auto wetted = [&](double rho) { return depth_at(rho) * rho * angle_below(t, rho); };
        std::array<double, 4> cuts{0.0, tori.dish_edge, tau, r};
        std::sort(cuts.begin(), cuts.end());
        double sum = 0;
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            if (t < 0 && cuts[i + 1] <= tau)
                continue; // nothing of these circles lies below the level
            sum += integrate(wetted, cuts[i], cuts[i + 1]);
        }
        return sum;
    }
    }
    return 0;
}

double volume_mm3(const TankShape& shape, double level) {
    const double top = shape_top(shape);
    const double h = std::clamp(level, 0.0, top);
    const double r = radius(shape);
    switch (shape.kind) {
    case ShapeKind::Vertical: {
        const double depth = head_depth(shape);
        return upright_head_volume(shape, std::min(h, depth)) + kPi * r * r * std::max(0.0, h - depth);
    }
    case ShapeKind::Horizontal:
        return shape.length * segment_area(r, h) + 2 * lying_head_volume(shape, h);
    case ShapeKind::Sphere:
        return kPi * h * h * (3 * r - h) / 3;
    case ShapeKind::Rectangular:
        return shape.width * shape.length * h;
    }
    return 0;
}

} // namespace

TorisphericalHead torispherical_head(double diameter, double dish_radius, double knuckle_radius) {
    const double r = diameter / 2;
    const double c = r - knuckle_radius;
    const double centres = dish_radius - knuckle_radius; // from the dish's centre to the knuckle's
    TorisphericalHead head;
    const double knuckle_centre_below = std::sqrt(std::max(0.0, centres * centres - c * c));
    head.depth = dish_radius - knuckle_centre_below;
    head.dish_edge = centres > 0 ? c * dish_radius / centres : 0;
    head.dish_depth = centres > 0 ? dish_radius - knuckle_centre_below * dish_radius / centres : 0;
    return head;
}

ShapeFault check_shape(const TankShape& shape) {
    switch (shape.kind) {
    case ShapeKind::Vertical:
    case ShapeKind::Horizontal: {
        if (!positive(shape.diameter))
            return ShapeFault::Diameter;
        if (shape.kind == ShapeKind::Vertical && !not_negative(shape.height))
            return ShapeFault::Height;
        if (shape.kind == ShapeKind::Horizontal && !not_negative(shape.length))
            return ShapeFault::Length;
        const HeadShape& head = shape.head;
        const double r = radius(shape);
        if ((head.kind == HeadKind::Conical || head.kind == HeadKind::Ellipsoidal) && !positive(head.depth))
            return ShapeFault::HeadDepth;
        if (head.kind == HeadKind::Torispherical) {
            if (!std::isfinite(head.dish_radius) || head.dish_radius < r)
                return ShapeFault::DishRadius;
            if (!positive(head.knuckle_radius) || head.knuckle_radius > r ||
                head.knuckle_radius >= head.dish_radius)
                return ShapeFault::KnuckleRadius;
        }
        break;
    }
    case ShapeKind::Sphere:
        if (!positive(shape.diameter))
            return ShapeFault::Diameter;
        break;
    case ShapeKind::Rectangular:
        if (!positive(shape.width))
            return ShapeFault::Width;
        if (!positive(shape.length))
            return ShapeFault::Length;
        if (!positive(shape.height))
            return ShapeFault::Height;
        break;
    }
    const double top = shape_top(shape);
    if (!(top >= 1))
        return ShapeFault::TooShort;
    // Rounded to the millimetre, the top must stay below the value that ends a table; compared as a
    // double, so that no height is too large to compare.
    if (!(top < limits::kTableEndValue - 0.5))
        return ShapeFault::TooTall;
    return ShapeFault::None;
}

double head_depth(const TankShape& shape) {
    switch (shape.head.kind) {
    case HeadKind::Flat:
        return 0;
    case HeadKind::Conical:
    case HeadKind::Ellipsoidal:
        return shape.head.depth;
    case HeadKind::Hemispherical:
        return radius(shape);
    case HeadKind::Torispherical:
        return torispherical_head(shape.diameter, shape.head.dish_radius, shape.head.knuckle_radius).depth;
    }
    return 0;
}

double shape_top(const TankShape& shape) {
    switch (shape.kind) {
    case ShapeKind::Vertical:
        return head_depth(shape) + shape.height;
    case ShapeKind::Horizontal:
    case ShapeKind::Sphere:
        return shape.diameter;
    case ShapeKind::Rectangular:
        return shape.height;
    }
    return 0;
}

double shape_volume(const TankShape& shape, double level) {
    return volume_mm3(shape, level) / kCubicMmPerLitre;
}

double full_volume(const TankShape& shape) {
    const double r = radius(shape);
    switch (shape.kind) {
    case ShapeKind::Vertical:
        return shape_volume(shape, shape_top(shape));
    case ShapeKind::Horizontal:
        // Each head holds what it holds standing upright; no integration needed for the whole.
        return (shape.length * kPi * r * r + 2 * upright_head_volume(shape, head_depth(shape))) /
               kCubicMmPerLitre;
    case ShapeKind::Sphere:
        return 4 * kPi * r * r * r / 3 / kCubicMmPerLitre;
    case ShapeKind::Rectangular:
        return shape.width * shape.length * shape.height / kCubicMmPerLitre;
    }
    return 0;
}

std::vector<ProfilePoint> head_profile(const TankShape& shape, int steps) {
    const double r = radius(shape);
    const double depth = head_depth(shape);
    if (shape.head.kind == HeadKind::Flat || depth <= 0 || steps < 1)
        return {{0, 0}, {r, 0}};
    const HeadShape& head = shape.head;
    const TorisphericalHead tori =
        head.kind == HeadKind::Torispherical
            ? torispherical_head(shape.diameter, head.dish_radius, head.knuckle_radius)
            : TorisphericalHead{};
    std::vector<ProfilePoint> points;
    for (int i = 0; i <= steps; ++i) {
        const double share = double(i) / steps;
        const double z = depth * share * share;
        double at = 0;
        switch (head.kind) {
        case HeadKind::Flat:
            break;
        case HeadKind::Conical:
            at = r * z / depth;
            break;
        case HeadKind::Ellipsoidal:
        case HeadKind::Hemispherical:
            at = r * std::sqrt(std::max(0.0, 1 - (depth - z) * (depth - z) / (depth * depth)));
            break;
        case HeadKind::Torispherical: {
            const double knuckle = head.knuckle_radius;
            if (z <= tori.dish_depth) {
                at = std::sqrt(std::max(0.0, 2 * head.dish_radius * z - z * z));
            } else {
                const double u = depth - z;
                at = r - knuckle + std::sqrt(std::max(0.0, knuckle * knuckle - u * u));
            }
            break;
        }
        }
        points.push_back({at, z});
    }
    points.back() = {r, depth};
    return points;
}
