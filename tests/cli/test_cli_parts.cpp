// The command line's pure parts: texts made visible, the strict table file, table mismatches, help pages.

#include "cli/cli_help.h"
#include "cli/cli_table_file.h"
#include "cli/cli_text.h"

#include <QTest>

using Rows = std::vector<TStrapRow>;
// Lets QTest data columns and QFETCH carry a whole vector of table rows. Without this declaration,
// addColumn<Rows> would not compile.
Q_DECLARE_METATYPE(Rows)

class TestCliParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each _data slot builds a table of named rows. QtTest then runs the slot of the same name
    // once per row, and QFETCH pulls that row's columns.
    void visible_text_data();
    void visible_text();
    void visible_bytes_shows_high_bytes();
    void visible_lines_keeps_line_breaks();
    void strict_table_accepts_data();
    void strict_table_accepts();
    void strict_table_refuses_data();
    void strict_table_refuses();
    void strict_table_takes_2000_rows_and_refuses_2001();
    void compare_tables_data();
    void compare_tables();
    void mismatch_rows_name_both_sides();
    void command_help_data();
    void command_help();
    void unknown_command_has_no_help();
};

// The rows set the rules. Printable text stays as it is, accents and characters outside the basic
// plane included. C0 controls, DEL and C1 codes become two hex digits in angle brackets. CR, LF
// and TAB get names. Format, separator, surrogate and tag characters become <U+hex>.
void TestCliParts::visible_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "DEPOSITO ROSSI"
                           << "DEPOSITO ROSSI";
    QTest::newRow("accented") << QString::fromUtf8("Località è") << QString::fromUtf8("Località è");
    // Only the control character itself is replaced. 0x1B becomes <1B>, and the bracket, digit and
    // letters after it stay as they are: "A<1B>[2JB".
    QTest::newRow("escape sequence") << "A\x1b[2JB"
                                     << "A<1B>[2JB";
    QTest::newRow("line ends and tab") << "a\r\nb\tc"
                                       << "a<CR><LF>b<TAB>c";
    // The NUL is built as a QChar because a NUL inside a char literal would end the converted
    // string at that point.
    QTest::newRow("NUL") << QString(QChar(0)) + "x"
                         << "<00>x";
    QTest::newRow("DEL") << "a\x7f"
                         << "a<7F>";
    // 0x9B is one UTF-16 unit, not a byte. It is still shown with two digits, unlike the <U+...>
    // form used for the higher code points below.
    QTest::newRow("C1 CSI") << QString(QChar(0x9B)) + "31m"
                            << "<9B>31m";
    QTest::newRow("bidi override") << QString(QChar(0x202E)) + "gpj.exe"
                                   << "<U+202E>gpj.exe";
    QTest::newRow("line separator") << "a" + QString(QChar(0x2028)) + "b"
                                    << "a<U+2028>b";
    // A high surrogate with no low unit after it is not valid text, so the test expects its code
    // to be shown.
    QTest::newRow("lone surrogate") << "a" + QString(QChar(0xD800)) << "a<U+D800>";
    // The emoji is a valid surrogate pair and passes unchanged, unlike the lone surrogate above.
    // So the check works on whole code points, not on single UTF-16 units.
    QTest::newRow("emoji stays") << QString::fromUtf8("ok \xF0\x9F\x98\x80")
                                 << QString::fromUtf8("ok \xF0\x9F\x98\x80");
    // fromUcs4 builds the supplementary character from one code point. The expected escape has
    // five hex digits, so its width follows the value rather than being fixed at four.
    QTest::newRow("tag character") << "a" + QString::fromUcs4(U"\U000E0041") << "a<U+E0041>";
}

// The :: prefix is needed because this slot, also named visible_text, hides the free function
// inside the class scope.
void TestCliParts::visible_text() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::visible_text(text), shown);
}

void TestCliParts::visible_bytes_shows_high_bytes() {
    // The explicit length of 5 keeps the trailing NUL inside the array. A byte of 0x80 or more,
    // like 0xE9, is escaped just like a control byte.
    QCOMPARE(visible_bytes(QByteArray("1\xe9;2\x00", 5)), QStringLiteral("1<E9>;2<00>"));
}

