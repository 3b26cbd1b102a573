/*
 * Checks the questions the window asks before it loses or overwrites work, and the text it shows
 * when a table write breaks off. prepare() brings the window to a known saved state: a recording
 * link, channel 1's configuration and three rows shown, and the SMS read still outstanding. edit()
 * then makes one kind of change and run() starts one of the five triggers. went_on() reports
 * whether the trigger carried on as it would with no edits. The scripted dialogs answer from
 * queued confirms and file answers and record every question and error, so each test compares the
 * texts asked with literal Italian or English wording, and also checks what the link sent.
 */
#include "core/errors.h"
#include "core/event_hold.h"
#include "core/tipi.h"
#include "table/import_report.h"
#include "tests/support/test_files.h"
#include "tests/support/window_suite.h"
#include "tests/window/table_rows.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/table_write_watch.h"
#include "window/unsaved_work.h"
#include "window/window_tools.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Trigger = UnsavedWork::Trigger;

// What the operator changed before the question.
enum class Edit { None, FieldTyped, ListChosen, SmsTyped, GridCell, Import };

// A header line and two rows, so a successful import of this file leaves row_count at 2, which
// edit() and went_on() both rely on.
const QByteArray kCleanFile = "Livello;Volume\r\n00100;01000\r\n00200;02000\r\n";

// Showing this configuration counts as freshly read from the device, so it leaves the channel
// fields unmarked; tests show it again after a language switch.
ChannelConfig shown_config() {
    ChannelConfig config;
    config.description = QStringLiteral("Gasolio");
    config.address = QStringLiteral("00042");
    config.tank_height = 2000;
    config.capacity = 30000;
    return config;
}

// Answers like the scripted answerer, and meanwhile turns the event loop as a box's own loop does, with
// work posted as a reply arriving would be: whether it ran while the question was open is recorded.
class LoopingDialogs : public ScriptedDialogs {
public:
    bool ran_during_question = false;
    bool ran = false;
    // Posts work the way an arriving reply would, then turns the event loop five times as a modal
    // box would, and records whether that work ran before the scripted answer is given.
    bool confirm(const QString& text) override {
        post_work(QCoreApplication::instance(), [this] { ran = true; });
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        ran_during_question = ran;
        return ScriptedDialogs::confirm(text);
    }
};

} // namespace

// Registering Trigger and Edit as metatypes lets them be used as data-driven test columns and read
// back with QFETCH.
Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Edit)

class TestWindowQuestions : public QObject, WindowSuite {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QAbstractItemModel* grid() { return ui().grid1->model(); }
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // The window owns the unsaved-work tracker; the test reads which parts it holds as unsaved.
    UnsavedWork& unsaved() { return *m_window->unsaved_work(); }

    // A window connected to a two-channel controller (a recording link), channel 1's configuration shown,
    // three table rows, a request outstanding (the SMS read), the port opened once.
    void prepare() {
        // The recording link collects every byte sent into m_sent, so tests can compare exactly
        // what went out.
        attach_recording_link();
        device_connected = 1;
        m_window->open_port(); // no real port: only remembers the port text
        m_window->show_identification(2, false);
        m_window->show_channel_config(shown_config());
        fill_three_rows(*m_window);
        // Leaves a request outstanding so that a port change can be seen dropping it; m_sent and
        // the recorded questions are then cleared, so each test sees only what its own trigger
        // caused.
        m_link->read_sms();
        QVERIFY(m_link->outstanding().has_value());
        m_sent.clear();
        m_dialogs->asked.clear();
        QVERIFY(!unsaved().any());
    }

