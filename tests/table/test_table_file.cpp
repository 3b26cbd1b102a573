/*
 * Exercises the strap-table text format. whole_number_text and export_line format single values
 * and rows, export_text writes a TTankTableRec as CRLF lines, and import_table parses bytes back
 * into rows or into one error message. Expected imports are built by accepted and refused and
 * compared whole; the toString specialisation prints them when a comparison fails. Export cases
 * share one static table filled by table_with, and a round-trip case ties both directions
 * together.
 */
#include "link/protocol.h"
#include "table/table_file.h"

#include <QTest>

#include <limits>

namespace {

TStrapRow row(double level, double volume) {
    return {level, volume};
}

using Rows = std::vector<TStrapRow>;

// An accepted import has rows and an empty error.
TableImport accepted(Rows rows) {
    TableImport result;
    result.rows = std::move(rows);
    return result;
}

// A refused import carries the message and no rows.
TableImport refused(const QString& error) {
    TableImport result;
    result.error = error;
    return result;
}

// One static table serves every caller and is returned by reference. Each call zeroes all its rows
// first, so values set by an earlier test never carry over. Rows are written from index 1, leaving
// index 0 at zero, and row_count is set to how many were given. A test that then changes row_count
// changes only this shared table, until the next call resets it.
TTankTableRec& table_with(const Rows& rows) {
    static TTankTableRec table;
    for (TStrapRow& cells : table.rows)
        cells = {0, 0};
    int n = 0;
    for (const TStrapRow& cells : rows)
        table.rows[++n] = cells;
    table.row_count = n;
    return table;
}

} // namespace

Q_DECLARE_METATYPE(TStrapRow)
Q_DECLARE_METATYPE(TableImport)

namespace QTest {
// QTest frees the returned text with delete[], hence qstrdup. Cells print with one decimal so that
// a fraction would show in the failure message.
template <> char* toString(const TableImport& value) {
    QByteArray text = "rows:";
    for (const TStrapRow& cells : value.rows)
        text += " (" + QByteArray::number(cells.level, 'f', 1) + ", " +
                QByteArray::number(cells.volume, 'f', 1) + ")";
    text += " error: " + value.error.toUtf8();
    return qstrdup(text.constData());
}
} // namespace QTest

class TestTableFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whole_number_text_truncates_toward_zero_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        // Both -0.0 and -0.7 print "0" with no sign, while -3.7 prints "-3": the value is cut
        // toward zero, not floored.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("small negative fraction") << -0.7 << "0";
        QTest::newRow("positive fraction") << 12.9 << "12";
        QTest::newRow("negative fraction") << -3.7 << "-3";
        QTest::newRow("largest 32-bit") << 2147483647.0 << "2147483647";
        // Values past 32 bits are written in full, neither wrapped nor clipped.
        QTest::newRow("past 32 bits") << 1e12 << "1000000000000";
        QTest::newRow("empty row marker") << -1.0 << "-1";
    }
    void whole_number_text_truncates_toward_zero() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(whole_number_text(value), text);
    }

    void export_line_data() {
        QTest::addColumn<TStrapRow>("cells");
        QTest::addColumn<QByteArray>("line");
        // Each cell is zero-padded on the left to five characters, so 100 becomes "00100".
        QTest::newRow("both padded") << row(100, 1234) << QByteArray("00100;01234");
        QTest::newRow("zeros") << row(0, 0) << QByteArray("00000;00000");
        QTest::newRow("five digits") << row(1800, 65000) << QByteArray("01800;65000");
        // A cell longer than five characters is written whole, with no padding and no cut.
        QTest::newRow("longer written whole") << row(150000, 0) << QByteArray("150000;00000");
        // The zeros go in front of the minus sign, giving "000-5". Further down, the import drops
        // that sign again.
        QTest::newRow("negative padded after zeros") << row(-5, 7) << QByteArray("000-5;00007");
        QTest::newRow("empty row") << row(-1, -1) << QByteArray("000-1;000-1");
        QTest::newRow("fractions truncated") << row(12.9, -3.7) << QByteArray("00012;000-3");
    }
    void export_line() {
        QFETCH(TStrapRow, cells);
        QFETCH(QByteArray, line);
        QCOMPARE(::export_line(cells), line);
    }

    // The last line also ends in CRLF.
    void export_text_ends_every_line_with_crlf() {
        QCOMPARE(export_text(table_with({row(0, 0), row(250, 1200), row(1800, 65000)})),
                 QByteArray("00000;00000\r\n00250;01200\r\n01800;65000\r\n"));
    }

    void export_text_of_empty_table_is_empty() { QCOMPARE(export_text(table_with({})), QByteArray()); }

    // Only the first row_count rows are written, even though row 2 is still filled.
    void export_text_writes_only_rows_in_use() {
        TTankTableRec& table = table_with({row(1, 2), row(3, 4)});
        table.row_count = 1;
        QCOMPARE(export_text(table), QByteArray("00001;00002\r\n"));
    }

    // A row_count above limits::kTableRows still yields exactly kTableRows lines, and a negative
    // count yields nothing.
    void export_text_never_reads_past_the_table() {
        TTankTableRec& table = table_with({row(1, 2)});
        table.row_count = limits::kTableRows + 50;
        QCOMPARE(export_text(table).count("\r\n"), limits::kTableRows);
        table.row_count = -3;
        QCOMPARE(export_text(table), QByteArray());
    }

    void import_table_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TableImport>("expected");
        QTest::newRow("exported file") << QByteArray("00000;00000\r\n00250;01200\r\n01800;65000\r\n")
                                       << accepted({row(0, 0), row(250, 1200), row(1800, 65000)});
        QTest::newRow("header skipped")
            << QByteArray("Livello;Volume\r\n10;20\r\n30;40\r\n") << accepted({row(10, 20), row(30, 40)});
        // With three fields, the last two are taken.
        QTest::newRow("last two fields taken") << QByteArray("1;2;3\n") << accepted({row(2, 3)});
        // A line without two filled fields is skipped rather than refused, so none of these three
        // gives a row or an error.
        QTest::newRow("trailing separator skipped") << QByteArray("15;\n") << accepted({});
        QTest::newRow("leading separator skipped") << QByteArray(";15\n") << accepted({});
        QTest::newRow("no separator skipped") << QByteArray("15\n") << accepted({});
        QTest::newRow("brackets ignored") << QByteArray("(1);[2]\n") << accepted({row(1, 2)});
        QTest::newRow("empty file") << QByteArray() << accepted({});
        QTest::newRow("blank lines") << QByteArray("\r\n\n  \r\n") << accepted({});
        QTest::newRow("lf line ends") << QByteArray("1;2\n3;4\n") << accepted({row(1, 2), row(3, 4)});
        QTest::newRow("no final line end") << QByteArray("1;2\r\n3;4") << accepted({row(1, 2), row(3, 4)});
        // A lone CR ends a line, just as LF and CRLF do.
        QTest::newRow("cr alone ends a line") << QByteArray("1;2\r3;4\r") << accepted({row(1, 2), row(3, 4)});
        QTest::newRow("decimal comma read as digits") << QByteArray("12,5;7\n") << accepted({row(125, 7)});
        QTest::newRow("decimal point read as digits") << QByteArray("12.5;7\n") << accepted({row(125, 7)});
        // Only digits are kept. Separators join their neighbours (12,5 becomes 125), and a minus
        // sign is lost.
        QTest::newRow("minus sign dropped") << QByteArray("000-5;00007\n") << accepted({row(5, 7)});
        QTest::newRow("tabs and blanks skipped") << QByteArray(" 1 0\t; 2 0 \n") << accepted({row(10, 20)});
        QTest::newRow("high bytes skipped") << QByteArray("1\xe8;\xff"
                                                          "2\n")
                                            << accepted({row(1, 2)});
        // The import neither sorts nor removes repeats.
        QTest::newRow("unsorted and duplicates kept")
            << QByteArray("5;5\n1;1\n5;5\n") << accepted({row(5, 5), row(1, 1), row(5, 5)});
        QTest::newRow("largest 32-bit value")
            << QByteArray("2147483647;0\n") << accepted({row(2147483647, 0)});
        // Leading zeros do not count toward a number's length; only its value must fit in 32 bits.
        QTest::newRow("leading zeros beyond ten digits")
            << QByteArray("000000000000001;2\n") << accepted({row(1, 2)});
        // One bad number refuses the whole file. The message quotes the number and its file line,
        // counted from 1.
        QTest::newRow("level too large")
            << QByteArray("1;2\n3;4\n99999999999;5\n6;7\n")
            << refused(QStringLiteral(
                   "'99999999999' is not a valid integer value (line 3). The table was not changed."));
        QTest::newRow("volume one past 32 bits")
            << QByteArray("Livello;Volume\r\n1;2147483648\r\n")
            << refused(QStringLiteral(
                   "'2147483648' is not a valid integer value (line 2). The table was not changed."));
        // A very long number is quoted by its first 40 characters followed by "...".
        QTest::newRow("huge number quoted by its first digits")
            << QByteArray("1;2\n") + QByteArray(100000, '7') + QByteArray(";5\n")
            << refused(
                   QStringLiteral("'") + QString(40, u'7') +
                   QStringLiteral("...' is not a valid integer value (line 2). The table was not changed."));
        QByteArray one_row_too_many = "Livello;Volume\n";
        for (int n = 1; n <= limits::kTableRows + 1; ++n)
            one_row_too_many += QByteArray::number(n) + ";1\n";
        QTest::newRow("more rows than the table holds")
            << one_row_too_many
            << refused(QStringLiteral(
                   "The file holds more than 2000 table rows (line 2002). The table was not changed."));
    }
    void import_table() {
        QFETCH(QByteArray, bytes);
        QFETCH(TableImport, expected);
        QCOMPARE(::import_table(bytes), expected);
    }

    // Values that survive export and import unchanged: non-negative whole numbers, up to 150000 on
    // a level and the 32-bit maximum on a volume.
    void import_round_trips_an_export() {
        const Rows rows = {row(0, 0), row(250, 1200), row(1800, 65000), row(150000, 2147483647)};
        QCOMPARE(::import_table(export_text(table_with(rows))), accepted(rows));
    }

    void import_takes_a_full_table() {
        QByteArray bytes;
        for (int n = 1; n <= limits::kTableRows; ++n)
            bytes += QByteArray::number(n) + ";" + QByteArray::number(n * 2) + "\r\n";
        // A trailing line without a separator is skipped, so exactly kTableRows rows followed by
        // such a line are still accepted.
        bytes += "no row here\r\n";
        const TableImport result = ::import_table(bytes);
        QVERIFY(result.ok());
        QCOMPARE(int(result.rows.size()), limits::kTableRows);
        QCOMPARE(result.rows.back(), row(limits::kTableRows, limits::kTableRows * 2));
    }
};

QTEST_APPLESS_MAIN(TestTableFile)
#include "test_table_file.moc"