void TestCliParts::visible_lines_keeps_line_breaks() {
    // Unlike visible_text, the LF here stays a real line break. ESC, the 0x07 byte and the
    // trailing CR are still escaped.
    QCOMPARE(visible_lines(QStringLiteral("first \x1b]0;x\x07\nsecond\r")),
             QStringLiteral("first <1B>]0;x<07>\nsecond<CR>"));
}

// Accepted forms are: zero-padded or plain integers, CR LF or LF line ends, a missing final line
// end, a leading BOM with a header, blank lines, and blanks or tabs around each number.
void TestCliParts::strict_table_accepts_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Rows>("rows");
    // Each pair is {level, volume}. All accepted files here decode to these three rows.
    const Rows three{{0, 0}, {250, 1200}, {1800, 65000}};
    QTest::newRow("exported, CR LF") << QByteArray("00000;00000\r\n00250;01200\r\n01800;65000\r\n") << three;
    QTest::newRow("LF, no last line end") << QByteArray("0;0\n250;1200\n1800;65000") << three;
    QTest::newRow("BOM and header") << QByteArray(
                                           "\xEF\xBB\xBFLivello;Volume\r\n0;0\r\n250;1200\r\n1800;65000\r\n")
                                    << three;
    QTest::newRow("blank lines") << QByteArray("\r\n0;0\n  \n250;1200\n\t\n1800;65000\n\n") << three;
    QTest::newRow("blanks around numbers") << QByteArray(" 0 ; 0\n250;\t1200\n1800 ;65000 \n") << three;
    // The header holds two ';' and so would fail as a third field if it were read as data. The
    // test expects a line without any digit to be passed over as a header.
    QTest::newRow("header without digits anywhere")
        << QByteArray("level;volume (mm; l)\n0;0\n") << Rows{{0, 0}};
    // An empty file and a header-only file are both accepted with zero rows. At this layer, having
    // no rows is not an error.
    QTest::newRow("empty file") << QByteArray() << Rows{};
    QTest::newRow("only a header") << QByteArray("Livello;Volume\r\n") << Rows{};
    // 65000 is an allowed volume, so the upper limit is inclusive.
    QTest::newRow("volume of 65000") << QByteArray("64999;65000\n") << Rows{{64999, 65000}};
}

// For an accepted file the error line must stay 0, so 0 means "no error".
void TestCliParts::strict_table_accepts() {
    QFETCH(QByteArray, file);
    QFETCH(Rows, rows);
    const StrictTable table = read_strict_table(file);
    QVERIFY2(table.ok(), qPrintable(table.error));
    QCOMPARE(table.rows, rows);
    QCOMPARE(table.error_line, 0);
}

