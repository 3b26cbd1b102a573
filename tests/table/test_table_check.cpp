/*
 * Checks two parts of strap-table validation. check_table flags rows of a level/volume table.
 * import_marked_table imports file bytes and records which rows had a separator inside a number.
 * Each test slot reads its columns from the matching _data slot, so one case is one row of text:
 * tables are written as "level:volume" pairs, row numbers as blank-separated integers, and flagged
 * rows are turned into one summary string before comparing. Row numbers in every expectation count
 * from 1.
 */
#include "table/table_check.h"
#include "table/table_file.h"

#include <QTest>

namespace {

// "0:0 100:250 -1:-1" as rows.
std::vector<TStrapRow> rows_of(const QString& text) {
    // Splits on blanks, then on the colon. Empty text gives no rows, and "-1:-1" gives the pair
    // the checks treat as an empty row.
    std::vector<TStrapRow> rows;
    for (const QString& pair : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList cells = pair.split(u':');
        rows.push_back({cells[0].toDouble(), cells[1].toDouble()});
    }
    return rows;
}

// Flagged rows as one line a reader can check against the table: "3 rise(2) fall(2); 5 empty".
QString summary(const std::vector<FlaggedRow>& flagged) {
    QStringList rows;
    for (const FlaggedRow& row : flagged) {
        QStringList parts{QString::number(row.row)};
        for (const RowIssue& issue : row.issues) {
            // The name is picked by the issue's integer value, so this list has to follow the
            // order of the issue enumerators. That is also the order in which one row's issues are
            // expected, e.g. "3 rise(2) fall(2) height decimal".
            const char* names[] = {"rise", "fall", "repeat", "empty", "end", "height", "capacity", "decimal"};
            QString part = QString::fromLatin1(names[int(issue.issue)]);
            // Only issues tied to another row carry a positive other_row, so "rise(2)" names the
            // row compared with, while "height" or "empty" stand bare.
            if (issue.other_row > 0)
                part += QStringLiteral("(%1)").arg(issue.other_row);
            parts << part;
        }
        rows << parts.join(u' ');
    }
    return rows.join(QStringLiteral("; "));
}

// Duplicates and out-of-range numbers are kept as written, so "2 2" gives two entries; the code
// under test decides what they mean.
std::vector<int> numbers_of(const QString& text) {
    std::vector<int> out;
    for (const QString& number : text.split(u' ', Qt::SkipEmptyParts))
        out.push_back(number.toInt());
    return out;
}

} // namespace

