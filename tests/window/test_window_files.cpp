/*
 * Qt Test cases for the window's table import (butt11) and export (butt12). Each test gets its own
 * temporary folder and a window already showing three rows. It queues answers on m_dialogs, clicks
 * a button, then checks the questions asked, the folders and filters the file dialogs received,
 * the errors shown, the bytes on disk, the shared tank_tables[1] data and the grid's model.
 */
#include "core/tipi.h"
#include "tests/support/test_files.h"
#include "tests/support/window_suite.h"
#include "tests/window/table_rows.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The filter list both the open and the save dialog are expected to receive, compared in this
// exact order.
const QStringList kFilters = {QStringLiteral("Text File (*.txt)"), QStringLiteral("Comma separated (*.csv)"),
                              QStringLiteral("All Files (*.*)")};

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file never
// passes a comparison against empty content, as in the empty-table export.
QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open>");
    return file.readAll();
}

} // namespace

class TestWindowFiles : public QObject, WindowSuite {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // The grid's model is where the tests read row counts and cell texts; it shows what the window
    // displays, not tank_tables directly.
    QAbstractItemModel* grid() { return m_window->ui()->grid1->model(); }
    // Every file a test writes or names lives inside the per-test temporary folder, so no test
    // sees another's files.
    QString path(const QString& name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. Shared state is reset
    // before the window opens, and the three rows are filled last so each test starts from the
    // same table.
    void init() {
        reset_shared_state();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        open_window();
        fill_three_rows(*m_window);
    }
    // The window is closed before the temporary folder and its files are removed.
    void cleanup() {
        close_window();
        m_dir.reset();
    }

    // Language 0 is Italian and 1 is English; the expected questions keep their '#' marks as the
    // dialogs receive them.
    void questions_follow_the_language_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("import_question");
        QTest::addColumn<QString>("export_question");
        QTest::newRow("italian") << 0 << "#Confermi importazione da file csv?#"
                                 << "#Confermi esportazione su file csv?#";
        QTest::newRow("english") << 1 << "#Confirm import from csv file?#"
                                 << "#Confirm export to csv file?#";
    }
    // Only the recorded question texts are compared, import first and export second, in the order
    // of the two clicks.
    void questions_follow_the_language() {
        QFETCH(int, language);
        QFETCH(QString, import_question);
        QFETCH(QString, export_question);
        m_window->click_language(language);
        m_window->ui()->butt11->click();
        m_window->ui()->butt12->click();
        QCOMPARE(m_dialogs->asked, QStringList({import_question, export_question}));
    }

    void no_to_import_changes_and_repaints_nothing() {
        // Changing row_count behind the grid's back means any refresh would drop the grid to one
        // row, so a grid still at three proves nothing was repainted.
        tank_tables[1].row_count = 1; // not yet shown: only a refresh would show it
        m_dialogs->confirms = {false};
        m_dialogs->open_answers = {path("never.txt")};
        m_window->ui()->butt11->click();
        // Answering No must stop before the open dialog is ever shown.
        QVERIFY(m_dialogs->open_folders.isEmpty());
        QCOMPARE(grid()->rowCount(), 3);
        QCOMPARE(tank_tables[1].row_count, 1);
    }

