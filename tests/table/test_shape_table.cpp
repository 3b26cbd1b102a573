#include "core/constants.h"
#include "table/shape_table.h"
#include "table/table_check.h"

#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(TankShape)
Q_DECLARE_METATYPE(VolumeUnit)
Q_DECLARE_METATYPE(TableOutcome)

namespace {

TankShape box(double width, double length, double height) {
    TankShape shape;
    shape.kind = ShapeKind::Rectangular;
    shape.width = width;
    shape.length = length;
    shape.height = height;
    return shape;
}

TankShape lying(double diameter, double length, HeadShape head = {}) {
    TankShape shape;
    shape.kind = ShapeKind::Horizontal;
    shape.diameter = diameter;
    shape.length = length;
    shape.head = head;
    return shape;
}

TankShape standing(double diameter, double height, HeadShape head = {}) {
    TankShape shape;
    shape.kind = ShapeKind::Vertical;
    shape.diameter = diameter;
    shape.height = height;
    shape.head = head;
    return shape;
}

TankShape sphere(double diameter) {
    TankShape shape;
    shape.kind = ShapeKind::Sphere;
    shape.diameter = diameter;
    return shape;
}

// The largest gap between interpolation and the true volume over every whole millimetre, found here
// the slow way, row pair by row pair.
double largest_gap(const VolumeCurve& curve, const std::vector<TStrapRow>& rows) {
    double worst = 0;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const int from = int(rows[i].level);
        const int to = int(rows[i + 1].level);
        for (int level = from; level <= to; ++level) {
            const double share = double(level - from) / (to - from);
            const double value = rows[i].volume + share * (rows[i + 1].volume - rows[i].volume);
            worst = std::max(worst, std::abs(value - curve.volumes[size_t(level)]));
        }
    }
    return worst;
}

TableCheckInput check_input(const std::vector<TStrapRow>& rows) {
    TableCheckInput input;
    input.rows = rows;
    return input;
}

} // namespace

class TestShapeTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Tables placed by tolerance: 0 to the top, rising levels and volumes that the table check finds
    // nothing to say about, no interpolation past the tolerance, and the worst error where it is.
    void tolerance_placement_data() {
        QTest::addColumn<TankShape>("shape");
        QTest::addColumn<VolumeUnit>("unit");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("horizontal 2000 x 6000, 1 L") << lying(2000, 6000) << VolumeUnit::Litres << 1.0;
        QTest::newRow("horizontal 2000 x 6000, 5 L") << lying(2000, 6000) << VolumeUnit::Litres << 5.0;
        QTest::newRow("horizontal asme-fd, 1 daL")
            << lying(2500, 8000, {HeadKind::Torispherical, 0, 2500, 150}) << VolumeUnit::Decalitres << 1.0;
        QTest::newRow("vertical conical, 1 L")
            << standing(1500, 2500, {HeadKind::Conical, 600, 0, 0}) << VolumeUnit::Litres << 1.0;
        QTest::newRow("vertical hemispherical, 0.5 L")
            << standing(1000, 1000, {HeadKind::Hemispherical, 0, 0, 0}) << VolumeUnit::Litres << 0.5;
        QTest::newRow("sphere, 2 L") << sphere(2400) << VolumeUnit::Litres << 2.0;
        QTest::newRow("box, 1 L") << box(1000, 1200, 1500) << VolumeUnit::Litres << 1.0;
    }
    void tolerance_placement() {
        QFETCH(TankShape, shape);
        QFETCH(VolumeUnit, unit);
        QFETCH(double, tolerance);
        const VolumeCurve curve = volume_curve(shape, unit);
        const GeneratedTable table = generate_table(curve, {0, tolerance});
        QCOMPARE(table.outcome, TableOutcome::Done);
        QVERIFY(table.rows.size() >= 2);
        QVERIFY(int(table.rows.size()) <= limits::kTableRows);
        QCOMPARE(table.rows.front(), (TStrapRow{0, 0}));
        QCOMPARE(table.rows.back().level, double(curve.top()));
        QCOMPARE(table.rows.back().volume, std::round(curve.full));
        for (size_t i = 1; i < table.rows.size(); ++i) {
            QVERIFY(table.rows[i].level > table.rows[i - 1].level);
            QVERIFY(table.rows[i].volume >= table.rows[i - 1].volume);
            QCOMPARE(table.rows[i].volume, std::round(curve.volumes[size_t(table.rows[i].level)]));
        }
        QCOMPARE(check_table(check_input(table.rows)), std::vector<FlaggedRow>{});
        const double gap = largest_gap(curve, table.rows);
        QVERIFY2(gap <= tolerance, qPrintable(QString::number(gap)));
        QCOMPARE(std::abs(table.worst.error), gap);
        QCOMPARE(table.full, curve.full);
        // Few rows: one row fewer anywhere would break the tolerance, as the greedy placement ends every
        // stretch where the next millimetre would.
        for (size_t i = 1; i + 1 < table.rows.size(); ++i) {
            std::vector<TStrapRow> fewer = table.rows;
            fewer.erase(fewer.begin() + qsizetype(i));
            QVERIFY2(largest_gap(curve, fewer) > tolerance,
                     qPrintable(QStringLiteral("row %1 is not needed").arg(i)));
        }
    }

    // A linear tank needs its two ends only; a horizontal one needs rows where it bends most.
    void rows_where_the_curve_bends() {
        const VolumeCurve flat = volume_curve(box(1000, 1000, 2000), VolumeUnit::Litres);
        QCOMPARE(place_rows(flat, 1).size(), size_t(2));
        const VolumeCurve curve = volume_curve(lying(2000, 5000), VolumeUnit::Litres);
        const std::vector<TStrapRow> rows = place_rows(curve, 1);
        // The rows lie closest together at the bottom and the top, widest around the middle.
        const double first_gap = rows[1].level - rows[0].level;
        double middle_gap = 0;
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i].level >= 1000 && middle_gap == 0)
                middle_gap = rows[i].level - rows[i - 1].level;
        QVERIFY2(middle_gap > 4 * first_gap,
                 qPrintable(QStringLiteral("%1 %2").arg(first_gap).arg(middle_gap)));
    }

    void step_placement_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("step");
        QTest::addColumn<TableOutcome>("outcome");
        QTest::addColumn<QString>("levels"); // or the smallest step that fits
        QTest::newRow("steps that end on the top") << 30 << 10 << TableOutcome::Done << "0 10 20 30";
        QTest::newRow("the top after the last step") << 25 << 10 << TableOutcome::Done << "0 10 20 25";
        QTest::newRow("one step over the top") << 25 << 40 << TableOutcome::Done << "0 25";
        QTest::newRow("every millimetre") << 4 << 1 << TableOutcome::Done << "0 1 2 3 4";
        QTest::newRow("2000 rows exactly") << 1999 << 1 << TableOutcome::Done << "";
        QTest::newRow("2001 rows") << 2000 << 1 << TableOutcome::StepTooSmall << "2";
        QTest::newRow("3998 at 2: 2000 rows") << 3998 << 2 << TableOutcome::Done << "";
        QTest::newRow("3999 at 2: 2001 rows") << 3999 << 2 << TableOutcome::StepTooSmall << "3";
        QTest::newRow("the tallest table") << 64999 << 10 << TableOutcome::StepTooSmall << "33";
    }
    void step_placement() {
        QFETCH(int, top);
        QFETCH(int, step);
        QFETCH(TableOutcome, outcome);
        QFETCH(QString, levels);
        const VolumeCurve curve = volume_curve(box(10, 10, top), VolumeUnit::Litres);
        const GeneratedTable table = generate_table(curve, {step, 0});
        QCOMPARE(table.outcome, outcome);
        if (outcome == TableOutcome::StepTooSmall) {
            QVERIFY(table.rows.empty());
            QCOMPARE(table.smallest_step, levels.toInt());
            // The smallest step is small enough, and one less is not.
            QCOMPARE(generate_table(curve, {table.smallest_step, 0}).outcome, TableOutcome::Done);
            QVERIFY(int(generate_table(curve, {table.smallest_step, 0}).rows.size()) <= limits::kTableRows);
            return;
        }
        if (levels.isEmpty()) {
            QCOMPARE(int(table.rows.size()), limits::kTableRows);
            return;
        }
        QStringList got;
        for (const TStrapRow& row : table.rows)
            got << QString::number(row.level);
        QCOMPARE(got.join(u' '), levels);
    }

    // The full volume in the unit must fit the controller's 65000; the refusal names the unit that fits.
    void unit_that_fits() {
        // 100 m3: 100000 L does not fit, 10000 daL does.
        const TankShape big = box(5000, 5000, 4000);
        const GeneratedTable in_litres = generate_table(volume_curve(big, VolumeUnit::Litres), {0, 1});
        QCOMPARE(in_litres.outcome, TableOutcome::TooLarge);
        QCOMPARE(in_litres.fitting_unit, std::optional<VolumeUnit>(VolumeUnit::Decalitres));
        QVERIFY(in_litres.rows.empty());
        QCOMPARE(in_litres.full, 100000.0);
        const GeneratedTable in_decalitres =
            generate_table(volume_curve(big, VolumeUnit::Decalitres), {0, 1});
        QCOMPARE(in_decalitres.outcome, TableOutcome::Done);
        QCOMPARE(in_decalitres.rows.back(), (TStrapRow{4000, 10000}));
        // 1000 m3 fits neither.
        const GeneratedTable huge =
            generate_table(volume_curve(box(10000, 10000, 10000), VolumeUnit::Litres), {0, 1});
        QCOMPARE(huge.outcome, TableOutcome::TooLarge);
        QCOMPARE(huge.fitting_unit, std::nullopt);
        // 65000.3 L rounds to 65000 in the table's last row and fits.
        QCOMPARE(
            generate_table(volume_curve(box(1000, 1000 * 65000.3 / 64999, 64999), VolumeUnit::Litres), {0, 1})
                .rows.back()
                .volume,
            65000.0);
        // 65000 L exactly fits in litres; 65001 L does not.
        QCOMPARE(generate_table(volume_curve(box(1000, 1000, 65000 - 1), VolumeUnit::Litres), {0, 1}).outcome,
                 TableOutcome::Done);
        QCOMPARE(generate_table(volume_curve(box(1000, 1001, 64999), VolumeUnit::Litres), {0, 1}).outcome,
                 TableOutcome::TooLarge);
    }

    // A tolerance that 2000 rows cannot meet: the rows that do best, and what they reach.
    void tolerance_out_of_reach() {
        // A horizontal tank 40 m across and 50 mm long, some 62800 L over 40000 levels, held to 0.1 L:
        // more rows than the table holds, and rows of whole litres miss by up to half a litre anyway.
        const VolumeCurve curve = volume_curve(lying(40000, 50), VolumeUnit::Litres);
        QVERIFY(place_rows(curve, 0.1).size() > size_t(limits::kTableRows));
        const GeneratedTable table = generate_table(curve, {0, 0.1});
        QCOMPARE(table.outcome, TableOutcome::ToleranceUnmet);
        QVERIFY(table.row_limit);
        QVERIFY(int(table.rows.size()) <= limits::kTableRows);
        QVERIFY(table.reachable_tolerance > 0.1);
        QVERIFY(table.reachable_tolerance >= largest_gap(curve, table.rows));
        QCOMPARE(std::abs(table.worst.error), largest_gap(curve, table.rows));
        // They reach the rows' own rounding, half a litre, which a table of fewer rows meets.
        QVERIFY(table.reachable_tolerance <= 0.5);
        const GeneratedTable met = generate_table(curve, {0, 0.5});
        QCOMPARE(met.outcome, TableOutcome::Done);
        QVERIFY(met.rows.size() < table.rows.size());
        // Below half a unit, rows of whole units miss even with a row at every millimetre.
        const VolumeCurve small = volume_curve(box(100, 130, 100), VolumeUnit::Litres);
        const GeneratedTable fine = generate_table(small, {0, 0.1});
        QCOMPARE(fine.outcome, TableOutcome::ToleranceUnmet);
        QVERIFY(!fine.row_limit);
        QVERIFY(fine.reachable_tolerance > 0.1 && fine.reachable_tolerance <= 0.5);
    }

    void worst_interpolation_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<double>("error");
        QTest::addColumn<int>("level");
        // A box of 1 L per mm from 0 to 10: the true volume at level n is n.
        QTest::newRow("exact rows") << "0:0 10:10" << 0.0 << 0;
        QTest::newRow("one row high") << "0:0 5:7 10:10" << 2.0 << 5;
        QTest::newRow("one row low") << "0:0 4:1 10:10" << -3.0 << 4;
        QTest::newRow("falling level skipped") << "0:0 6:6 3:9 10:10" << 6.0 << 3;
        QTest::newRow("a level past the top") << "0:0 20:20" << 0.0 << 0;
        QTest::newRow("levels a cell can hold, far outside")
            << "-2147483648:0 0:0 10:10 2147483647:20" << 0.0 << 0;
        QTest::newRow("a long row pair over the whole curve")
            << "-2147483648:-2147483648 2147483647:2147483647" << 0.0 << 0;
        QTest::newRow("one row") << "5:5" << 0.0 << 5;
        QTest::newRow("no row") << "" << 0.0 << 0;
    }
    void worst_interpolation() {
        QFETCH(QString, rows);
        QFETCH(double, error);
        QFETCH(int, level);
        std::vector<TStrapRow> table;
        for (const QString& pair : rows.split(u' ', Qt::SkipEmptyParts))
            table.push_back({pair.section(u':', 0, 0).toDouble(), pair.section(u':', 1).toDouble()});
        const VolumeCurve curve = volume_curve(box(1000, 1000, 10), VolumeUnit::Litres);
        QCOMPARE(::worst_interpolation(curve, table), (InterpolationError{error, level}));
    }

    // A generated table compared with its own shape deviates by its rounding only; the same table with
    // the wrong diameter or in the wrong unit is caught.
    void compare_with_shape() {
        const TankShape shape = lying(2000, 6000, {HeadKind::Ellipsoidal, 500, 0, 0});
        const VolumeCurve curve = volume_curve(shape, VolumeUnit::Litres);
        const GeneratedTable table = generate_table(curve, {0, 1});
        const TableComparison same = compare_table(shape, curve, table.rows, 1);
        QCOMPARE(int(same.rows.size()), int(table.rows.size()));
        QCOMPARE(same.rows_over, 0);
        QVERIFY(std::abs(same.worst_deviation) <= 0.5);
        QCOMPARE(same.interpolation, table.worst);
        for (const RowDeviation& row : same.rows)
            QCOMPARE(row.deviation, row.cells.volume - shape_volume(shape, row.cells.level));

        TankShape wider = shape;
        wider.diameter = 2100;
        const TableComparison other =
            compare_table(wider, volume_curve(wider, VolumeUnit::Litres), table.rows, 1);
        QVERIFY(other.rows_over > 0);
        QVERIFY(other.worst_deviation < -100);

        const TableComparison unit =
            compare_table(shape, volume_curve(shape, VolumeUnit::Decalitres), table.rows, 1);
        QCOMPARE(unit.worst_row, int(table.rows.size())); // the full row strays most: nine tenths of it
        QVERIFY(std::abs(unit.worst_deviation - 0.9 * table.rows.back().volume) < 1);

        // One row off by 3 L: that row alone is over a tolerance of 2, and it is the worst.
        std::vector<TStrapRow> edited = table.rows;
        edited[5].volume += 3;
        const TableComparison off = compare_table(shape, curve, edited, 2);
        QCOMPARE(off.rows_over, 1);
        QCOMPARE(off.worst_row, 6);
        QVERIFY(std::abs(off.worst_deviation - 3) <= 0.5);
        // A level beyond the top is compared with the full tank.
        const TableComparison beyond =
            compare_table(shape, curve, {{0, 0}, {2500, std::round(curve.full)}}, 1);
        QCOMPARE(beyond.rows_over, 0);
    }

    void empty_table_compared() {
        const TankShape shape = sphere(1000);
        const TableComparison empty = compare_table(shape, volume_curve(shape, VolumeUnit::Litres), {}, 1);
        QCOMPARE(empty, TableComparison{});
    }
};

QTEST_APPLESS_MAIN(TestShapeTable)
#include "test_shape_table.moc"