// Data-driven cases for check_table and for the marking import. QTEST_APPLESS_MAIN runs them
// without creating an application object.
class TestTableCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void flagged_rows_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<double>("height");   // 0: no configuration read
        QTest::addColumn<double>("capacity"); // 0: no configuration read
        QTest::addColumn<QString>("decimal_rows");
        QTest::addColumn<QString>("flagged");

        QTest::newRow("empty table") << "" << 0.0 << 0.0 << ""
                                     << "";
        QTest::newRow("rising table") << "0:0 100:250 1500:12000" << 0.0 << 0.0 << ""
                                      << "";
        QTest::newRow("one row") << "10:20" << 0.0 << 0.0 << ""
                                 << "";
        // A volume that stays at 0 from row 1 to row 2 is not flagged. In the next two cases a
        // level that stays at 200 is flagged just like one that drops to 150, so only the level
        // has to rise strictly.
        QTest::newRow("flat volume is not a fall") << "0:0 100:0 200:50" << 0.0 << 0.0 << ""
                                                   << "";
        QTest::newRow("level falls back") << "0:0 200:100 150:200" << 0.0 << 0.0 << ""
                                          << "3 rise(2)";
        QTest::newRow("level stays") << "0:0 200:100 200:200" << 0.0 << 0.0 << ""
                                     << "3 rise(2)";
        QTest::newRow("volume falls") << "0:0 200:300 300:250" << 0.0 << 0.0 << ""
                                      << "3 fall(2)";
        // Both reasons are kept on the same row, each naming row 2.
        QTest::newRow("both fall") << "0:0 200:300 100:250" << 0.0 << 0.0 << ""
                                   << "3 rise(2) fall(2)";
        QTest::newRow("repeated next row") << "0:0 100:100 100:100 200:200" << 0.0 << 0.0 << ""
                                           << "3 repeat(2)";
        // Row 4 matches row 2 exactly and is reported only as a repeat, without the rise and fall
        // it would also show against row 3.
        QTest::newRow("repeat of a distant row") << "0:0 100:100 200:200 100:100" << 0.0 << 0.0 << ""
                                                 << "4 repeat(2)";
        // After a repetition the next row is compared with the last row that was not one.
        QTest::newRow("row after a repeat") << "0:0 300:300 300:300 200:400" << 0.0 << 0.0 << ""
                                            << "3 repeat(2); 4 rise(2)";
        // Rows of -1:-1 are flagged empty and take no part in comparisons, so row 4 is checked
        // against row 2 and passes.
        QTest::newRow("empty rows") << "-1:-1 0:0 -1:-1 100:100" << 0.0 << 0.0 << ""
                                    << "1 empty; 3 empty";
        // Two empty rows in a row are not repeats of each other.
        QTest::newRow("empty rows are not repeats") << "-1:-1 -1:-1" << 0.0 << 0.0 << ""
                                                    << "1 empty; 2 empty";
        // Only a row with both cells at -1 is empty. -1:100 is compared like any row, and its
        // level -1, below row 1's 0, gives rise(1).
        QTest::newRow("half empty row is a row") << "0:0 -1:100" << 0.0 << 0.0 << ""
                                                 << "2 rise(1)";
        // A level of 65000 is flagged end, while the next case shows the same value accepted as a
        // volume.
        QTest::newRow("level 65000") << "0:0 65000:100" << 0.0 << 0.0 << ""
                                     << "2 end";
        QTest::newRow("volume 65000 is fine") << "0:0 100:65000" << 0.0 << 0.0 << ""
                                              << "";
        // Height and capacity are checked against the last filled row only. 2100 above 2000 is
        // flagged, 2000 itself is not, and two cases on, 2500 on row 2 passes because row 3 is the
        // last.
        QTest::newRow("last level above height") << "0:0 100:100 2100:200" << 2000.0 << 0.0 << ""
                                                 << "3 height";
        QTest::newRow("last level at height") << "0:0 2000:200" << 2000.0 << 0.0 << ""
                                              << "";
        QTest::newRow("only the last row against height") << "0:0 2500:100 1000:200" << 2000.0 << 0.0 << ""
                                                          << "3 rise(2)";
        QTest::newRow("last volume above capacity") << "0:0 100:100 200:30001" << 0.0 << 30000.0 << ""
                                                    << "3 capacity";
        // The trailing empty row is passed over when finding the last filled row. Row 2 therefore
        // carries both limits: 200 is above height 100 and 40000 is above capacity 30000.
        QTest::newRow("last filled row after trailing empty")
            << "0:0 200:40000 -1:-1" << 100.0 << 30000.0 << ""
            << "2 height capacity; 3 empty";
        // With neither limit set, even 99999 in both cells raises nothing.
        QTest::newRow("no limits before a read") << "0:0 99999:99999" << 0.0 << 0.0 << ""
                                                 << "";
        QTest::newRow("decimal rows") << "0:0 125:100 200:200" << 0.0 << 0.0 << "2"
                                      << "2 decimal";
        // A row named twice in decimal_rows is flagged once. The next case shows that 0 and
        // numbers past the last row are dropped without a flag.
        QTest::newRow("decimal row given twice") << "0:0 125:100" << 0.0 << 0.0 << "2 2"
                                                 << "2 decimal";
        QTest::newRow("decimal row outside the table") << "0:0" << 0.0 << 0.0 << "0 2"
                                                       << "";
        // Row 3 is compared with row 2 even though row 2 is itself flagged. Its level 50, above
        // height 10, adds the height reason.
        QTest::newRow("reasons in one order") << "0:0 65000:100 50:50" << 10.0 << 0.0 << "3"
                                              << "2 end; 3 rise(2) fall(2) height decimal";
    }
    void flagged_rows() {
        QFETCH(QString, rows);
        QFETCH(double, height);
        QFETCH(double, capacity);
        QFETCH(QString, decimal_rows);
        QFETCH(QString, flagged);
        TableCheckInput input;
        input.rows = rows_of(rows);
        // A 0 in the data leaves tank_height and capacity at their defaults, which the cases treat
        // as no limits at all.
        if (height > 0)
            input.tank_height = height;
        if (capacity > 0)
            input.capacity = capacity;
        input.decimal_rows = numbers_of(decimal_rows);
        QCOMPARE(summary(check_table(input)), flagged);
    }

    void import_marks_decimal_separators_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("marked");

        QTest::newRow("plain") << QByteArray("00000;00000\r\n00100;00250\r\n") << "0:0 100:250"
                               << "";
        // "12,5" is read as the digits 125, and row 1 is marked.
        QTest::newRow("comma in level") << QByteArray("12,5;7\n") << "125:7"
                                        << "1";
        QTest::newRow("point in volume") << QByteArray("1;2\n3;0.75\n") << "1:2 3:75"
                                         << "2";
        // A point used to group thousands is marked just like a decimal one.
        QTest::newRow("thousands point") << QByteArray("1.500;2\n") << "1500:2"
                                         << "1";
        // Only a separator between two digits of the level or the volume counts.
        QTest::newRow("trailing point") << QByteArray("15.;7\n") << "15:7"
                                        << "";
        // The blank stands between 5 and the point, so nothing is marked, yet the digits still
        // join to 155.
        QTest::newRow("point after a blank") << QByteArray("15 .5;7\n") << "155:7"
                                             << "";
        // Only the last two fields become level and volume, so the comma in the dropped first
        // field marks nothing.
        QTest::newRow("dropped first field") << QByteArray("1,5;2;3\n") << "2:3"
                                             << "";
        QTest::newRow("header skipped, rows count from the first row")
            << QByteArray("Livello;Volume\n1,0;2\n3;4\n5;6,5\n") << "10:2 3:4 5:65"
            << "1 3";
        // "1,5;" has no volume and is skipped, so its comma marks nothing and "2;3" becomes row 1.
        QTest::newRow("skipped line keeps no mark") << QByteArray("1,5;\n2;3\n") << "2:3"
                                                    << "";
        QTest::newRow("last line without line end") << QByteArray("1;2\n3;4,5") << "1:2 3:45"
                                                    << "2";
    }
    void import_marks_decimal_separators() {
        QFETCH(QByteArray, file);
        QFETCH(QString, rows);
        QFETCH(QString, marked);
        const MarkedImport result = import_marked_table(file);
        QVERIFY(result.table.ok());
        QCOMPARE(result.table, import_table(file)); // the file's rule stands
        QVERIFY(result.table.rows == rows_of(rows));
        QVERIFY(result.decimal_rows == numbers_of(marked));
    }

    void refused_import_has_no_marks() {
        // Row 1 holds a comma, but the second line's number is refused, and a refused import
        // returns no marks at all.
        const MarkedImport result = import_marked_table("1,5;2\n99999999999;1\n");
        QVERIFY(!result.table.ok());
        QVERIFY(result.decimal_rows.empty());
    }
};

QTEST_APPLESS_MAIN(TestTableCheck)
#include "test_table_check.moc"
