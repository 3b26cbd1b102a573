/*
 * Checks the summary that import_report() makes of a levels-and-volumes file before anything is
 * imported: how many rows the import would take, and for each line the import rules reshaped or
 * dropped, its number with the text before and after. Each data row pairs raw file bytes with the
 * report they must give. The report is also checked against import_table(), so both must agree on
 * the row count. import_question() then turns a report into the question text in either language.
 */
#include "table/import_report.h"
#include "table/table_file.h"

#include <QTest>

// Lets ImportReport serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(ImportReport)

namespace QTest {
// QCOMPARE calls this to print both reports when they differ. qstrdup gives the heap copy that
// QTest releases.
template <> char* toString(const ImportReport& value) {
    QByteArray text = "rows: " + QByteArray::number(value.rows);
    for (const ImportChange& change : value.changes)
        text += " | " + QByteArray::number(change.line) + ": " + change.before.toUtf8() + " -> " +
                change.after.toUtf8();
    return qstrdup(text.constData());
}
} // namespace QTest

namespace {

// Builds an expected report in one expression. The changes are {line, before, after}, with lines
// counted from 1.
ImportReport report(int rows, std::vector<ImportChange> changes = {}) {
    ImportReport result;
    result.rows = rows;
    result.changes = std::move(changes);
    return result;
}

} // namespace

class TestImportReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A line with a plus sign, brackets or blanks around its numbers is taken without a change. A
    // comma, point, inner blank, exponent or minus sign is dropped from the digits and reported,
    // and "2705,5" becomes 27055, not a rounded value. Lines whose digits make no row get an empty
    // "after" and are not counted. A header without digits is skipped silently.
    void report_names_what_the_rules_changed_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<ImportReport>("expected");
        QTest::newRow("clean export")
            << QByteArray("00000;00000\r\n00250;01200\r\n01800;65000\r\n") << report(3);
        QTest::newRow("header without digits") << QByteArray("Livello;Volume\r\n1;2\r\n") << report(1);
        QTest::newRow("brackets around the numbers") << QByteArray("(1);[2]\n") << report(1);
        QTest::newRow("blanks around the numbers") << QByteArray(" 250 ; 1200 \n") << report(1);
        QTest::newRow("plus sign") << QByteArray("+5;10\n") << report(1);
        QTest::newRow("decimal comma in the volume")
            << QByteArray("Livello;Volume\r\n1;2\r\n3;4\r\n5;6\r\n7;8\r\n9;10\r\n00385;2705,5\r\n")
            << report(6, {{7, "2705,5", "27055"}});
        QTest::newRow("decimal point in the level")
            << QByteArray("12.5;100\n") << report(1, {{1, "12.5", "125"}});
        QTest::newRow("thousands blank") << QByteArray("1 000;5\n") << report(1, {{1, "1 000", "1000"}});
        QTest::newRow("exponent") << QByteArray("1e3;5\n") << report(1, {{1, "1e3", "13"}});
        QTest::newRow("minus sign") << QByteArray("-5;10\n") << report(1, {{1, "-5", "5"}});
        // The explicit length 6 keeps the NUL byte in the array. In "before" it shows as a visible
        // sign, as the tab does in the "digits without a row" case.
        QTest::newRow("NUL among the digits") << QByteArray("1\0"
                                                            "2;5\n",
                                                            6)
                                              << report(1, {{1, QString("1") + QChar(0x2400) + "2", "12"}});
        QTest::newRow("both fields changed")
            << QByteArray("1,5;2,5\n") << report(1, {{1, "1,5;2,5", "15;25"}});
        QTest::newRow("third field ignored") << QByteArray("1;2;3\n") << report(1, {{1, "1;2;3", "2;3"}});
        QTest::newRow("empty first field is no third field") << QByteArray(";2;3\n") << report(1);
        QTest::newRow("digits without a row") << QByteArray("15;\n;15\n15\n100\t200\n1;2\n")
                                              << report(1, {{1, "15;", ""},
                                                            {2, ";15", ""},
                                                            {3, "15", ""},
                                                            {4, QString("100") + QChar(0x2409) + "200", ""}});
        QTest::newRow("empty file") << QByteArray() << report(0);
        QTest::newRow("only a header") << QByteArray("Livello;Volume\r\n") << report(0);
        QTest::newRow("CR alone ends a line") << QByteArray("1;2\r3,5;4\r") << report(2, {{2, "3,5", "35"}});
        QTest::newRow("leading zeros dropped in what it becomes")
            << QByteArray("0,75;1\n") << report(1, {{1, "0,75", "75"}});
        // "before" is cut to its first 40 characters plus an ellipsis, while "after" keeps every
        // digit of the line.
        QTest::newRow("long line cut")
            << QByteArray("a1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p6q7r8s9t0u1v2w3;7\n")
            << report(1, {{1, QString("a1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p6q7r8s9t0") + QChar(0x2026),
                           "12345678901234567890123"}});
    }
    void report_names_what_the_rules_changed() {
        QFETCH(QByteArray, file);
        QFETCH(ImportReport, expected);
        const ImportReport found = import_report(file);
        QCOMPARE(found, expected);
        // The question is needed exactly when the import would give no rows or when any line was
        // changed.
        QCOMPARE(found.needs_question(), expected.rows == 0 || !expected.changes.empty());
        // The report counts the rows the import itself gives.
        const TableImport imported = import_table(file);
        // The row count is only compared when the import succeeds, since a failed import has no
        // rows to count.
        if (imported.ok())
            QCOMPARE(int(imported.rows.size()), found.rows);
    }

    // Language 0 gives the Italian wording and 1 the English one.
    void question_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("question");
        QTest::newRow("italian, decimal comma")
            << QByteArray("1;2\n00385;2705,5\n") << 0
            << QStringLiteral(
                   "Righe lette dal file: 2. Le regole di importazione hanno cambiato alcune righe:\n"
                   "riga 2: «2705,5» diventa 27055\n"
                   "Sostituire la tabella con quanto letto? (No: la tabella resta com'è)");
        QTest::newRow("english, decimal comma")
            << QByteArray("1;2\n00385;2705,5\n") << 1
            << QStringLiteral("Rows read from the file: 2. The import rules changed some lines:\n"
                              "line 2: «2705,5» becomes 27055\n"
                              "Replace the table with what was read? (No keeps the table as it is.)");
        QTest::newRow("italian, no rows")
            << QByteArray("100\t200\n") << 0
            << QStringLiteral(
                   "Nel file non c'è nessuna riga livello;volume: importandolo, la tabella resta vuota.\n"
                   "riga 1: «100␉200» ignorata\n"
                   "Sostituire la tabella con quanto letto? (No: la tabella resta com'è)");
        QTest::newRow("english, empty file")
            << QByteArray() << 1
            << QStringLiteral("The file holds no level;volume row: importing it leaves the table empty.\n"
                              "Replace the table with what was read? (No keeps the table as it is.)");
        // Only the first five changes are listed. The other two are summed up in one closing line.
        QTest::newRow("english, more than shown")
            << QByteArray("1,1;1\n2,2;2\n3,3;3\n4,4;4\n5,5;5\n6,6;6\n7,7;7\n") << 1
            << QStringLiteral("Rows read from the file: 7. The import rules changed some lines:\n"
                              "line 1: «1,1» becomes 11\nline 2: «2,2» becomes 22\nline 3: «3,3» becomes 33\n"
                              "line 4: «4,4» becomes 44\nline 5: «5,5» becomes 55\n"
                              "… and 2 more changed lines\n"
                              "Replace the table with what was read? (No keeps the table as it is.)");
        // The "%2" in the file text must come out literally and not be replaced like a
        // placeholder.
        QTest::newRow("a percent sign in the file stays as it is")
            << QByteArray("%2,5;1,5\n") << 1
            << QStringLiteral("Rows read from the file: 1. The import rules changed some lines:\n"
                              "line 1: «%2,5;1,5» becomes 25;15\n"
                              "Replace the table with what was read? (No keeps the table as it is.)");
    }
    void question() {
        QFETCH(QByteArray, file);
        QFETCH(int, language);
        QFETCH(QString, question);
        QCOMPARE(import_question(import_report(file), language), question);
    }
};

// A QCoreApplication is enough here, because nothing in this suite shows a widget.
QTEST_GUILESS_MAIN(TestImportReport)
#include "test_import_report.moc"
