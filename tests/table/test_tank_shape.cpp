/*
 * Checks the tank-geometry code against values reached on their own. These include closed-form
 * volumes worked out by hand and Simpson sums over radius profiles drawn here from each head's
 * curves. Other checks use the symmetry of any horizontal tank about half its diameter, a volume
 * curve that rises every millimetre, the faults check_shape reports and the outline head_profile
 * draws. Shapes are written as short text and built by shape_of. Lengths are in millimetres and
 * volumes in litres, so every mm³ sum is divided by 1e6. Margins are relative to the whole tank's
 * full_volume, not to the value compared.
 */
#include "table/shape_table.h"
#include "table/tank_shape.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

Q_DECLARE_METATYPE(TankShape)
Q_DECLARE_METATYPE(ShapeFault)

namespace {

constexpr double kPi = std::numbers::pi;
// Used where both sides come from exact formulas or from fine slicing of smooth curves.
constexpr double kClosedForm = 1e-9; // of the full volume
// The looser margin, for volumes the library itself integrates, such as torispherical heads and
// the end of a volume curve.
constexpr double kIntegrated = 1e-7;

// "vertical d=2000 h=3000 conical a=500": the kind, then the dimensions and the head.
TankShape shape_of(const QString& text) {
    // The first word picks the kind, and any unknown word falls back to Rectangular. Each later
    // word is key=value. A head kind has no '=', so the whole word is its key and its value reads
    // as 0. Unknown keys are ignored, and unset dimensions keep TankShape's defaults.
    TankShape shape;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    const QString& kind = words.first();
    shape.kind = kind == u"vertical"_qs     ? ShapeKind::Vertical
                 : kind == u"horizontal"_qs ? ShapeKind::Horizontal
                 : kind == u"sphere"_qs     ? ShapeKind::Sphere
                                            : ShapeKind::Rectangular;
    for (const QString& word : words.mid(1)) {
        const QString key = word.section(u'=', 0, 0);
        const double value = word.section(u'=', 1).toDouble();
        if (key == u"d"_qs)
            shape.diameter = value;
        else if (key == u"h"_qs)
            shape.height = value;
        else if (key == u"l"_qs)
            shape.length = value;
        else if (key == u"w"_qs)
            shape.width = value;
        else if (key == u"a"_qs)
            shape.head.depth = value;
        else if (key == u"f"_qs)
            shape.head.dish_radius = value;
        else if (key == u"k"_qs)
            shape.head.knuckle_radius = value;
        else if (key == u"conical"_qs)
            shape.head.kind = HeadKind::Conical;
        else if (key == u"ellipsoidal"_qs)
            shape.head.kind = HeadKind::Ellipsoidal;
        else if (key == u"hemispherical"_qs)
            shape.head.kind = HeadKind::Hemispherical;
        else if (key == u"torispherical"_qs)
            shape.head.kind = HeadKind::Torispherical;
    }
    return shape;
}

// Composite Simpson over [0, level] of pi r(z)^2 for a vertical tank, from the radius at each height
// written here from the geometry, not from the library's volumes.
double upright_by_slices(const std::function<double(double)>& radius_at, double level) {
    // Simpson's rule needs an even count of slices, which 200000 is; the weights run 1, 4, 2, 4,
    // …, 4, 1. Each sample is a disc area pi r² in mm², so sum × step / 3 gives mm³ and the last
    // division gives litres. A level of 0 makes step 0 and the result 0.
    const int n = 200000;
    const double step = level / n;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double r = radius_at(i * step);
        const double weight = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        sum += weight * kPi * r * r;
    }
    return sum * step / 3 / 1e6;
}

} // namespace