    // FieldTyped and ListChosen mark the channel fields, SmsTyped the SMS numbers, and GridCell
    // and Import the table.
    void edit(Edit what) {
        switch (what) {
        case Edit::None:
            break;
        case Edit::FieldTyped:
            QTest::keyClicks(ui().d3, QStringLiteral("X"));
            break;
        case Edit::ListChosen:
            ui().d4->setCurrentIndex(3);
            // setCurrentIndex alone does not emit activated, which Qt reserves for the user's
            // choice, so the signal is emitted by hand to act as the operator.
            Q_EMIT ui().d4->activated(3);
            break;
        case Edit::SmsTyped:
            QTest::keyClicks(ui().txt_t1, QStringLiteral("5"));
            break;
        case Edit::GridCell:
            // Grid row 0 column 1 is expected to become tank_tables[1].rows[1].volume, which later
            // checks read back as 1234.
            QVERIFY(grid()->setData(grid()->index(0, 1), QStringLiteral("1234")));
            break;
        case Edit::Import:
            QVERIFY(write_file(path("clean.csv"), kCleanFile));
            m_dialogs->confirms = {true};
            m_dialogs->open_answers = {path("clean.csv")};
            ui().butt11->click();
            QCOMPARE(tank_tables[1].row_count, 2);
            // The import's own confirmation is dropped from the record, so later comparisons see
            // only the questions caused by the trigger.
            m_dialogs->asked.clear();
            break;
        }
    }

    // The operator's change; for an import the file is a clean one and its own confirmation is answered Yes.
    void run(Trigger trigger) {
        switch (trigger) {
        case Trigger::ChannelChange:
            ui().d9->setCurrentIndex(1);
            // As with the list edit, the index is set and then textActivated is emitted by hand,
            // as an operator's choice would emit it.
            Q_EMIT ui().d9->textActivated(ui().d9->itemText(1));
            break;
        case Trigger::LanguageSwitch:
            ui().rl_1->click();
            break;
        case Trigger::PortChange:
            // Typing into the port box is itself the change; no further confirmation is needed to
            // start it.
            QTest::keyClicks(ui().combo_porta->lineEdit(), QStringLiteral("7"));
            break;
        case Trigger::Close:
            m_window->close();
            break;
        case Trigger::Import:
            QVERIFY(write_file(path("other.csv"), kCleanFile));
            // push_front makes the import's own confirmation take a Yes first, leaving the test's
            // configured answer for the unsaved-work question that follows.
            m_dialogs->confirms.push_front(true);
            m_dialogs->open_answers = {path("other.csv")};
            ui().butt11->click();
            break;
        }
    }

    // Whether the change went on as it does without edits.
    bool went_on(Trigger trigger) {
        switch (trigger) {
        case Trigger::ChannelChange:
            return ui().d9->currentIndex() == 1 && m_window->shown_channel() == 2;
        case Trigger::LanguageSwitch:
            return m_window->rl_index() == 1;
        case Trigger::PortChange:
            // A port change is seen through the outstanding SMS read being dropped.
            return !m_link->outstanding().has_value();
        case Trigger::Close:
            return !m_window->isVisible();
        case Trigger::Import:
            return tank_tables[1].row_count == 2;
        }
        // Reached only for a value outside the enum.
        return false;
    }

    // The language switch re-reads the channel; the test's controller never answers it.
    void settle() {
        // Abandons whatever request is outstanding, such as the re-read after a switch, and then
        // polls until the panels are enabled again.
        if (const std::optional<quint64> id = m_link->outstanding())
            m_link->abandon(*id);
        QVERIFY(!m_link->outstanding().has_value());
        // The reply timer gives the panels back, as after any frame.
        QTRY_VERIFY(ui().Panel2->isEnabled());
    }

    // The import question's confirmation comes first for an import.
    QStringList asked_besides_the_import() const {
        QStringList asked = m_dialogs->asked;
        // Removes the import's confirmation by exact text, so for the other triggers the list is
        // left as it was.
        asked.removeAll(QStringLiteral("#Confermi importazione da file csv?#"));
        return asked;
    }

private Q_SLOTS:
    void init() {
        reset_shared_state();
        // Each test gets its own temporary directory for the files it writes; cleanup closes the
        // window first and then removes the directory.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        open_window();
    }
    void cleanup() {
        close_window();
        m_dir.reset();
    }

    // ---- Unsaved work ----