// Each row gives the 1-based line the error must name and a phrase its reason must contain.
void TestCliParts::strict_table_refuses_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("negative") << QByteArray("0;0\n-5;10\n") << 2 << "a sign";
    QTest::newRow("plus sign") << QByteArray("+5;10\n") << 1 << "a sign";
    QTest::newRow("decimal point") << QByteArray("1.5;10\n") << 1 << "a decimal point or comma";
    QTest::newRow("decimal comma") << QByteArray("00385;2705,5\n") << 1 << "a decimal point or comma";
    QTest::newRow("exponent") << QByteArray("1e3;10\n") << 1 << "an exponent";
    // The literal is split so that "\0" followed by "0" is not read as one octal escape. The
    // length of 7 keeps the bytes after the NUL.
    QTest::newRow("NUL among digits") << QByteArray("1\0"
                                                    "0;10\n",
                                                    7)
                                      << 1 << "a NUL";
    // The stray character is quoted in the message, and a high byte appears in its visible <B0>
    // form.
    QTest::newRow("stray letter") << QByteArray("10;1O0\n") << 1 << "a stray character \"O\"";
    QTest::newRow("stray high byte") << QByteArray("10;1\xb0\n") << 1 << "a stray character \"<B0>\"";
    // A blank inside a number is refused, while blanks around a number pass (see the blanks row
    // above).
    QTest::newRow("blank among digits") << QByteArray("1 0;10\n") << 1 << "a stray character \" \"";
    QTest::newRow("third field") << QByteArray("1;2;3\n") << 1 << "a third field";
    QTest::newRow("missing volume") << QByteArray("15;\n") << 1 << "a missing value";
    QTest::newRow("missing level") << QByteArray(";15\n") << 1 << "a missing value";
    // Any line without ';' gets the same reason, whichever other separator it uses.
    QTest::newRow("comma separated") << QByteArray("100,200\n") << 1 << "no \";\"";
    QTest::newRow("TAB separated") << QByteArray("100\t200\n") << 1 << "no \";\"";
    QTest::newRow("blank separated") << QByteArray("100 200\n") << 1 << "no \";\"";
    QTest::newRow("level above 65000") << QByteArray("65001;10\n") << 1 << "a level above 65000";
    QTest::newRow("volume above 65000") << QByteArray("10;70000\n") << 1 << "a volume above 65000";
    // A number too big for any integer type still gets the range reason, not a parse failure.
    QTest::newRow("huge number") << QByteArray("10;99999999999999999999\n") << 1 << "a volume above 65000";
    // A level of 65000 followed by more rows is refused on its own line, 2, not on the row after
    // it.
    QTest::newRow("level of 65000 mid-table")
        << QByteArray("0;0\n65000;10\n70;20\n") << 2 << "the end of the table";
    // A CR not followed by LF inside a line is refused, though CR LF line ends pass.
    QTest::newRow("CR inside a line") << QByteArray("10;20\r30;40\n") << 1 << "a carriage return";
    // The literal is split because E and F are hex digits and would otherwise extend the \x7f
    // escape. The length of 10 keeps the NUL bytes.
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10)
                            << 1 << "a control character";
    QTest::newRow("fault after good lines")
        << QByteArray("Livello;Volume\n0;0\n10;20\n\n30;4.5\n") << 5 << "a decimal point";
}

// The message must open with 'line N "'. No rows come back even when earlier lines were good, so
// one fault rejects the whole file.
void TestCliParts::strict_table_refuses() {
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, reason);
    const StrictTable table = read_strict_table(file);
    QVERIFY(!table.ok());
    QCOMPARE(table.error_line, line);
    QVERIFY2(table.error.startsWith(QStringLiteral("line %1 \"").arg(line)), qPrintable(table.error));
    QVERIFY2(table.error.contains(reason), qPrintable(table.error));
    QVERIFY(table.rows.empty());
}

void TestCliParts::strict_table_takes_2000_rows_and_refuses_2001() {
    QByteArray file;
    for (int row = 0; row < 2000; ++row)
        file += QByteArray::number(row) + ';' + QByteArray::number(row * 2) + "\r\n";
    const StrictTable full = read_strict_table(file);
    QVERIFY2(full.ok(), qPrintable(full.error));
    QCOMPARE(int(full.rows.size()), 2000);
    const StrictTable over = read_strict_table(file + "Totale\r\n2000;4000\r\n");
    QVERIFY(!over.ok());
    QCOMPARE(over.error_line, 2002);
    QVERIFY2(over.error.contains(QStringLiteral("more than the 2000 rows")), qPrintable(over.error));
}

// first_rows holds 1-based numbers of the differing rows, at most five, while differing_rows
// counts all of them.
void TestCliParts::compare_tables_data() {
    QTest::addColumn<Rows>("controller");
    QTest::addColumn<Rows>("file");
    QTest::addColumn<int>("differing");
    QTest::addColumn<std::vector<int>>("first");
    const Rows three{{0, 0}, {10, 20}, {30, 40}};
    QTest::newRow("same") << three << three << 0 << std::vector<int>{};
    QTest::newRow("one volume") << three << Rows{{0, 0}, {10, 21}, {30, 40}} << 1 << std::vector<int>{2};
    // Rows present in only one table count as differing. The controller lacks rows 2 and 3, so 2
    // rows differ.
    QTest::newRow("controller shorter") << Rows{{0, 0}} << three << 2 << std::vector<int>{2, 3};
    QTest::newRow("file shorter") << three << Rows{} << 3 << std::vector<int>{1, 2, 3};
    // Levels 1..8 against 0..7 make all 8 rows differ, but only rows 1 to 5 are named.
    Rows shifted;
    for (int r = 1; r <= 8; ++r)
        shifted.push_back({double(r), 0});
    Rows base;
    for (int r = 0; r < 8; ++r)
        base.push_back({double(r), 0});
    QTest::newRow("only five named") << base << shifted << 8 << std::vector<int>{1, 2, 3, 4, 5};
}

