// tankdef-cli table generate and table compare: tables from a tank's shape, in the table file format,
// compared with a file or with a channel's table on a controller simulator; refusals and exit statuses.

#include "sim/controller.h"
#include "sim/sim_state.h"
#include "table/shape_table.h"
#include "table/table_file.h"
#include "tests/cli/cli_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace sim;

// Lets a TankShape be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(TankShape)

namespace {

// For text that is not a JSON object, fromJson gives a null document and object() gives an empty
// object. Later value() lookups then return defaults, and the comparisons fail instead of
// crashing.
QJsonObject json_of(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// An unreadable file gives an empty vector, so a comparison against the expected rows fails.
std::vector<TStrapRow> rows_in(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return import_table(file.readAll()).rows;
}

// The same tank as the library builds it: a horizontal one of 2000 x 6000 with 2:1 ellipsoidal heads.
TankShape the_lying_tank() {
    // A 2:1 ellipsoidal head is a quarter of the diameter deep: 2000 / 4 = 500.
    TankShape shape;
    shape.kind = ShapeKind::Horizontal;
    shape.diameter = 2000;
    shape.length = 6000;
    shape.head = {HeadKind::Ellipsoidal, 500, 0, 0};
    return shape;
}

// This is the command-line form of the_lying_tank. Index 3 holds the diameter value, which
// compare_a_file replaces.
const QStringList kLyingTank = {"--shape",  "horizontal", "--diameter", "2000",
                                "--length", "6000",       "--heads",    "ellipsoidal"};

} // namespace

class TestCliShape : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function. Reassigning the pointer deletes the previous directory, so
    // files never carry over between tests.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The file holds the library's rows for the same shape, in the table file format; the report gives
    // the rows, the worst error and the full volume.
    void generate_writes_the_table() {
        const QString path = m_dir->filePath("lying.txt");
        // With no --step or --tolerance, the program's table must equal generate_table(curve, {0,
        // 1}).
        Run run = cli(QStringList{"table", "generate"} + kLyingTank + QStringList{"-o", path});
        QCOMPARE(run.status, 0);
        const VolumeCurve curve = volume_curve(the_lying_tank(), VolumeUnit::Litres);
        const GeneratedTable expected = generate_table(curve, {0, 1});
        QCOMPARE(rows_in(path), expected.rows);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Rows are written as two five-digit, zero-padded fields ending in CR LF, beginning with
        // 0;0.
        QVERIFY(bytes.startsWith("00000;00000\r\n"));
        // The last row is the top level with the full volume rounded to the nearest whole number
        // and zero-padded to width 5. For example, 1234 would be written "01234".
        QVERIFY(bytes.endsWith(
            QStringLiteral("02000;%1\r\n").arg(std::lround(curve.full), 5, 10, QChar(u'0')).toLatin1()));
        QVERIFY2(run.out.contains(QStringLiteral("Wrote %1 rows, 0 to 2000 mm").arg(expected.rows.size())),
                 qPrintable(run.out));
        // The full volume is reported with two decimals, and the worst error is reported with its
        // level.
        QVERIFY2(run.out.contains(QStringLiteral("Full volume: %1 L").arg(curve.full, 0, 'f', 2)),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("at %1 mm").arg(expected.worst.level)), qPrintable(run.out));

