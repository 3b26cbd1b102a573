/*
 * Exercises build_table_payload, which turns a TTankTableRec into the "C" payload text or refuses
 * it, and parse_table_lines, which reads the lines of a "G" reply back into TStrapRow values.
 * table_of builds each table on the heap, fills it from row 1 and sets row_count. An accepted
 * payload has one line per row: level and volume, each zero-filled to five characters, separated
 * by a tab and ended by CRLF, with the 65000/65000 line last. A refusal is a TablePayload with
 * refused set and an empty payload; a row whose level is 65000 also names its 1-based row number.
 * round_trip checks that the two functions agree.
 */
#include "tests/protocol/protocol_printers.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

// The strapping table on the wire: the "C" payload with its 65000 limit, and the rows of a "G" reply.
namespace {

using Rows = std::vector<TStrapRow>;

// The record is large; each case builds its own on the heap, cleared as the window keeps it.
std::unique_ptr<TTankTableRec> table_of(const Rows& rows) {
    // Rows are filled from index 1, so rows[1] is the first row. clear_table_rows runs first, so
    // the slots past row_count keep their cleared values.
    auto table = std::make_unique<TTankTableRec>();
    clear_table_rows(*table);
    for (size_t i = 0; i < rows.size(); ++i)
        table->rows[int(i) + 1] = rows[i];
    table->row_count = qint32(rows.size());
    return table;
}

// Every accepted payload ends with this line, even an empty table.
const QString kEndLine = QStringLiteral("65000\t65000\r\n");

} // namespace