void TestCliParts::compare_tables() {
    QFETCH(Rows, controller);
    QFETCH(Rows, file);
    QFETCH(int, differing);
    QFETCH(std::vector<int>, first);
    const TableMismatch mismatch = ::compare_tables(controller, file);
    QCOMPARE(mismatch.differing_rows, differing);
    QCOMPARE(mismatch.first_rows, first);
}

void TestCliParts::mismatch_rows_name_both_sides() {
    // Row numbers are 1-based into both tables: row 2 is index 1. Row 4 exists only on the
    // controller, so the file side reads "no row". Levels and volumes print without decimals.
    QCOMPARE(mismatch_rows_text({2, 4}, Rows{{0, 0}, {10, 20}, {30, 40}, {50, 60}}, Rows{{0, 0}, {10, 27}}),
             QStringLiteral("row 2: controller 10;20, file 10;27; row 4: controller 50;60, file no row"));
}

// Each command's page must hold its own options and exit texts and must leave out the options of
// other commands.
void TestCliParts::command_help_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("has");
    QTest::addColumn<QStringList>("lacks");
    QTest::newRow("backup") << "backup"
                            << QStringList{"Usage: tankdef-cli backup -o FILE",
                                           "-o, --output <file>",
                                           "--channels",
                                           "--no-tables",
                                           "--port",
                                           "Exit status:",
                                           "  0  saved"}
                            << QStringList{"--dry-run", "--lenient", "--only"};
    QTest::newRow("restore") << "restore"
                             << QStringList{"Usage: tankdef-cli restore FILE", "Arguments:", "--dry-run",
                                            "--no-verify", "  1  "}
                             << QStringList{"--no-tables", "--allow-empty"};
    QTest::newRow("table") << "table"
                           << QStringList{"tankdef-cli table write CHANNEL FILE", "--lenient",
                                          "--allow-empty", "CHANNEL  one channel number"}
                           << QStringList{"--dry-run"};
    QTest::newRow("show") << "show" << QStringList{"Usage: tankdef-cli show FILE", "--json", "  2  "}
                          << QStringList{"--port", "--log"};
}

void TestCliParts::command_help() {
    QFETCH(QString, command);
    QFETCH(QStringList, has);
    QFETCH(QStringList, lacks);
    // One shared option list is passed for every command, so command_help itself must choose which
    // options apply. The descriptions are placeholders; only names and usage lines are checked.
    const QList<QCommandLineOption> options{
        QCommandLineOption({"o", "output"}, "The file to write.", "file"),
        QCommandLineOption("channels", "Only these channels.", "list"),
        QCommandLineOption("no-tables", "Leave the tables out."),
        QCommandLineOption("only", "Only these parts.", "parts"),
        QCommandLineOption("dry-run", "Print the plan."),
        QCommandLineOption("no-verify", "Do not read back."),
        QCommandLineOption("lenient", "Window rules."),
        QCommandLineOption("allow-empty", "No rows."),
        QCommandLineOption("port", "The port.", "port"),
        QCommandLineOption("log", "The log.", "file"),
        QCommandLineOption("json", "JSON."),
    };
    // The :: prefix is needed because the slot named command_help hides the free function.
    const QString help = ::command_help(command, options);
    for (const QString& text : has)
        QVERIFY2(help.contains(text), qPrintable(text + " not in:\n" + help));
    for (const QString& text : lacks)
        QVERIFY2(!help.contains(text), qPrintable(text + " in:\n" + help));
}

void TestCliParts::unknown_command_has_no_help() {
    // An unknown command gets an empty page. "diff" must still be listed among the help commands,
    // though it has no data row here.
    QVERIFY(::command_help(QStringLiteral("erase"), {}).isEmpty());
    QVERIFY(help_commands().contains(QStringLiteral("diff")));
}

QTEST_GUILESS_MAIN(TestCliParts)
#include "test_cli_parts.moc"