        // In JSON, and by step in decalitres.
        run = cli(QStringList{"--json", "table", "generate"} + kLyingTank +
                  QStringList{"--unit", "decalitres", "--step", "150", "-o", path});
        QCOMPARE(run.status, 0);
        const QJsonObject json = json_of(run.out);
        // Levels 0, 150, ... 1950 make 1950 / 150 + 1 = 14 rows. The top level 2000 is added off
        // the step grid, giving 15.
        QCOMPARE(json.value("rows").toInt(), 15); // 0, 150, ... 1950 and 2000
        QCOMPARE(json.value("unit").toString(), QStringLiteral("decalitres"));
        QCOMPARE(json.value("top_level").toInt(), 2000);
        // JSON gives the full volume in decalitres, which is the litre figure divided by 10.
        QVERIFY(std::abs(json.value("full_volume").toDouble() - curve.full / 10) < 1e-9);
        const std::vector<TStrapRow> rows = rows_in(path);
        QCOMPARE(int(rows.size()), 15);
        // Each row's volume is the shape's volume at that level, converted to decalitres and
        // rounded to a whole number.
        QCOMPARE(rows[1], (TStrapRow{150, std::round(shape_volume(the_lying_tank(), 150) / 10)}));
        QCOMPARE(rows.back().level, 2000.0);
    }

    // Every head by name on the command line gives the library's shape.
    void heads_by_name_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<TankShape>("shape");
        // Sets only the diameter, height and head. The "flat" row then expects --shape vertical to
        // equal a TankShape whose kind is left at its default.
        const auto standing = [](HeadShape head) {
            TankShape shape;
            shape.diameter = 1800;
            shape.height = 2500;
            shape.head = head;
            return shape;
        };
        const QStringList base{"--shape", "vertical", "--diameter", "1800", "--height", "2500"};
        QTest::newRow("flat") << base << standing({});
        QTest::newRow("conical") << base + QStringList{"--bottom", "conical", "--head-depth", "400"}
                                 << standing({HeadKind::Conical, 400, 0, 0});
        QTest::newRow("ellipsoidal 2:1")
            << base + QStringList{"--bottom", "ellipsoidal"} << standing({HeadKind::Ellipsoidal, 450, 0, 0});
        QTest::newRow("ellipsoidal, deeper")
            << base + QStringList{"--bottom", "ellipsoidal", "--head-depth", "600"}
            << standing({HeadKind::Ellipsoidal, 600, 0, 0});
        QTest::newRow("hemispherical") << base + QStringList{"--bottom", "hemispherical"}
                                       << standing({HeadKind::Hemispherical, 0, 0, 0});
        QTest::newRow("torispherical") << base + QStringList{"--bottom", "torispherical",    "--dish-radius",
                                                             "1700",     "--knuckle-radius", "200"}
                                       << standing({HeadKind::Torispherical, 0, 1700, 200});
        QTest::newRow("asme-fd") << base + QStringList{"--bottom", "asme-fd"}
                                 << standing({HeadKind::Torispherical, 0, 1800, 0.06 * 1800});
        QTest::newRow("din28011") << base + QStringList{"--bottom", "din28011"}
                                  << standing({HeadKind::Torispherical, 0, 1800, 0.1 * 1800});
        QTest::newRow("din28013") << base + QStringList{"--bottom", "din28013"}
                                  << standing({HeadKind::Torispherical, 0, 0.8 * 1800, 0.154 * 1800});
        TankShape ball;
        ball.kind = ShapeKind::Sphere;
        ball.diameter = 1600;
        QTest::newRow("sphere") << QStringList{"--shape", "sphere", "--diameter", "1600"} << ball;
        TankShape box;
        box.kind = ShapeKind::Rectangular;
        box.width = 1200;
        box.length = 2000;
        box.height = 1500.5;
        // The height 1500.5 shows that dimensions may be decimals.
        QTest::newRow("rectangular") << QStringList{"--shape",  "rectangular", "--width",  "1200",
                                                    "--length", "2000",        "--height", "1500.5"}
                                     << box;
    }
    void heads_by_name() {
        QFETCH(QStringList, arguments);
        QFETCH(TankShape, shape);
        const QString path = m_dir->filePath("t.txt");
        const Run run = cli(QStringList{"--json", "table", "generate"} + arguments + QStringList{"-o", path});
        QCOMPARE(run.status, 0);
        const VolumeCurve curve = volume_curve(shape, VolumeUnit::Litres);
        QCOMPARE(rows_in(path), generate_table(curve, {0, 1}).rows);
        // The exact comparison means the JSON must carry the full volume as an unrounded double.
        QCOMPARE(json_of(run.out).value("full_volume").toDouble(), curve.full);
    }

    // A generated table matches its shape; the same file against a wider tank or in the wrong unit strays.
    void compare_a_file() {
        const QString path = m_dir->filePath("lying.txt");
        QCOMPARE(cli(QStringList{"table", "generate"} + kLyingTank + QStringList{"-o", path}).status, 0);
        Run run = cli(QStringList{"table", "compare", path} + kLyingTank);
        QCOMPARE(run.status, 0);
        // The same shape gives 0 rows beyond the default tolerance of 1 L, and exit 0.
        QVERIFY2(run.out.contains("Rows beyond the tolerance of 1 L: 0 of"), qPrintable(run.out));
        QVERIFY2(run.out.contains("Worst interpolation error between rows:"), qPrintable(run.out));

        QStringList wider = kLyingTank;
        // The file now belongs to a narrower tank than the shape, so its volumes fall short. The
        // test expects a worst deviation below -100, which makes a deviation the file's volume
        // minus the shape's.
        wider[3] = "2050";
        run = cli(QStringList{"--json", "table", "compare", path} + wider);
        QCOMPARE(run.status, 1);
        const QJsonObject json = json_of(run.out);
        QVERIFY(json.value("rows_over").toInt() > 0);
        QVERIFY(json.value("worst_deviation").toDouble() < -100);
        const QJsonArray rows = json.value("rows").toArray();
        QCOMPARE(rows.size(), qsizetype(rows_in(path).size()));
        // Both volumes are zero when empty, so the first row, at level 0, deviates by exactly 0.
        QCOMPARE(rows.first().toObject().value("deviation").toDouble(), 0.0);
        QVERIFY2(run.err.contains("stray more than 1 L from the shape"), qPrintable(run.err));

        run = cli(QStringList{"table", "compare", path, "--unit", "decalitres"} + kLyingTank);
        // A litre file compared in decalitres sees shape volumes a tenth as large, so rows stray
        // and the exit is 1.
        QCOMPARE(run.status, 1);
        // A looser tolerance lets the rounding through; a deviation past it does not.
        run = cli(QStringList{"table", "compare", path, "--tolerance", "500"} + wider);
        // Together these require the worst deviation of the wider shape to lie between 500 and
        // 2000 L.
        QCOMPARE(run.status, 1);
        run = cli(QStringList{"table", "compare", path, "--tolerance", "2000"} + wider);
        QCOMPARE(run.status, 0);
    }

    // The channel's table comes from the controller, read as `table read` reads it.
    void compare_a_channel() {
        SimOptions options;
        options.link_path = m_dir->filePath("a.tty");
        options.state_file = m_dir->filePath("a.json");
        // The simulator serves a link path and keeps a state file inside the temporary directory.
        ControllerSimulator controller(options);
        SimState state = sample_state(2);
        const GeneratedTable table =
            generate_table(volume_curve(the_lying_tank(), VolumeUnit::Litres), {0, 1});
        // Index 1 is the channel the command line calls 2; channel numbers there are 1-based. Its
        // table is replaced by the lying tank's rows, stored as integers.
        state.channels[1].table.clear();
        for (const TStrapRow& row : table.rows)
            state.channels[1].table.push_back({int(row.level), int(row.volume)});
        controller.start();
        controller.set_state(state);

        Run run =
            cli(QStringList{"--port", options.link_path, "--json", "table", "compare", "--channel", "2"} +
                kLyingTank);
        QCOMPARE(run.status, 0);
        QCOMPARE(json_of(run.out).value("rows").toArray().size(), qsizetype(table.rows.size()));
        QCOMPARE(json_of(run.out).value("source").toString(), QStringLiteral("channel 2"));
        // Channel 1 holds another tank's table.
        run =
            cli(QStringList{"--port", options.link_path, "table", "compare", "--channel", "1"} + kLyingTank);
        // Channel 1 keeps its sample table, which does not follow this shape, so the exit is 1.
        QCOMPARE(run.status, 1);
        // A channel the controller does not have.
        run =
            cli(QStringList{"--port", options.link_path, "table", "compare", "--channel", "3"} + kLyingTank);
        // The statuses form a scheme: 0 means the table matches, 1 means it strays or is empty, 2
        // means a refused request, and 3 means a device error. A missing channel is a refusal.
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("there is no channel 3"), qPrintable(run.err));
        // The simulator is stopped and the next run points at a path that does not exist, so no
        // controller answers.
        controller.stop();
        // No controller on the line: a device error.
        run = cli(QStringList{"--port", m_dir->filePath("nothing"), "table", "compare", "--channel", "1"} +
                  kLyingTank);
        QCOMPARE(run.status, 3);
    }

    // Refused with exit 2, naming what to change; no file is written.
    void refusals_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // This tank is too big in litres: π × 2.5² × 5 m³ ≈ 98175 L, over 65000. In decalitres it
        // is 9817.5, which fits, so the step and tolerance rows add --unit decalitres.
        const QStringList vertical{"--shape", "vertical", "--diameter", "5000", "--height", "5000"};
        QTest::newRow("no shape") << QStringList{"--diameter", "2000"} << "need --shape";
        QTest::newRow("unknown shape") << QStringList{"--shape", "cube"} << "not \"cube\"";
        QTest::newRow("missing diameter") << QStringList{"--shape", "sphere"} << "needs --diameter";
        QTest::newRow("missing wall")
            << QStringList{"--shape", "vertical", "--diameter", "100"} << "needs --height";
        QTest::newRow("not a number")
            << QStringList{"--shape", "sphere", "--diameter", "2m"} << "--diameter takes";
        QTest::newRow("negative") << QStringList{"--shape", "sphere", "--diameter", "-5"}
                                  << "--diameter takes";
        QTest::newRow("a dimension of another shape")
            << vertical + QStringList{"--width", "5"} << "--width does not apply to a vertical tank";
        QTest::newRow("heads on a vertical tank")
            << vertical + QStringList{"--heads", "conical"} << "--heads does not apply";
        QTest::newRow("unknown head") << vertical + QStringList{"--bottom", "dished"} << "not \"dished\"";
        QTest::newRow("cone without depth")
            << vertical + QStringList{"--bottom", "conical"} << "needs --head-depth";
        QTest::newRow("depth of a hemisphere")
            << vertical + QStringList{"--bottom", "hemispherical", "--head-depth", "5"}
            << "--head-depth applies to a conical or ellipsoidal";
        QTest::newRow("radii of a standard")
            << vertical + QStringList{"--bottom", "asme-fd", "--dish-radius", "5"} << "asme-fd sets its own";
        QTest::newRow("torispherical without radii")
            << vertical + QStringList{"--bottom", "torispherical", "--dish-radius", "2000"}
            << "--knuckle-radius";
        QTest::newRow("dish too small")
            << vertical + QStringList{"--bottom", "torispherical",    "--dish-radius",
                                      "2400",     "--knuckle-radius", "100"}
            << "at least half the diameter, 2500.0 mm";
        // A height of 65000 mm is refused.
        QTest::newRow("too tall") << QStringList{"--shape", "vertical", "--diameter",
                                                 "100",     "--height", "65000"}
                                  << "reaches 65000";
        QTest::newRow("too large in litres") << vertical << "it fits in decalitres (--unit decalitres)";
        // π / 6 × 11³ m³ ≈ 696910 L, which is 69691 daL. That is over 65000 in either unit.
        QTest::newRow("too large in any unit")
            << QStringList{"--shape", "sphere", "--diameter", "11000", "--unit", "decalitres"} << "no unit";
        QTest::newRow("bad unit") << vertical + QStringList{"--unit", "gallons"} << "litres or decalitres";
        QTest::newRow("step too small")
            << QStringList{"--shape", "rectangular", "--width", "10",     "--length",
                           "10",      "--height",    "6000",    "--step", "2"}
            << "the smallest step that fits is 4 mm";
        QTest::newRow("step and tolerance")
            << vertical + QStringList{"--unit", "decalitres", "--step", "5", "--tolerance", "1"}
            << "not both";
        QTest::newRow("bad step") << vertical + QStringList{"--unit", "decalitres", "--step", "0"}
                                  << "--step takes";
        QTest::newRow("bad tolerance")
            << vertical + QStringList{"--unit", "decalitres", "--tolerance", "-1"} << "--tolerance takes";
        QTest::newRow("tolerance below the rounding")
            << QStringList{"--shape", "sphere", "--diameter", "1500", "--tolerance", "0.3"}
            << "a row's own rounding";
        QTest::newRow("channel to generate")
            << vertical + QStringList{"--channel", "1"} << "--channel does not apply to table generate";
    }
    // A refusal exits with 2, prints nothing to standard output and creates no output file.
    void refusals() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const QString path = m_dir->filePath("refused.txt");
        const Run run = cli(QStringList{"table", "generate"} + arguments + QStringList{"-o", path});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void usage() {
        const QStringList sphere{"--shape", "sphere", "--diameter", "1000"};
        Run run = cli(QStringList{"table", "generate"} + sphere);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("needs -o FILE"), qPrintable(run.err));
        run = cli(QStringList{"table", "compare"} + sphere);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("usage: table compare FILE"), qPrintable(run.err));
        // --channel together with a FILE is refused.
        run = cli(QStringList{"table", "compare", "f.txt", "--channel", "1"} + sphere);
        QCOMPARE(run.status, 2);
        run = cli(QStringList{"table", "compare", "f.txt", "--step", "5"} + sphere);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("--step does not apply to table compare"), qPrintable(run.err));
        // Shape options belong only to the table commands; other commands refuse them with exit 2.
        run = cli(QStringList{"backup", "-o", "x"} + sphere);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("--shape does not apply to backup"), qPrintable(run.err));
        // A file the strict table rules refuse is not compared.
        QFile big(m_dir->filePath("big.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // A volume far above 65000 breaks the strict table rules. The file is refused with exit 2,
        // and the message names it.
        big.write("100;99999999999\r\n");
        big.close();
        run = cli(QStringList{"table", "compare", big.fileName()} + sphere);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("big.txt"), qPrintable(run.err));
        // An empty table has nothing that follows the shape.
        QFile empty(m_dir->filePath("empty.txt"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // The strict reader accepts an empty file with zero rows, so the comparison itself fails,
        // with exit 1.
        run = cli(QStringList{"table", "compare", empty.fileName()} + sphere);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("no rows"), qPrintable(run.err));
    }

private:
    // Starts the program in the temporary directory, so relative names such as "f.txt" and "x"
    // resolve there.
    Run cli(const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        process.start(kProgram, arguments);
        return finish(process);
    }

    // Replaced in init before each test function.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestCliShape)
#include "test_cli_shape.moc"