    void edits_are_marked_in_the_title_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing") << Edit::None << 0 << "Definizione dei serbatoi";
        QTest::newRow("field typed") << Edit::FieldTyped << 0
                                     << "Definizione dei serbatoi — non registrati: campi del canale";
        QTest::newRow("list chosen") << Edit::ListChosen << 1
                                     << "Tanks definition — not written: channel fields";
        QTest::newRow("sms typed") << Edit::SmsTyped << 0
                                   << "Definizione dei serbatoi — non registrati: numeri SMS";
        QTest::newRow("grid cell") << Edit::GridCell << 1 << "Tanks definition — not written: table";
        QTest::newRow("import") << Edit::Import << 0 << "Definizione dei serbatoi — non registrati: tabella";
    }
    void edits_are_marked_in_the_title() {
        QFETCH(Edit, edit);
        QFETCH(int, language);
        QFETCH(QString, title);
        prepare();
        // A switch empties the table, so the configuration and rows are shown again to restore the
        // saved state before the edit.
        if (language == 1) {
            ui().rl_1->click();
            m_window->show_channel_config(shown_config());
            fill_three_rows(*m_window);
        }
        this->edit(edit);
        QCOMPARE(m_window->windowTitle(), title);
        // The tools report unsaved work exactly when an edit was made, and an edit on its own asks
        // nothing.
        QCOMPARE(m_window->tools()->unsaved(), edit != Edit::None);
        QCOMPARE(m_dialogs->asked, QStringList());
    }

    // The title lists the parts in a fixed order (fields, SMS, table) whatever order the edits
    // came in; here they are made in the reverse order.
    void title_lists_every_unsaved_part() {
        prepare();
        edit(Edit::GridCell);
        edit(Edit::SmsTyped);
        edit(Edit::FieldTyped);
        QCOMPARE(m_window->windowTitle(),
                 QStringLiteral(
                     "Definizione dei serbatoi — non registrati: campi del canale, numeri SMS, tabella"));
        // A channel read shown makes the fields saved; the rest stays marked.
        m_window->show_channel_config(shown_config());
        QCOMPARE(m_window->windowTitle(),
                 QStringLiteral("Definizione dei serbatoi — non registrati: numeri SMS, tabella"));
    }

    void each_change_asks_first_with_edits_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        // The field edit and the grid edit made in the test leave these two parts unsaved.
        const QString fields_and_table = QStringLiteral("campi del canale, tabella");
        const struct {
            const char* name;
            Trigger trigger;
            QString question;
        } triggers[] = {
            {"channel", Trigger::ChannelChange,
             "Modifiche non ancora registrate sulla centralina: campi del canale, tabella. Cambiando canale "
             "andranno perse. Continuare?"},
            {"language", Trigger::LanguageSwitch,
             unsaved_question(Trigger::LanguageSwitch, fields_and_table, 0)},
            {"port", Trigger::PortChange, unsaved_question(Trigger::PortChange, fields_and_table, 0)},
            {"close", Trigger::Close, unsaved_question(Trigger::Close, fields_and_table, 0)},
            // The import replaces only the table, so only the table is named.
            {"import", Trigger::Import,
             "Modifiche non ancora registrate sulla centralina: tabella. L'importazione sostituisce la "
             "tabella. "
             "Continuare?"},
        };
        // Every trigger is run once answered No and once answered Yes; the channel and import
        // wording is written out in full, while the others are built with unsaved_question.
        for (const auto& row : triggers) {
            QTest::addRow("%s, no", row.name) << row.trigger << false << row.question;
            QTest::addRow("%s, yes", row.name) << row.trigger << true << row.question;
        }
    }
    void each_change_asks_first_with_edits() {
        QFETCH(Trigger, trigger);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        prepare();
        edit(Edit::FieldTyped);
        edit(Edit::GridCell);
        // Saved before the trigger, because a refused port change must leave exactly this text in
        // the box.
        const QString port_text = ui().combo_porta->currentText();
        m_dialogs->confirms = {yes};
        run(trigger);
        QCOMPARE(asked_besides_the_import(), QStringList{question});
        QCOMPARE(went_on(trigger), yes);
        if (yes)
            return;
        // No: every control shows what it showed, nothing was sent, the work is all there, still marked.
        QCOMPARE(ui().d9->currentIndex(), 0);
        QCOMPARE(m_window->rl_index(), 0);
        QVERIFY(ui().rl_0->isChecked());
        QVERIFY(!ui().rl_1->isChecked());
        QCOMPARE(ui().Label5->text(), QStringLiteral("Canale"));
        QCOMPARE(ui().combo_porta->currentText(), port_text);
        QVERIFY(m_link->outstanding().has_value());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_sent, QByteArray());
        QVERIFY(ui().d3->text().endsWith(u'X'));
        QCOMPARE(tank_tables[1].row_count, 3);
        QCOMPARE(tank_tables[1].rows[1].volume, 1234.0);
        QVERIFY(unsaved().fields());
        QVERIFY(unsaved().table());
    }

    void nothing_is_asked_without_edits_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::newRow("channel") << Trigger::ChannelChange;
        QTest::newRow("language") << Trigger::LanguageSwitch;
        QTest::newRow("port") << Trigger::PortChange;
        QTest::newRow("close") << Trigger::Close;
        QTest::newRow("import") << Trigger::Import;
    }
    // With nothing unsaved, no trigger asks anything and each one carries on.
    void nothing_is_asked_without_edits() {
        QFETCH(Trigger, trigger);
        prepare();
        run(trigger);
        QCOMPARE(asked_besides_the_import(), QStringList());
        QVERIFY(went_on(trigger));
    }

    // The import replaces only the table, so unsaved fields and SMS numbers neither prompt a
    // question nor lose their marks.
    void import_asks_only_about_the_table() {
        prepare();
        edit(Edit::FieldTyped);
        edit(Edit::SmsTyped);
        run(Trigger::Import);
        QCOMPARE(asked_besides_the_import(), QStringList());
        QVERIFY(went_on(Trigger::Import));
        QVERIFY(unsaved().fields());
        QVERIFY(unsaved().sms());
    }

    void port_change_asks_once_per_change() {
        prepare();
        edit(Edit::FieldTyped);
        m_dialogs->confirms = {true};
        // "12" is two keystrokes, yet only one question is expected; after the Yes, the work is no
        // longer marked and the SMS read is dropped.
        QTest::keyClicks(ui().combo_porta->lineEdit(), QStringLiteral("12"));
        QCOMPARE(m_dialogs->asked.size(), 1);
        QVERIFY(!unsaved().any());
        QVERIFY(!m_link->outstanding().has_value());
    }

    void english_question_when_english_is_chosen() {
        prepare();
        ui().rl_1->click();
        m_window->show_channel_config(shown_config());
        edit(Edit::SmsTyped);
        // No confirmation is queued here, and the window is expected to stay open after the
        // English question.
        run(Trigger::Close);
        QCOMPARE(
            m_dialogs->asked,
            QStringList{"Changes not yet written to the device: SMS numbers. Closing the window loses them. "
                        "Go on?"});
        QVERIFY(m_window->isVisible());
    }

    void unconfirmed_write_leaves_the_work_unsaved_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("still_unsaved");
        // The "confirmed" answer is the one the write expects; any other answer leaves the part
        // marked.
        QTest::newRow("confirmed") << QByteArray("SCRITTURA NORMALE.\r") << false;
        QTest::newRow("not confirmed") << QByteArray("ERRORE\r") << true;
    }
    void unconfirmed_write_leaves_the_work_unsaved() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, still_unsaved);
        attach_recording_link();
        device_connected = 1;
        m_window->show_identification(2, false);
        m_window->show_channel_config(shown_config());
        fill_three_rows(*m_window);
        edit(Edit::FieldTyped);
        edit(Edit::SmsTyped);
        edit(Edit::GridCell);
        // Each write button is answered first with "OK\r", after which the data goes out, and then
        // with the answer for this row; no request may be left outstanding afterwards.
        for (QPushButton* write : {ui().butt1, ui().btn_tel1, ui().butt10}) {
            write->click();
            QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join(" | ")));
            m_link->port1_oldReceiveCallBack("OK\r"); // the data follows the controller's first answer
            m_link->port1_oldReceiveCallBack(answer);
            QVERIFY(!m_link->outstanding().has_value());
        }
        QCOMPARE(unsaved().fields(), still_unsaved);
        QCOMPARE(unsaved().sms(), still_unsaved);
        QCOMPARE(unsaved().table(), still_unsaved);
    }

    void replies_wait_while_the_question_is_open() {
        // Reopens the window with looping dialogs; the static_cast depends on open_window having
        // installed that type.
        open_window<LoopingDialogs>();
        auto& answers = static_cast<LoopingDialogs&>(*m_dialogs);
        prepare();
        edit(Edit::FieldTyped);
        run(Trigger::ChannelChange);
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY(!answers.ran_during_question);
        // The work posted during the question must not run while the box is open, but it runs once
        // the question has been answered.
        QTRY_VERIFY(answers.ran); // and it runs once the question is answered
    }

    // ---- The empty table's write ----

    void empty_table_write_asks_first_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        // The question names channel 1, the channel whose table is written here.
        const QString italian = QStringLiteral(
            "La tabella è vuota: scaricarla cancella la tabella del canale 1 sulla centralina. Continuare?");
        const QString english = QStringLiteral(
            "The table is empty: writing it erases the table of channel 1 on the device. Go on?");
        QTest::newRow("empty, no") << 0 << 0 << false << italian;
        QTest::newRow("empty, yes") << 0 << 0 << true << italian;
        QTest::newRow("empty, english") << 0 << 1 << false << english;
        QTest::newRow("rows") << 3 << 0 << false << QString();
    }
    // settle() is needed because the language step starts a read that the test controller never
    // answers. row_count is then set to 0 for an empty table or 3 for the rows case.
    void empty_table_write_asks_first() {
        QFETCH(int, rows);
        QFETCH(int, language);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        attach_recording_link();
        device_connected = 1;
        m_window->show_identification(2, false);
        m_window->click_language(language);
        settle();
        fill_three_rows(*m_window);
        tank_tables[1].row_count = rows;
        m_window->refresh_grid();
        m_sent.clear();
        m_dialogs->asked.clear();
        m_dialogs->confirms = {yes};
        ui().butt10->click();
        QCOMPARE(m_dialogs->asked, question.isEmpty() ? QStringList() : QStringList{question});
        // The "$" goes out when nothing is asked or the answer is Yes. After "OK\r" the frame has
        // rows + 2 CRLF lines (for 3 rows, 5 lines: the opening line, the rows and the closing
        // line the test expects).
        const bool sent = question.isEmpty() || yes;
        QCOMPARE(m_sent, sent ? QByteArray("$") : QByteArray());
        if (sent) {
            m_link->port1_oldReceiveCallBack("OK\r");
            QVERIFY(m_sent.startsWith("$CA\r\n"));
            QCOMPARE(m_sent.endsWith("65000\t65000\r\n"), true);
            QCOMPARE(int(m_sent.count("\r\n")), rows + 2);
        }
    }

    // ---- The import's question ----

    void import_tells_what_the_file_rules_did_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("rows");      // the table's rows afterwards
        QTest::addColumn<double>("volume"); // row 1's volume afterwards
        QTest::addColumn<bool>("asked");
        // Expected results: "2705,5" imports as 27055 after Yes; a No keeps the three rows with
        // row 1's volume at 100; a tab-separated line finds no row, and a Yes then leaves 0 rows
        // with row 1's volume reading -1.
        QTest::newRow("decimal comma, yes") << QByteArray("00385;2705,5\r\n") << true << 1 << 27055.0 << true;
        QTest::newRow("decimal comma, no") << QByteArray("00385;2705,5\r\n") << false << 3 << 100.0 << true;
        QTest::newRow("no row found, yes") << QByteArray("100\t200\r\n") << true << 0 << -1.0 << true;
        QTest::newRow("no row found, no") << QByteArray("100\t200\r\n") << false << 3 << 100.0 << true;
        QTest::newRow("third field, no") << QByteArray("1;2;3\r\n") << false << 3 << 100.0 << true;
        QTest::newRow("clean with a header")
            << QByteArray("Livello;Volume\r\n5;6\r\n") << false << 1 << 6.0 << false;
        QTest::newRow("brackets") << QByteArray("(1);[2]\r\n") << false << 1 << 2.0 << false;
    }
    void import_tells_what_the_file_rules_did() {
        QFETCH(QByteArray, file);
        QFETCH(bool, yes);
        QFETCH(int, rows);
        QFETCH(double, volume);
        QFETCH(bool, asked);
        fill_three_rows(*m_window);
        QVERIFY(write_file(path("table.csv"), file));
        // The first answer is for the import's own confirmation and the second for the question
        // about what the file rules did.
        m_dialogs->confirms = {true, yes};
        m_dialogs->open_answers = {path("table.csv")};
        ui().butt11->click();
        QStringList questions{QStringLiteral("#Confermi importazione da file csv?#")};
        if (asked)
            questions << import_question(import_report(file), 0);
        QCOMPARE(m_dialogs->asked, questions);
        QCOMPARE(tank_tables[1].row_count, rows);
        QCOMPARE(grid()->rowCount(), rows);
        QCOMPARE(tank_tables[1].rows[1].volume, volume);
        QVERIFY(m_dialogs->errors.isEmpty());
        // The table counts as unsaved exactly when the import changed the row count from 3; a No
        // keeps 3 rows and leaves nothing unsaved.
        QCOMPARE(m_window->tools()->unsaved(), rows != 3);
    }

    // ---- A table write that broke off ----

    void broken_table_write_says_what_it_means_data() {
        // fail_at counts the characters written before the writer raises; 0 fails on the first
        // character, the "$".
        QTest::addColumn<int>("fail_at"); // characters written before the port fails
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("errors");
        const QString port_text = QStringLiteral("Failed to put entire block");
        QTest::newRow("mid-table, italian")
            << 200 << 0 << QStringList{port_text, table_write_broken_text(1, 100, 0)};
        QTest::newRow("mid-table, english")
            << 200 << 1
            << QStringList{
                   port_text,
                   "The table write to channel 1 broke off: the device's table for that channel may now "
                   "be incomplete. The window still holds the 100 rows; writing them again completes it."};
        // The "$" did not go out: the controller's table is as it was, and only the port's text is told.
        QTest::newRow("before the table frame") << 0 << 0 << QStringList{port_text};
    }
    void broken_table_write_says_what_it_means() {
        QFETCH(int, fail_at);
        QFETCH(int, language);
        QFETCH(QStringList, errors);
        attach_recording_link();
        device_connected = 1;
        m_window->show_identification(2, false);
        m_window->click_language(language);
        settle();
        // One hundred rows (n, 10·n), so a failure at 200 characters falls inside the table frame,
        // after its start has gone out.
        for (int n = 1; n <= 100; ++n)
            tank_tables[1].rows[n] = {double(n), double(n * 10)};
        tank_tables[1].row_count = 100;
        m_window->refresh_grid();
        m_sent.clear();
        // The writer raises once m_sent has reached fail_at characters and otherwise appends each
        // character to m_sent.
        m_link->set_char_writer([this, fail_at](const QByteArray& one) {
            if (m_sent.size() >= fail_at)
                raise_error(QStringLiteral("Failed to put entire block"));
            m_sent += one;
        });
        ui().butt10->click();
        // As the port's data announcement runs it: a raised error is shown in a box.
        if (fail_at > 0)
            run_handler([this] { m_link->port1_oldReceiveCallBack("OK\r"); });
        // Whatever the window posted to itself before this has run once this has.
        bool flushed = false;
        // Posting to the window and waiting until the posted work runs makes sure everything the
        // window posted earlier has run before the errors are compared.
        post_work(m_window.get(), [&flushed] { flushed = true; });
        QTRY_VERIFY(flushed);
        QCOMPARE(m_dialogs->errors, errors);
        // After a broken write, the progress display is expected to be closed.
        QVERIFY(!m_progress->is_shown());
        // The window keeps the rows, ready to be written again.
        QCOMPARE(tank_tables[1].row_count, 100);
        QCOMPARE(grid()->rowCount(), 100);
    }
};

// QTEST_MAIN runs every private slot; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestWindowQuestions)
#include "test_window_questions.moc"