class TestTankShape : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Volumes (litres) at chosen levels, worked out by hand from each shape's geometry.
    void closed_forms_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("litres");

        const double r = 1000; // a diameter of 2000
        // The litres in one millimetre of the full circular section: pi × 1000² / 1e6, about
        // 3.1416 L per mm. Half way up a flat 3000 mm wall, that is about 4712 L.
        const double disc = kPi * r * r / 1e6;
        QTest::newRow("vertical flat, half way") << "vertical d=2000 h=3000" << 1500.0 << disc * 1500;
        QTest::newRow("vertical flat, top") << "vertical d=2000 h=3000" << 3000.0 << disc * 3000;
        // Levels above the top hold the full volume, and levels below 0 hold none.
        QTest::newRow("vertical flat, above the top") << "vertical d=2000 h=3000" << 3500.0 << disc * 3000;
        QTest::newRow("vertical flat, below 0") << "vertical d=2000 h=3000" << -5.0 << 0.0;
        // The cone's apex is at the bottom, so filling its 600 mm depth gives a third of a
        // cylinder of that depth.
        QTest::newRow("vertical conical, the cone full")
            << "vertical d=2000 h=3000 conical a=600" << 600.0 << disc * 600 / 3;
        // At 300 mm of a 600 mm cone the radius is halved, so the volume is (1/2)³ = 1/8 of the
        // full cone.
        QTest::newRow("vertical conical, half the cone's depth")
            << "vertical d=2000 h=3000 conical a=600" << 300.0 << disc * 600 / 3 / 8;
        // 1600 mm is the 600 mm cone, worth disc × 200, plus 1000 mm of straight wall.
        QTest::newRow("vertical conical, into the wall")
            << "vertical d=2000 h=3000 conical a=600" << 1600.0 << disc * (200 + 1000);
        QTest::newRow("vertical ellipsoidal, the bottom full")
            << "vertical d=2000 h=3000 ellipsoidal a=500" << 500.0 << 2 * disc * 500 / 3;
        // The wall height excludes the head. With a=500 the top sits at 3500, and the full volume
        // is the 3000 mm wall plus half an ellipsoid, which is 2/3 of a cylinder 500 deep.
        QTest::newRow("vertical ellipsoidal, top")
            << "vertical d=2000 h=3000 ellipsoidal a=500" << 3500.0 << disc * (3000 + 2.0 * 500 / 3);
        // A hemispherical head is as deep as the radius, so at 1000 mm the bottom is a whole half
        // sphere, 2/3 pi r³.
        QTest::newRow("vertical hemispherical, the bottom full")
            << "vertical d=2000 h=1000 hemispherical" << 1000.0 << 2 * kPi * r * r * r / 3 / 1e6;
        // A sphere's cap of height 250 of radius 1000: pi h^2 (3r - h) / 3.
        QTest::newRow("vertical hemispherical, a cap")
            << "vertical d=2000 h=1000 hemispherical" << 250.0 << kPi * 250 * 250 * (3 * r - 250) / 3 / 1e6;
        QTest::newRow("horizontal flat, half") << "horizontal d=2000 l=4000" << 1000.0 << disc * 4000 / 2;
        // 20 % of the diameter: (acos(0.6) - 0.6 * 0.8) / pi of the whole, some 14.24 %.
        QTest::newRow("horizontal flat, a fifth of the diameter")
            << "horizontal d=2000 l=4000" << 400.0 << disc * 4000 * (std::acos(0.6) - 0.48) / kPi;
        QTest::newRow("horizontal flat, full") << "horizontal d=2000 l=4000" << 2000.0 << disc * 4000;
        // When full, the two hemispheres make one whole sphere on top of the cylinder.
        QTest::newRow("horizontal hemispherical, full: a cylinder and a sphere")
            << "horizontal d=2000 l=4000 hemispherical" << 2000.0
            << disc * 4000 + 4 * kPi * r * r * r / 3 / 1e6;
        // Half the diameter holds half the full volume for any head, since a horizontal tank is
        // symmetric about its axis.
        QTest::newRow("horizontal hemispherical, half") << "horizontal d=2000 l=4000 hemispherical" << 1000.0
                                                        << (disc * 4000 + 4 * kPi * r * r * r / 3 / 1e6) / 2;
        // The two heads make a sphere's cap stretched to 500 along the axis from 1000.
        QTest::newRow("horizontal ellipsoidal, a quarter up")
            << "horizontal d=2000 l=0 ellipsoidal a=500" << 500.0
            << 0.5 * kPi * 500 * 500 * (3 * r - 500) / 3 / 1e6;
        // Two cones of depth 700 add 2/3 of a cylinder 700 long.
        QTest::newRow("horizontal conical, full")
            << "horizontal d=2000 l=4000 conical a=700" << 2000.0 << disc * 4000 + 2 * disc * 700 / 3;
        QTest::newRow("horizontal conical, half")
            << "horizontal d=2000 l=4000 conical a=700" << 1000.0 << (disc * 4000 + 2 * disc * 700 / 3) / 2;
        // Half a sphere of radius 1000 mm is 2/3 pi r³, about 2094 L.
        QTest::newRow("sphere, half") << "sphere d=2000" << 1000.0 << 2 * kPi * r * r * r / 3 / 1e6;
        QTest::newRow("sphere, a cap")
            << "sphere d=2000" << 300.0 << kPi * 300 * 300 * (3 * r - 300) / 3 / 1e6;
        QTest::newRow("sphere, full") << "sphere d=2000" << 2000.0 << 4 * kPi * r * r * r / 3 / 1e6;
        // 1.5 m × 2 m of floor, 0.7 m deep, is 2.1 m³, or 2100 L.
        QTest::newRow("rectangular, part way")
            << "rectangular w=1500 l=2000 h=1800" << 700.0 << 1.5 * 2 * 0.7 * 1000;
        QTest::newRow("rectangular, full")
            << "rectangular w=1500 l=2000 h=1800" << 1800.0 << 1.5 * 2 * 1.8 * 1000;
    }
    void closed_forms() {
        QFETCH(QString, shape);
        QFETCH(double, level);
        QFETCH(double, litres);
        const TankShape tank = shape_of(shape);
        // Each shape must pass check_shape before its volumes are compared.
        QCOMPARE(check_shape(tank), ShapeFault::None);
        const double got = shape_volume(tank, level);
        // The margin is kClosedForm of the full tank. For "sphere d=2000", about 4189 L, that is
        // about 4.2e-6 L.
        QVERIFY2(
            std::abs(got - litres) <= kClosedForm * full_volume(tank),
            qPrintable(QStringLiteral("%1 L, expected %2 L").arg(got, 0, 'g', 15).arg(litres, 0, 'g', 15)));
    }

    // Vertical bottoms against slices of their own radius profile: the torispherical one above all,
    // whose dish, knuckle and depth the library derives.
    void upright_bottoms_by_slices_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<double>("level");
        QTest::newRow("conical, in the cone") << "vertical d=1800 h=2000 conical a=450" << 300.0;
        QTest::newRow("ellipsoidal, in the bottom") << "vertical d=1800 h=2000 ellipsoidal a=450" << 200.0;
        // A dish radius equal to the diameter and a knuckle of 6 % of it.
        QTest::newRow("asme-fd, in the dish") << "vertical d=2000 h=2000 torispherical f=2000 k=120" << 60.0;
        QTest::newRow("asme-fd, in the knuckle")
            << "vertical d=2000 h=2000 torispherical f=2000 k=120" << 180.0;
        QTest::newRow("asme-fd, into the wall")
            << "vertical d=2000 h=2000 torispherical f=2000 k=120" << 900.0;
        QTest::newRow("din28013, in the knuckle")
            << "vertical d=2000 h=2000 torispherical f=1600 k=308" << 300.0;
        // h=0 leaves only the bottom. The huge level is clamped to the top below, so this
        // integrates the whole head.
        QTest::newRow("din28011, the whole bottom")
            << "vertical d=3000 h=0 torispherical f=3000 k=300" << 1e9;
    }
    void upright_bottoms_by_slices() {
        QFETCH(QString, shape);
        QFETCH(double, level);
        const TankShape tank = shape_of(shape);
        const double r = tank.diameter / 2;
        const HeadShape head = tank.head;
        // The torispherical bottom drawn from its two circles: the knuckle's centre lies k inside the wall,
        // the dish's on the axis, and the two meet where they touch.
        const double c = r - head.knuckle_radius;
        // The distance between the two centres, since the knuckle circle lies inside the dish
        // circle and touches it: 2000 − 120 = 1880 in the same rows.
        const double centres = head.dish_radius - head.knuckle_radius;
        // The knuckle centre's height above the apex, from the right triangle with sides c and
        // centres: 2000 − sqrt(1880² − 880²) ≈ 2000 − 1661.3 = 338.7, about 0.169 D. The knuckle
        // meets the wall at that height, so it is the head's depth.
        const double knuckle_height = head.dish_radius - std::sqrt(centres * centres - c * c);
        // Conical and ellipsoidal heads take their depth as given.
        const double depth = head.kind == HeadKind::Torispherical ? knuckle_height : head.depth;
        const auto radius_at = [&](double z) {
            // At and above the head's depth, the tank is a straight cylinder of radius r.
            if (z >= depth)
                return r;
            switch (head.kind) {
            case HeadKind::Conical:
                // Grows in a straight line from 0 at the apex to r at the head's depth.
                return r * z / depth;
            case HeadKind::Ellipsoidal:
                // A quarter ellipse with semi-axes depth and r, centred on the axis at the head's
                // depth.
                return r * std::sqrt(1 - (depth - z) * (depth - z) / (depth * depth));
            default: {
                // The dish circle of radius f centred at (0, f): r² = f² − (f − z)² = 2fz − z².
                // The max keeps rounding from taking the root of a negative.
                const double on_dish = std::sqrt(std::max(0.0, 2 * head.dish_radius * z - z * z));
                // How far z lies below the knuckle centre.
                const double u = knuckle_height - z;
                const double on_knuckle =
                    c + std::sqrt(std::max(0.0, head.knuckle_radius * head.knuckle_radius - u * u));
                // The two circles touch on the line through their centres, (0, f) and (c, knuckle_height).
                const double touch =
                    head.dish_radius - head.dish_radius * (head.dish_radius - knuckle_height) / centres;
                // In the d=2000 f=2000 k=120 rows, touch is 2000 − 2000 × 1661.3 / 1880 ≈ 232.7
                // mm. Below it the dish gives the radius, and above it the knuckle does, up to the
                // wall at 338.7.
                return z < touch ? on_dish : on_knuckle;
            }
            }
        };
        // Levels above the top, such as 1e9, are integrated only up to shape_top.
        const double top = std::min(level, shape_top(tank));
        // head_depth must agree with the depth drawn here; QCOMPARE on doubles allows a fuzzy
        // match.
        QCOMPARE(head_depth(tank), depth);
        const double expected = upright_by_slices(radius_at, top);
        // kIntegrated, since the library integrates some of these bottoms itself.
        QVERIFY2(std::abs(shape_volume(tank, level) - expected) <= kIntegrated * full_volume(tank),
                 qPrintable(QStringLiteral("%1 L, by slices %2 L")
                                .arg(shape_volume(tank, level), 0, 'g', 15)
                                .arg(expected, 0, 'g', 15)));
    }

    // The heads of a horizontal tank against their horizontal slices: at height z, a distance t from the
    // axis, a conical head's slice is a (w - t^2 / r ln((w + r) / |t|)) with w = sqrt(r^2 - t^2), an
    // ellipsoidal one's a / r pi w^2 / 2. Summed over z = r (1 - cos u), which keeps the ends smooth.
    void lying_heads_by_slices_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<double>("level");
        // The levels come within 1 mm of either end and cross the axis at 1000.
        for (double level : {1.0, 130.0, 555.0, 1000.0, 1290.0, 1999.0}) {
            // l=0 leaves only the two heads, so the whole volume is theirs.
            QTest::addRow("conical at %g", level) << "horizontal d=2000 l=0 conical a=900" << level;
            QTest::addRow("ellipsoidal at %g", level) << "horizontal d=2000 l=0 ellipsoidal a=500" << level;
        }
    }
    void lying_heads_by_slices() {
        QFETCH(QString, shape);
        QFETCH(double, level);
        const TankShape tank = shape_of(shape);
        const double r = tank.diameter / 2;
        const double a = tank.head.depth;
        const auto slice = [&](double t) {
            const double w = std::sqrt(std::max(0.0, r * r - t * t));
            if (tank.head.kind == HeadKind::Ellipsoidal)
                return a / r * kPi * w * w / 2;
            // At t = 0, the slice through the axis, the log would divide by zero. There t²
            // ln(1/|t|) tends to 0, which leaves a × w.
            return t == 0 ? a * w : a * (w - t * t / r * std::log((w + r) / std::abs(t)));
        };
        // The angle at which r(1 − cos u) reaches the level. For example, level 1000 with r 1000
        // gives acos(0) = pi/2.
        const double end = std::acos(1 - level / r);
        const int n = 20000;
        double sum = 0;
        for (int i = 0; i <= n; ++i) {
            // With z = r(1 − cos u), dz = r sin u du, which supplies the extra factor below.
            // Samples also crowd toward the bottom and top, where a slice changes fastest.
            const double u = end * i / n;
            const double weight = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            // r cos u = r − z, the slice's distance from the axis.
            sum += weight * slice(r * std::cos(u)) * r * std::sin(u);
        }
        // Simpson's step is end/n. The 2 counts both heads, and 1e6 turns mm³ into litres.
        const double two_heads = 2 * sum * end / n / 3 / 1e6;
        QVERIFY2(std::abs(shape_volume(tank, level) - two_heads) <= kClosedForm * full_volume(tank),
                 qPrintable(QStringLiteral("%1 L, by slices %2 L")
                                .arg(shape_volume(tank, level), 0, 'g', 15)
                                .arg(two_heads, 0, 'g', 15)));
    }

    // Every horizontal tank is the same upside down: V(h) + V(D - h) = V(full); at the top the volume is
    // the full one, which the library reckons without integrating.
    void horizontal_symmetry_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("flat") << "horizontal d=2400 l=6000" << kClosedForm;
        QTest::newRow("conical") << "horizontal d=2400 l=6000 conical a=800" << kClosedForm;
        QTest::newRow("conical, long cone") << "horizontal d=1000 l=500 conical a=3000" << kClosedForm;
        QTest::newRow("ellipsoidal") << "horizontal d=2400 l=6000 ellipsoidal a=600" << kClosedForm;
        QTest::newRow("hemispherical") << "horizontal d=2400 l=6000 hemispherical" << kClosedForm;
        // The library integrates torispherical heads, hence the looser margin.
        QTest::newRow("asme-fd") << "horizontal d=2400 l=6000 torispherical f=2400 k=144" << kIntegrated;
        QTest::newRow("din28013, heads alone")
            << "horizontal d=2400 l=0 torispherical f=1920 k=369.6" << kIntegrated;
        // A sphere obeys the same rule, with its diameter as the height.
        QTest::newRow("sphere") << "sphere d=1700" << kClosedForm;
    }
    void horizontal_symmetry() {
        QFETCH(QString, shape);
        QFETCH(double, tolerance);
        const TankShape tank = shape_of(shape);
        QCOMPARE(check_shape(tank), ShapeFault::None);
        const double full = full_volume(tank);
        const double d = tank.diameter;
        // The top must hold the full volume and half the diameter half of it.
        QVERIFY(std::abs(shape_volume(tank, d) - full) <= tolerance * full);
        QVERIFY(std::abs(shape_volume(tank, d / 2) - full / 2) <= tolerance * full);
        // Levels from the bottom to just under half, each paired with its mirror d − h. For
        // d=2400, 480 pairs with 1920.
        for (double h : {0.0, 1.0, 0.013 * d, 0.2 * d, 0.37 * d, 0.49 * d}) {
            const double sum = shape_volume(tank, h) + shape_volume(tank, d - h);
            QVERIFY2(std::abs(sum - full) <= tolerance * full,
                     qPrintable(QStringLiteral("h %1: %2 + %3 against %4")
                                    .arg(h)
                                    .arg(shape_volume(tank, h), 0, 'g', 15)
                                    .arg(shape_volume(tank, d - h), 0, 'g', 15)
                                    .arg(full, 0, 'g', 15)));
        }
    }

    // Every whole millimetre holds at least what the one below it holds, from 0 at the bottom to the
    // full volume at the top.
    void volumes_rise_to_full_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("vertical flat") << "vertical d=1000 h=1500";
        QTest::newRow("vertical conical") << "vertical d=1000 h=1500 conical a=300";
        QTest::newRow("vertical ellipsoidal") << "vertical d=1000 h=1500 ellipsoidal a=250";
        QTest::newRow("vertical hemispherical") << "vertical d=1000 h=1500 hemispherical";
        QTest::newRow("vertical din28011") << "vertical d=1000 h=1500 torispherical f=1000 k=100";
        QTest::newRow("horizontal conical") << "horizontal d=1200 l=3000 conical a=400";
        QTest::newRow("horizontal din28011") << "horizontal d=1200 l=3000 torispherical f=1200 k=120";
        QTest::newRow("sphere") << "sphere d=1500";
        QTest::newRow("rectangular") << "rectangular w=800 l=900 h=1000";
    }
    void volumes_rise_to_full() {
        QFETCH(QString, shape);
        const TankShape tank = shape_of(shape);
        QCOMPARE(check_shape(tank), ShapeFault::None);
        // One volume per whole millimetre, from 0 up to the top.
        const VolumeCurve curve = volume_curve(tank, VolumeUnit::Litres);
        // The curve's top is shape_top rounded to the nearest millimetre.
        QCOMPARE(curve.top(), int(std::lround(shape_top(tank))));
        QCOMPARE(curve.volumes.front(), 0.0);
        // Each millimetre must hold strictly more than the one below, not just as much.
        for (int level = 1; level <= curve.top(); ++level)
            QVERIFY2(curve.volumes[size_t(level)] > curve.volumes[size_t(level - 1)],
                     qPrintable(QString::number(level)));
        // The last entry is compared with full only within kIntegrated, while curve.full must
        // match full_volume itself.
        QVERIFY(std::abs(curve.volumes.back() - curve.full) <= kIntegrated * curve.full);
        QCOMPARE(curve.full, full_volume(tank));
    }

    void faults_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<ShapeFault>("fault");
        QTest::newRow("vertical without a diameter") << "vertical h=1000" << ShapeFault::Diameter;
        QTest::newRow("vertical, negative wall") << "vertical d=1000 h=-1" << ShapeFault::Height;
        // A head can make up the whole height. h=0 with a hemispherical bottom is a valid tank,
        // while a flat one with h=0 holds nothing.
        QTest::newRow("vertical, bottom alone") << "vertical d=1000 h=0 hemispherical" << ShapeFault::None;
        QTest::newRow("vertical flat, nothing") << "vertical d=1000 h=0" << ShapeFault::TooShort;
        QTest::newRow("conical without a depth") << "vertical d=1000 h=1000 conical" << ShapeFault::HeadDepth;
        QTest::newRow("ellipsoidal without a depth")
            << "horizontal d=1000 l=1000 ellipsoidal" << ShapeFault::HeadDepth;
        QTest::newRow("horizontal, negative length") << "horizontal d=1000 l=-5" << ShapeFault::Length;
        QTest::newRow("horizontal, heads alone") << "horizontal d=1000 l=0 hemispherical" << ShapeFault::None;
        // The dish radius must be at least the tank radius: 499 against r = 500 fails, and 500
        // passes.
        QTest::newRow("dish radius below the radius")
            << "horizontal d=1000 l=1000 torispherical f=499 k=50" << ShapeFault::DishRadius;
        QTest::newRow("dish radius of the radius")
            << "horizontal d=1000 l=1000 torispherical f=500 k=50" << ShapeFault::None;
        // The knuckle radius must be above 0 and no more than the radius, so 501 against 500
        // fails.
        QTest::newRow("no knuckle") << "vertical d=1000 h=1000 torispherical f=1000 k=0"
                                    << ShapeFault::KnuckleRadius;
        QTest::newRow("knuckle above the radius")
            << "vertical d=1000 h=1000 torispherical f=1000 k=501" << ShapeFault::KnuckleRadius;
        QTest::newRow("sphere without a diameter") << "sphere d=0" << ShapeFault::Diameter;
        QTest::newRow("box without a width") << "rectangular l=10 h=10" << ShapeFault::Width;
        QTest::newRow("box without a length") << "rectangular w=10 h=10" << ShapeFault::Length;
        QTest::newRow("box without a height") << "rectangular w=10 l=10" << ShapeFault::Height;
        // Heights go by the top rounded to whole millimetres. 0.4 rounds to 0 and is too short,
        // while 1 is accepted.
        QTest::newRow("under a millimetre") << "rectangular w=10 l=10 h=0.4" << ShapeFault::TooShort;
        QTest::newRow("one millimetre") << "rectangular w=10 l=10 h=1" << ShapeFault::None;
        QTest::newRow("top of 64999") << "rectangular w=10 l=10 h=64999" << ShapeFault::None;
        // A rounded top of 65000 is too tall, so 64999.6 fails and 64999.4 passes.
        QTest::newRow("top of 65000") << "rectangular w=10 l=10 h=65000" << ShapeFault::TooTall;
        QTest::newRow("top rounds to 65000") << "vertical d=100 h=64999.6" << ShapeFault::TooTall;
        QTest::newRow("top rounds to 64999") << "vertical d=100 h=64999.4" << ShapeFault::None;
        // Sizes far past the limit are still reported as TooTall.
        QTest::newRow("far too tall") << "rectangular w=10 l=10 h=1e300" << ShapeFault::TooTall;
        QTest::newRow("far too wide a sphere") << "sphere d=1e30" << ShapeFault::TooTall;
    }
    void faults() {
        QFETCH(QString, shape);
        QFETCH(ShapeFault, fault);
        QCOMPARE(check_shape(shape_of(shape)), fault);
    }

    // The outline runs from the apex to the wall, widening all the way, and holds the head's own volume:
    // discs between its points add up to the bottom's volume.
    void head_outline_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("flat") << "vertical d=1000 h=1000";
        QTest::newRow("conical") << "vertical d=1000 h=1000 conical a=300";
        QTest::newRow("ellipsoidal") << "vertical d=1000 h=1000 ellipsoidal a=250";
        QTest::newRow("hemispherical") << "horizontal d=1000 l=1000 hemispherical";
        QTest::newRow("torispherical") << "horizontal d=1000 l=1000 torispherical f=800 k=154";
    }
    void head_outline() {
        QFETCH(QString, shape);
        const TankShape tank = shape_of(shape);
        const std::vector<ProfilePoint> outline = head_profile(tank, 2000);
        QCOMPARE(outline.front(), (ProfilePoint{0, 0}));
        // The outline ends at the wall radius, 500 for d=1000, at the head's depth.
        QCOMPARE(outline.back(), (ProfilePoint{500, head_depth(tank)}));
        double discs = 0;
        for (size_t i = 1; i < outline.size(); ++i) {
            // Neither radius nor height may step back from one point to the next.
            QVERIFY(outline[i].radius >= outline[i - 1].radius);
            QVERIFY(outline[i].height >= outline[i - 1].height);
            // Each step is counted as a disc of its mean radius, an approximation the 1e-4 margin
            // below must cover.
            const double r = (outline[i].radius + outline[i - 1].radius) / 2;
            discs += kPi * r * r * (outline[i].height - outline[i - 1].height) / 1e6;
        }
        // A copy made vertical with no wall holds just one head. Its full_volume is the volume the
        // outline should enclose, for the horizontal cases as well.
        TankShape bottom = tank;
        bottom.kind = ShapeKind::Vertical;
        bottom.height = 0;
        // A flat head has depth 0 and encloses nothing.
        const double expected = head_depth(tank) > 0 ? full_volume(bottom) : 0.0;
        // max(expected, 1) makes the margin 1e-4 L when nothing is expected.
        QVERIFY2(std::abs(discs - expected) <= 1e-4 * std::max(expected, 1.0),
                 qPrintable(QStringLiteral("%1 against %2").arg(discs).arg(expected)));
    }

    void standard_heads() {
        // A torispherical head of the standards named: dish D, knuckle 0.06 D gives 1000 - sqrt(940^2 -
        // 440^2), some 0.169 D.
        const TorisphericalStandard& asme = kTorisphericalStandards[0];
        // D = 1000, and the standard's dish and knuckle are scaled from fractions of the diameter.
        const TorisphericalHead head = torispherical_head(1000, asme.dish * 1000, asme.knuckle * 1000);
        QVERIFY(std::abs(head.depth - (1000 - std::sqrt(940.0 * 940 - 440.0 * 440))) < 1e-9);
        // The same depth to two decimals: sqrt(690000) ≈ 830.66, and 1000 − 830.66 = 169.34.
        QVERIFY(std::abs(head.depth - 169.34) < 0.01);
        // The dish ends inside the radius and is shallower than the whole head, with the knuckle
        // covering the rest.
        QVERIFY(head.dish_edge > 0 && head.dish_edge < 500);
        QVERIFY(head.dish_depth > 0 && head.dish_depth < head.depth);
    }
};

QTEST_APPLESS_MAIN(TestTankShape)
#include "test_tank_shape.moc"