// One slot pair per behaviour: payload text, refusals, refusal of a 65000 level, the row_count
// limit, a full table, line parsing and its overflow errors, and the round trip.
class TestTableProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void payload_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("payload");
        QTest::newRow("worked example") << Rows{{0, 0}, {100, 250}, {1500, 12000}}
                                        << "00000\t00000\r\n00100\t00250\r\n01500\t12000\r\n" + kEndLine;
        QTest::newRow("empty table") << Rows{} << kEndLine;
        QTest::newRow("volume of 65000 passes") << Rows{{0, 65000}} << "00000\t65000\r\n" + kEndLine;
        QTest::newRow("level just below 65000 passes") << Rows{{64999.9, 1}} << "64999\t00001\r\n" + kEndLine;
        // The padding goes in front of the sign, so "-1" becomes "000-1". Text already longer than
        // five characters, such as "-12345" in the next row, is written as it is.
        QTest::newRow("negatives zero-filled before the sign")
            << Rows{{-1, -12}} << "000-1\t00-12\r\n" + kEndLine;
        QTest::newRow("five-digit negative") << Rows{{-12345, 0}} << "-12345\t00000\r\n" + kEndLine;
        // Truncation is toward zero: 12.9 gives 12 and -3.7 gives -3. In the next row, -0.5 gives
        // 0 and so no sign is written.
        QTest::newRow("fractions truncated") << Rows{{12.9, -3.7}} << "00012\t000-3\r\n" + kEndLine;
        QTest::newRow("small negative fraction is zero") << Rows{{-0.5, 0}} << "00000\t00000\r\n" + kEndLine;
        // {-1, -1}, which parse_table_lines returns for an unreadable line, is not treated
        // specially when written.
        QTest::newRow("empty row sent as it is") << Rows{{-1, -1}} << "000-1\t000-1\r\n" + kEndLine;
        // There is no lower bound: -1e20 is written as all of its integer digits.
        QTest::newRow("huge negative written whole")
            << Rows{{-1e20, 1}} << "-100000000000000000000\t00001\r\n" + kEndLine;
        QTest::newRow("order and repeats as they are")
            << Rows{{300, 1}, {100, 1}, {100, 1}}
            << "00300\t00001\r\n00100\t00001\r\n00100\t00001\r\n" + kEndLine;
    }
    void payload() {
        QFETCH(Rows, rows);
        QFETCH(QString, payload);
        // The third member of TablePayload keeps its default here, so an accepted payload names no
        // row.
        QCOMPARE(build_table_payload(*table_of(rows)), (TablePayload{false, payload}));
    }

    void refused_data() {
        QTest::addColumn<Rows>("rows");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // A value above 65000 in either column is refused wherever its row is. 65000.5 is refused
        // even though it would truncate to 65000, so the check sees the value before truncation.
        // NaN, both infinities and the largest double are refused as well.
        QTest::newRow("level 65001") << Rows{{0, 0}, {65001, 1}, {2, 2}};
        QTest::newRow("volume 65001") << Rows{{0, 0}, {1, 1}, {2, 65001}};
        QTest::newRow("fraction above 65000") << Rows{{65000.5, 0}};
        QTest::newRow("not a number") << Rows{{nan, 0}};
        QTest::newRow("infinite volume") << Rows{{0, inf}};
        QTest::newRow("negative infinity") << Rows{{-inf, 0}};
        QTest::newRow("largest double") << Rows{{0, std::numeric_limits<double>::max()}};
    }
    void refused() {
        QFETCH(Rows, rows);
        QCOMPARE(build_table_payload(*table_of(rows)), (TablePayload{true, QString()}));
    }

    // A line beginning "65000" ends the table on the controller: such a row is refused, naming it.
    void end_level_refused_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("row");
        // Rows are counted from 1, so {65000, 4}, the sixth pair, is row 5.
        QTest::newRow("level 65000 mid-table")
            << Rows{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {65000, 4}, {5, 5}} << 5;
        QTest::newRow("row 65000 65000") << Rows{{65000, 65000}} << 1;
        QTest::newRow("last row") << Rows{{0, 0}, {65000, 0}} << 2;
        // Only the first row with a level of 65000 is named.
        QTest::newRow("first of two is named") << Rows{{1, 1}, {65000, 0}, {65000, 1}} << 2;
    }
    void end_level_refused() {
        QFETCH(Rows, rows);
        QFETCH(int, row);
        QCOMPARE(build_table_payload(*table_of(rows)), (TablePayload{true, QString(), row}));
    }

    void value_above_65000_keeps_its_refusal() {
        // The refusal of a value above 65000 comes first, with its own text, even after a level of 65000.
        QCOMPARE(build_table_payload(*table_of({{65000, 1}, {2, 65001}})), (TablePayload{true, QString()}));
    }

    // rows[2] holds 70000, but row_count is 1, so that row is neither checked nor sent.
    void rows_past_row_count_ignored() {
        auto table = table_of({{1, 2}});
        table->rows[2] = {70000, 70000};
        QCOMPARE(build_table_payload(*table), (TablePayload{false, "00001\t00002\r\n" + kEndLine}));
    }

    void full_table() {
        Rows rows;
        // The last level is 1999 × 32 = 63968, so every level stays below 65000. The size check,
        // 13 characters times 2001 lines, counts 2000 rows plus the end line.
        for (int r = 0; r < limits::kTableRows; ++r)
            rows.push_back({double(r * 32), 65000});
        const TablePayload result = build_table_payload(*table_of(rows));
        QVERIFY(!result.refused);
        QCOMPARE(result.payload.size(), 13 * 2001);
        QVERIFY(result.payload.startsWith("00000\t65000\r\n00032\t65000\r\n"));
        QVERIFY(result.payload.endsWith("63968\t65000\r\n" + kEndLine));
    }

    void lines_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("two rows") << QStringList{"0\t0", "100\t1250"} << Rows{{0, 0}, {100, 1250}};
        QTest::newRow("no lines") << QStringList{} << Rows{};
        // An empty line yields {-1, -1} in its place, so the rows after it keep their positions.
        QTest::newRow("empty line keeps its place")
            << QStringList{"1\t2", "", "3\t4"} << Rows{{1, 2}, {-1, -1}, {3, 4}};
        // The volume is read after the last tab and the level between the last two tabs. This is
        // why row 182 ("100\t\t5") has an empty level and fails.
        QTest::newRow("two tabs") << QStringList{"1\t2\t3"} << Rows{{2, 3}};
        // Spaces and signs are dropped, so "-100" reads as 100. A parsed value is therefore never
        // negative except for the -1 marker.
        QTest::newRow("blanks and signs skipped") << QStringList{"  -100 \t +1250 "} << Rows{{100, 1250}};
        // Only digits are kept, so "1.5" and "2,5" read as 15 and 25.
        QTest::newRow("decimal point dropped") << QStringList{"1.5\t2,5"} << Rows{{15, 25}};
        QTest::newRow("no tab") << QStringList{"100 1250"} << Rows{{-1, -1}};
        QTest::newRow("nothing after the tab") << QStringList{"100\t"} << Rows{{-1, -1}};
        QTest::newRow("nothing before the last tab") << QStringList{"100\t\t5"} << Rows{{-1, -1}};
        QTest::newRow("nothing before the tab") << QStringList{"\t5"} << Rows{{-1, -1}};
        QTest::newRow("leading zeros") << QStringList{"00000000000012\t0005"} << Rows{{12, 5}};
        QTest::newRow("largest 32-bit") << QStringList{"2147483647\t0"} << Rows{{2147483647, 0}};
        // Letters and the non-ASCII digit U+0663 are dropped; only ASCII 0–9 count.
        QTest::newRow("letters and other digits ignored")
            << QStringList{QStringLiteral("l1\u0663\tv2")} << Rows{{1, 2}};
    }
    void lines() {
        QFETCH(QStringList, lines);
        QFETCH(Rows, rows);
        QCOMPARE(parse_table_lines(lines), rows);
    }

    void line_too_large_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        // The digits gathered for a field must fit a signed 32-bit integer: 2147483647 passes (row
        // 185), and 2147483648 raises this message.
        QTest::newRow("level") << QStringList{"1\t1", "99999999999\t1"}
                               << "'99999999999' is not a valid integer value";
        QTest::newRow("volume") << QStringList{"1\t99999999999"}
                                << "'99999999999' is not a valid integer value";
        QTest::newRow("one past 32 bits")
            << QStringList{"2147483648\t1"} << "'2147483648' is not a valid integer value";
        // Spaces are dropped before the range check, so the message quotes the joined digits
        // "12345678901".
        QTest::newRow("digits run together")
            << QStringList{"1 234 567 890 1\t1"} << "'12345678901' is not a valid integer value";
    }
    void line_too_large() {
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        QCOMPARE(raised_text([&] { parse_table_lines(lines); }), error);
    }

    // A table read back from the controller is what was written, for values the format can carry.
    void round_trip() {
        const Rows rows{{0, 0}, {10, 150}, {2500, 65000}};
        // Splitting on CRLF with SkipEmptyParts drops the empty piece after the final CRLF.
        // takeLast removes the end line, which the parser would otherwise read as a row. The
        // values are non-negative integers up to 65000, so dropping fractions and signs loses
        // nothing.
        QStringList lines = build_table_payload(*table_of(rows)).payload.split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.takeLast(), QStringLiteral("65000\t65000"));
        QCOMPARE(parse_table_lines(lines), rows);
    }
};

QTEST_GUILESS_MAIN(TestTableProtocol)
#include "test_table_protocol.moc"