    // With Yes but no file chosen, the grid falls to two rows, so it was reloaded from the table.
    // Row 3 keeps {30, 300}, so the data past row_count was not cleared.
    void cancelled_import_refreshes_the_grid_only() {
        tank_tables[1].row_count = 2;
        m_dialogs->confirms = {true};
        m_window->ui()->butt11->click();
        QCOMPARE(m_dialogs->open_folders, QStringList(QCoreApplication::applicationDirPath()));
        QCOMPARE(m_dialogs->open_filters, QList<QStringList>({kFilters}));
        QCOMPARE(grid()->rowCount(), 2);
        QCOMPARE(tank_tables[1].rows[3], TStrapRow({30, 300}));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // Four queued Yes answers cover four clicks; a second opening of either dialog must again
    // start in the program folder, not where the first one ended.
    void both_dialogs_start_in_the_program_folder_every_time() {
        m_dialogs->confirms = {true, true, true, true};
        m_window->ui()->butt11->click();
        m_window->ui()->butt12->click();
        m_window->ui()->butt11->click();
        m_window->ui()->butt12->click();
        const QString folder = QCoreApplication::applicationDirPath();
        QCOMPARE(m_dialogs->open_folders, QStringList({folder, folder}));
        QCOMPARE(m_dialogs->save_folders, QStringList({folder, folder}));
        QCOMPARE(m_dialogs->save_filters, QList<QStringList>({kFilters, kFilters}));
    }

    // The file mixes a header line, zero-padded pairs, a line with three fields, "15;" with no
    // second value and bracketed numbers. Only four rows are expected: "1;2;3" gives {2, 3} and
    // "(1);[2]" gives {1, 2}.
    void import_reads_rows_and_clears_the_rest() {
        QVERIFY(write_file(path("table.csv"),
                           "Livello;Volume\r\n00000;00000\r\n00250;01200\r\n1;2;3\n15;\n(1);[2]\n"));
        // The third field and the line without a row are told first; Yes applies the file's rules.
        m_dialogs->confirms = {true, true};
        m_dialogs->open_answers = {path("table.csv")};
        m_window->ui()->butt11->click();
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join(" | ")));
        // Two questions: the import confirmation and the single warning that lists both odd lines.
        QCOMPARE(m_dialogs->asked.size(), 2);
        QCOMPARE(tank_tables[1].row_count, 4);
        QCOMPARE(tank_tables[1].rows[1], TStrapRow({0, 0}));
        QCOMPARE(tank_tables[1].rows[2], TStrapRow({250, 1200}));
        QCOMPARE(tank_tables[1].rows[3], TStrapRow({2, 3}));
        QCOMPARE(tank_tables[1].rows[4], TStrapRow({1, 2}));
        // Rows past the file's last row are reset to {-1, -1}, up to and including slot 2000.
        for (int n : {5, 6, 2000})
            QCOMPARE(tank_tables[1].rows[n], TStrapRow({-1, -1}));
        QCOMPARE(grid()->rowCount(), 4);
        // Cell (1, 1) is the second row's volume, shown without the file's leading zeros.
        QCOMPARE(grid()->data(grid()->index(1, 1)).toString(), QStringLiteral("1200"));
    }

    // An empty file is accepted after its warning and sets row_count to 0; it is not treated as an
    // error.
    void import_of_an_empty_file_empties_the_table() {
        QVERIFY(write_file(path("empty.txt"), QByteArray()));
        // No row found is told first; Yes empties the table.
        m_dialogs->confirms = {true, true};
        m_dialogs->open_answers = {path("empty.txt")};
        m_window->ui()->butt11->click();
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(tank_tables[1].row_count, 0);
        QCOMPARE(tank_tables[1].rows[1], TStrapRow({-1, -1}));
        QCOMPARE(grid()->rowCount(), 0);
    }

    void import_refusals_leave_the_table_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QByteArray too_many;
        for (int n = 0; n <= 2000; ++n)
            too_many += "1;1\r\n";
        QTest::newRow("missing file") << "missing.txt" << QByteArray() << "File not found";
        QTest::newRow("missing folder") << "nowhere/table.txt" << QByteArray() << "Path not found";
        QTest::newRow("folder chosen") << "." << QByteArray() << "File access denied";
        QTest::newRow("number past 32 bits")
            << "big.txt" << QByteArray("1;1\r\n2;2\r\n99999999999;3\r\n4;4\r\n")
            << "'99999999999' is not a valid integer value (line 3). The table was not changed.";
        QTest::newRow("more rows than the table")
            << "long.txt" << too_many
            << "The file holds more than 2000 table rows (line 2001). The table was not changed.";
        QByteArray three_thousand;
        for (int n = 1; n <= 3000; ++n)
            three_thousand += QByteArray::number(n) + ";" + QByteArray::number(n * 2) + "\r\n";
        QTest::newRow("three thousand rows")
            << "rows3000.csv" << three_thousand
            << "The file holds more than 2000 table rows (line 2001). The table was not changed.";
    }
    void import_refusals_leave_the_table() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        // Rows with empty content write nothing, so the missing file, the missing folder and the
        // "." folder stay as they are.
        if (!content.isEmpty())
            QVERIFY(write_file(path(name), content));
        m_dialogs->confirms = {true};
        m_dialogs->open_answers = {path(name)};
        m_window->ui()->butt11->click();
        QCOMPARE(m_dialogs->errors, QStringList(error));
        check_three_rows_kept(grid());
    }

    // row_count stays 3 from init, so rows 1 to 3 are written, each field zero-padded to five
    // digits, separated by ';' and ended with CRLF.
    void export_writes_the_rows_in_use() {
        tank_tables[1].rows[1] = {0, 0};
        tank_tables[1].rows[2] = {250, 1200};
        tank_tables[1].rows[3] = {1800, 65000};
        m_dialogs->confirms = {true};
        m_dialogs->save_answers = {path("out")};
        m_window->ui()->butt12->click();
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(read_all(path("out")), QByteArray("00000;00000\r\n00250;01200\r\n01800;65000\r\n"));
        // A name typed without an extension is saved as typed; no ".txt" is added.
        QVERIFY(!QFile::exists(path("out.txt")));
    }

    // -5 is written as "000-5": the sign counts toward the five-character width. 150000 is wider
    // than five and is written in full.
    void export_then_import_gives_the_same_rows() {
        tank_tables[1].rows[2] = {-5, 150000};
        // The export, the import, and Yes to the import's word that the sign was dropped.
        m_dialogs->confirms = {true, true, true};
        m_dialogs->save_answers = {path("round.txt")};
        m_dialogs->open_answers = {path("round.txt")};
        m_window->ui()->butt12->click();
        QCOMPARE(read_all(path("round.txt")), QByteArray("00010;00100\r\n000-5;150000\r\n00030;00300\r\n"));
        m_window->ui()->butt11->click();
        // Three questions: the export, the import, and the import's warning that quotes the signed
        // field.
        QCOMPARE(m_dialogs->asked.size(), 3);
        QVERIFY2(m_dialogs->asked[2].contains(QStringLiteral("riga 2: «000-5» diventa 5")),
                 qPrintable(m_dialogs->asked[2]));
        QCOMPARE(tank_tables[1].row_count, 3);
        QCOMPARE(tank_tables[1].rows[1], TStrapRow({10, 100}));
        // The sign does not survive the file: -5 comes back as 5.
        QCOMPARE(tank_tables[1].rows[2], TStrapRow({5, 150000}));
        QCOMPARE(tank_tables[1].rows[3], TStrapRow({30, 300}));
    }

    // The old file is longer than the new text, so an exact match shows the file was truncated
    // rather than overwritten in place; the single question shows that no replace confirmation was
    // asked.
    void export_replaces_a_file_without_asking() {
        QVERIFY(write_file(path("old.txt"), "old content that is longer than the new one\r\n"));
        tank_tables[1].row_count = 1;
        m_dialogs->confirms = {true};
        m_dialogs->save_answers = {path("old.txt")};
        m_window->ui()->butt12->click();
        QCOMPARE(m_dialogs->asked.size(), 1);
        QCOMPARE(read_all(path("old.txt")), QByteArray("00010;00100\r\n"));
    }

    // With zero rows the target still exists but holds no bytes.
    void export_of_an_empty_table_empties_the_file() {
        QVERIFY(write_file(path("old.txt"), "00001;00002\r\n"));
        tank_tables[1].row_count = 0;
        m_dialogs->confirms = {true};
        m_dialogs->save_answers = {path("old.txt")};
        m_window->ui()->butt12->click();
        QVERIFY(QFile::exists(path("old.txt")));
        QCOMPARE(read_all(path("old.txt")), QByteArray());
    }

    // The first click's No consumes the false answer and never opens the save dialog. Clearing
    // save_answers makes the second, confirmed click meet a cancelled save dialog instead of
    // writing first.txt.
    void no_or_cancel_writes_nothing() {
        m_dialogs->confirms = {false, true};
        m_dialogs->save_answers = {path("first.txt")};
        m_window->ui()->butt12->click();
        QVERIFY(m_dialogs->save_folders.isEmpty());
        m_dialogs->save_answers.clear();
        m_window->ui()->butt12->click();
        QCOMPARE(m_dialogs->save_folders.size(), 1);
        QVERIFY(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // Each target must fail: a folder path that runs through a plain file, a folder that does not
    // exist, and an existing folder named as the file.
    void failed_export_leaves_files_untouched_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder is a plain file") << "old.txt/table.txt"
                                                << "Path not found";
        QTest::newRow("missing folder") << "nowhere/table.txt"
                                        << "Path not found";
        QTest::newRow("target is a folder") << "sub"
                                            << "File access denied";
    }
    // old.txt and sub are made fresh for every row, so the listing check proves the failed save
    // created nothing beside them and nothing inside sub.
    void failed_export_leaves_files_untouched() {
        QFETCH(QString, target);
        QFETCH(QString, error);
        QVERIFY(write_file(path("old.txt"), "00001;00002\r\n"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
        m_dialogs->confirms = {true};
        m_dialogs->save_answers = {path(target)};
        m_window->ui()->butt12->click();
        QCOMPARE(m_dialogs->errors, QStringList(error));
        QCOMPARE(read_all(path("old.txt")), QByteArray("00001;00002\r\n"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList({"old.txt", "sub"}));
        QVERIFY(QDir(path("sub")).isEmpty());
        check_three_rows_kept(grid());
    }
};

// QTEST_MAIN supplies main() and runs every private slot; the .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestWindowFiles)
#include "test_window_files.moc"
