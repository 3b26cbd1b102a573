/*
 * Tests the tools button and its menu, and what the tools do through the window. Each test builds
 * a fresh Tdefs over scripted dialogs, which supply the answers to file dialogs and confirmations
 * and record errors and filters. The helpers read results back through the grid model, the table
 * curve window and the shared table and log state. Rows and columns are given 1-based, as the
 * window numbers them, and converted to the model's 0-based indexes. The tests cover the button's
 * placement, its captions in both languages, the row colouring and curve checks, the traffic log's
 * lifetime, and how failures are worded.
 */
#include "core/tipi.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"
#include "window/device_tools.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/grid_model.h"
#include "window/table_curve.h"
#include "window/tool_texts.h"
#include "window/window_tools.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

// The tools button and its menu: where it sits, what it says in both languages, when it can be used.
class TestWindowTools : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Rebuilt by init for every test and destroyed by cleanup before the dialogs, so the window
    // never outlives the scripted answers.
    std::unique_ptr<Tdefs> m_window;

    Ui::Tdefs& ui() { return *m_window->ui(); }
    WindowTools& tools() { return *m_window->tools(); }

    // Replaces table 1 with the given rows, numbered from 1, and refreshes the grid so the model
    // and curve see them.
    void set_rows(const std::vector<TStrapRow>& rows) {
        clear_table_rows(tank_tables[1]);
        int n = 0;
        for (const TStrapRow& cells : rows)
            tank_tables[1].rows[++n] = cells;
        tank_tables[1].row_count = n;
        m_window->refresh_grid();
    }
    // Row is 1-based. Both cells of a row are expected to share one background; a mismatch aborts
    // the run instead of passing on one cell's colour.
    bool coloured(int row) {
        const StrapGridModel& model = *m_window->grid_model();
        const QVariant level = model.data(model.index(row - 1, 0), Qt::BackgroundRole);
        const QVariant volume = model.data(model.index(row - 1, 1), Qt::BackgroundRole);
        if (level != volume)
            qFatal("the two cells of a row are painted differently");
        return level.value<QColor>() == StrapGridModel::flagged_colour();
    }
    void edit(int row, int column, const QString& text) {
        StrapGridModel& model = *m_window->grid_model();
        // setData must accept the text; a rejected edit fails the test here instead of leaving a
        // stale cell behind.
        QVERIFY(model.setData(model.index(row - 1, column - 1), text, Qt::EditRole));
    }
    QStringList check_lines() {
        QStringList lines;
        const QListWidget* list = tools().table_curve()->checks();
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    // Pixels of the flagged rows' mark colour in the drawn curve.
    int marked_pixels() {
        // The plot is grabbed as an image, and pixels exactly equal to the flagged mark colour are
        // counted; any nonzero count means a flagged row is drawn.
        const QImage image = tools().table_curve()->plot()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == CurvePlot::flagged_mark() ? 1 : 0;
        return count;
    }

    QStringList menu_texts() {
        QStringList texts;
        // Separators have no text and are skipped, so the list matches the captions one to one.
        for (QAction* action : tools().menu()->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    }

private Q_SLOTS:
    void init() {
        // Tank tables and the log flag are shared state that outlives a window; resetting them
        // first keeps one test's rows and log out of the next.
        reset_shared_state();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<Tdefs>();
        m_window->show();
        // Geometry, focus and grabbing a plot all need the window really shown, so each test waits
        // for it to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() {
        m_window.reset();
        m_dialogs.reset();
    }

    // The button takes free space right of the lamp; every control of the top bar keeps its place.
    void button_sits_right_of_the_lamp_in_free_space() {
        // The fixed positions below only hold at this window size.
        QCOMPARE(m_window->size(), QSize(1000, 694));
        QPushButton* button = ui().btn_tools;
        QCOMPARE(button->parentWidget(), ui().Panel4);
        const QRect place = button->geometry();
        // The button must start past the lamp's right edge and fit inside the panel's contents.
        QVERIFY(place.left() > ui().rett1->geometry().right());
        QVERIFY(ui().Panel4->contentsRect().contains(place));
        const struct {
            QWidget* control;
            QRect geometry;
        } top_bar[] = {
            {ui().lb_porta, {8, 6, 96, 34}},     {ui().combo_porta, {108, 6, 64, 34}},
            {ui().rl, {184, 2, 108, 80}},        {ui().Label5, {302, 6, 96, 34}},
            {ui().d9, {402, 6, 150, 34}},        {ui().rett1, {568, 7, 81, 33}},
            {ui().lb_stato, {298, 46, 697, 34}},
        };
        // Each top-bar control keeps its exact place and is clear of the button; a failure names
        // the control that moved or overlaps.
        for (const auto& other : top_bar) {
            QCOMPARE(other.control->geometry(), other.geometry);
            QVERIFY2(!other.control->geometry().intersects(place), qPrintable(other.control->objectName()));
        }
        // Wide enough for the longer caption in the window's font.
        for (int language : {0, 1})
            QVERIFY(button->fontMetrics().horizontalAdvance(tool_text(ToolText::Button, language)) <
                    place.width());
    }

    void captions_in_both_languages() {
        const QStringList italian = {
            "Salva copia della centralina…",    "Confronta con un file…",
            "Ripristina da un file…",           "Registro del traffico…",
            "Curva e controllo della tabella…", "Tabella dalla forma del serbatoio…"};
        const QStringList english = {"Back up the device…",    "Compare with a file…",
                                     "Restore from a file…",   "Traffic log…",
                                     "Table curve and check…", "Table from tank shape…"};
        // One character for the ellipsis, never three dots.
        for (const QString& text : italian + english) {
            // U+2026 is the single ellipsis character.
            QVERIFY(text.endsWith(QChar(0x2026)));
            QVERIFY(!text.contains(QStringLiteral("...")));
        }
        QCOMPARE(ui().btn_tools->text(), QStringLiteral("Strumenti"));
        QCOMPARE(ui().btn_tools->accessibleName(), QStringLiteral("Strumenti"));
        QCOMPARE(menu_texts(), italian);
        // Language 1 is English; switching back to 0 checks that the captions are restored, not
        // just replaced once.
        m_window->click_language(1);
        QCOMPARE(ui().btn_tools->text(), QStringLiteral("Tools"));
        QCOMPARE(ui().btn_tools->accessibleName(), QStringLiteral("Tools"));
        QCOMPARE(menu_texts(), english);
        m_window->click_language(0);
        QCOMPARE(ui().btn_tools->text(), QStringLiteral("Strumenti"));
        QCOMPARE(menu_texts(), italian);
        QVERIFY(tools().log_action()->isCheckable());
        // The button opens the tools menu directly rather than a copy of it.
        QCOMPARE(ui().btn_tools->menu(), tools().menu());
    }

    void disabled_with_the_top_bar() {
        QVERIFY(ui().btn_tools->isEnabled());
        // The tools button follows the same enabling as the panels.
        m_window->set_panels_enabled(false);
        QVERIFY(!ui().btn_tools->isEnabled());
        m_window->set_panels_enabled(true);
        QVERIFY(ui().btn_tools->isEnabled());
    }

    void reached_by_the_keyboard_after_the_channel_chooser() {
        // Keyboard focus only moves inside the active window, so the test makes it active first.
        QApplication::setActiveWindow(m_window.get());
        ui().d9->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([&] { return ui().d9->hasFocus(); }));
        // Tab from the channel field d9 must land on the tools button next in the focus chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QTest::qWaitFor([&] { return ui().btn_tools->hasFocus(); }));
    }

    void grid_colours_flagged_rows_and_follows_edits() {
        // Row 3's level of 50 falls below row 2's 100, and row 4 holds -1, so both are flagged;
        // rows 1 and 2 rise and are not.
        set_rows({{0, 0}, {100, 100}, {50, 200}, {-1, -1}});
        QVERIFY(!coloured(1));
        QVERIFY(!coloured(2));
        QVERIFY(coloured(3));
        QVERIFY(coloured(4));
        // Raising row 3 to 150 puts it above row 2's 100 and clears its mark.
        edit(3, 1, QStringLiteral("150"));
        QVERIFY(!coloured(3));
        // An edit can flag a row other than its own: row 3 now falls below row 2.
        edit(2, 1, QStringLiteral("200"));
        QVERIFY(!coloured(2));
        QVERIFY(coloured(3));
    }

    void table_limits_once_a_configuration_is_read() {
        // With no configuration read yet, a level of 2500 is not flagged.
        set_rows({{0, 0}, {2500, 40000}});
        QVERIFY(!coloured(2));
        ChannelConfig config;
        config.tank_height = 2000;
        config.capacity = 50000;
        m_window->show_channel_config(config);
        // A tank height of 2000 makes row 2's level of 2500 too high, so the row is flagged; at
        // 3000 it fits and the mark goes.
        QVERIFY(coloured(2));
        config.tank_height = 3000;
        m_window->show_channel_config(config);
        QVERIFY(!coloured(2));
    }

    void curve_window_follows_the_grid() {
        set_rows({{0, 0}, {100, 250}, {1500, 12000}});
        // Triggering the entry creates the curve window and shows it over the grid's current rows.
        tools().curve_action()->trigger();
        QVERIFY(tools().table_curve());
        QVERIFY(tools().table_curve()->isVisible());
        QCOMPARE(tools().table_curve()->windowTitle(), QStringLiteral("Curva e controllo della tabella"));
        QCOMPARE(check_lines(), QStringList{"Nessuna anomalia nella tabella"});
        QCOMPARE(tools().table_curve()->plot()->points().size(), size_t(3));
        QCOMPARE(marked_pixels(), 0);

        // Row 3's level drops from 1500 to 90, below row 2's 100, so the check names row 3 and its
        // point is drawn as flagged.
        edit(3, 1, QStringLiteral("90"));
        QCOMPARE(check_lines(), QStringList{"Riga 3: il livello non sale rispetto alla riga 2"});
        QCOMPARE(tools().table_curve()->plot()->points().back(), (CurvePlot::Point{3, 12000, 90, true}));
        QVERIFY(marked_pixels() > 0);

        // An import: a line with a decimal comma is named by its row.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.csv"));
        // A header line and three data rows; "12,5" uses a decimal comma and ends up as row 2.
        QVERIFY(write_file(path, "Livello;Volume\r\n0;0\r\n12,5;100\r\n200;300\r\n"));
        // The import, what its rules changed, and giving up the edit made above.
        m_dialogs->confirms = {true, true, true};
        m_dialogs->open_answers = {path};
        m_window->butt11Click();
        // The header is not counted, so the three data rows make the table.
        QCOMPARE(tank_tables[1].row_count, 3);
        QCOMPARE(check_lines(),
                 QStringList{"Riga 2: nel file il numero aveva un separatore decimale, letto come intero"});
        // The grid flags the row named in the check as well, so the import's change is visible in
        // both places.
        QVERIFY(coloured(2));
        // Fixing the cell clears the mark; the file's value no longer stands there.
        edit(2, 1, QStringLiteral("12"));
        QCOMPARE(check_lines(), QStringList{"Nessuna anomalia nella tabella"});

        // A read that empties the table (a channel change) empties the curve too.
        tank_tables[1].row_count = 0;
        m_window->refresh_grid();
        QCOMPARE(tools().table_curve()->plot()->points().size(), size_t(0));
        QCOMPARE(check_lines(), QStringList{"La tabella è vuota"});

        set_rows({{0, 0}, {0, 0}});
        // The curve window stays open across the switch and retitles itself.
        m_window->click_language(1);
        QCOMPARE(tools().table_curve()->windowTitle(), QStringLiteral("Table curve and check"));
        // The language switch empties the table (it re-reads the channel).
        QCOMPARE(check_lines(), QStringList{"The table is empty"});
        // Row 2 equals row 1, and row 3's level of 65000 gets its own warning; the checks come in
        // row order.
        set_rows({{0, 0}, {0, 0}, {65000, 10}});
        QCOMPARE(check_lines(),
                 (QStringList{"Row 2: repeats row 1",
                              "Row 3: a level of 65000 ends the table when the device sends it back"}));
    }

    void traffic_log_opens_and_closes_with_its_entry() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("traffic.log"));
        QAction* entry = tools().log_action();
        // The save dialog is answered with a path, so turning the log on opens that file.
        m_dialogs->save_answers = {path};
        entry->trigger();
        QVERIFY(entry->isChecked());
        QVERIFY(log_enabled);
        // The dialog offers the log filter first and all files second.
        QCOMPARE(m_dialogs->save_filters.back(), (QStringList{"Registro (*.log)", "All Files (*.*)"}));
        write_log_line("D - $");
        write_log_line("R - OK");
        entry->trigger();
        QVERIFY(!entry->isChecked());
        QVERIFY(!log_enabled);
        // Lines written after the log is turned off must not reach the file.
        write_log_line("D - after");
        // Each line is ended with "\n"; the second line ends the file.
        QCOMPARE(read_file(path), QByteArray("D - $\nR - OK\n"));
        // Turned on again, the file starts afresh.
        m_dialogs->save_answers = {path};
        entry->trigger();
        // A line already ending in "\r" keeps it and still gets "\n" after it; the earlier
        // contents are gone, so the file was truncated.
        write_log_line("D - N\r");
        QCOMPARE(read_file(path), QByteArray("D - N\r\n"));
        entry->trigger();
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void traffic_log_cancelled_stays_off() {
        // No save answer is scripted, so the dialog is cancelled and the entry unchecks itself
        // without an error.
        tools().log_action()->trigger();
        QVERIFY(!tools().log_action()->isChecked());
        QVERIFY(!log_enabled);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void traffic_log_that_cannot_be_opened_turns_off() {
        QTemporaryDir dir;
        m_window->click_language(1);
        // A folder that does not exist makes the open fail after the dialog was answered.
        m_dialogs->save_answers = {dir.filePath(QStringLiteral("no-such-folder/traffic.log"))};
        tools().log_action()->trigger();
        QVERIFY(!tools().log_action()->isChecked());
        QVERIFY(!log_enabled);
        QCOMPARE(m_dialogs->errors.size(), 1);
        QVERIFY2(m_dialogs->errors[0].startsWith(QStringLiteral("The traffic log could not be opened: ")),
                 qPrintable(m_dialogs->errors[0]));
        // In English the error begins with the fixed sentence and ends by saying the log stays
        // off, with the reason in between.
        QVERIFY(m_dialogs->errors[0].endsWith(QStringLiteral("The log stays off.")));
    }

    // A full disk: the write fails, the log goes off without raising into the exchange, the operator is
    // told once, from the event loop.
    void traffic_log_that_cannot_be_written_turns_off() {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        // /dev/full accepts the open and fails every write, so turning the log on succeeds.
        m_dialogs->save_answers = {QStringLiteral("/dev/full")};
        tools().log_action()->trigger();
        QVERIFY(tools().log_action()->isChecked());
        bool raised = false;
        try {
            write_log_line("D - $");
        } catch (const TankdefError&) {
            raised = true;
        }
        // The write failure must not escape write_log_line as a TankdefError, which would break
        // into whatever exchange is writing the log.
        QVERIFY(!raised);
        QVERIFY(!log_enabled);
        QVERIFY(!tools().log_action()->isChecked());
        QVERIFY(m_dialogs->errors.isEmpty()); // not inside the exchange
        // The error is posted to the event loop, so it appears only once control returns there; up
        // to five seconds are allowed.
        QVERIFY(QTest::qWaitFor([&] { return !m_dialogs->errors.isEmpty(); }, 5000));
        QVERIFY2(m_dialogs->errors[0].startsWith(
                     QStringLiteral("Impossibile scrivere il registro del traffico: ")),
                 qPrintable(m_dialogs->errors[0]));
        write_log_line("D - $");
        // The pause lets any second posted error arrive; the log is already off, so none may.
        QTest::qWait(50);
        QCOMPARE(m_dialogs->errors.size(), 1);
    }

    void traffic_log_closed_with_the_window() {
        QTemporaryDir dir;
        m_dialogs->save_answers = {dir.filePath(QStringLiteral("traffic.log"))};
        tools().log_action()->trigger();
        QVERIFY(log_enabled);
        // Destroying the window must close the log and clear the shared flag.
        m_window.reset();
        QVERIFY(!log_enabled);
    }

    // A failed request worded in the window's language from the parts of the failure; what the port said
    // stays in its own words.
    void device_failure_in_the_window_language_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("shown");
        // Channel numbers are shown with their letter: 1 A, 2 B, 3 C, 4 D. Rows with channel 0
        // name no channel.
        QTest::newRow("silent configuration read, Italian")
            << int(DeviceFailure::NoAnswer) << int(DeviceRequest::ReadConfig) << 2 << QString() << 0
            << "Lettura della configurazione del canale 2 (B): nessuna risposta.";
        QTest::newRow("silent configuration read, English")
            << int(DeviceFailure::NoAnswer) << int(DeviceRequest::ReadConfig) << 2 << QString() << 1
            << "Configuration read of channel 2 (B): no answer.";
        // A non-empty detail is added in parentheses in its own words, here the port's message.
        QTest::newRow("device lost in a table write")
            << int(DeviceFailure::DeviceLost) << int(DeviceRequest::WriteTable) << 3 << "Input/output error"
            << 0 << "Scrittura della tabella del canale 3 (C): dispositivo perso (Input/output error).";
        QTest::newRow("unreadable table")
            << int(DeviceFailure::Unreadable) << int(DeviceRequest::ReadTable) << 1 << "'1x' is not a number"
            << 1 << "Table read of channel 1 (A): the reply could not be read ('1x' is not a number).";
        QTest::newRow("no identification")
            << int(DeviceFailure::NotIdentified) << int(DeviceRequest::Identify) << 0 << QString() << 0
            << "Identificazione della centralina: la centralina non si è identificata.";
        QTest::newRow("SMS write refused by the link")
            << int(DeviceFailure::Failed) << int(DeviceRequest::WriteSms) << 0
            << "ie_Open - device already open" << 1
            << "Write of the SMS numbers and station: failed (ie_Open - device already open).";
        QTest::newRow("no configuration")
            << int(DeviceFailure::NoConfig) << int(DeviceRequest::ReadConfig) << 4 << QString() << 0
            << "Lettura della configurazione del canale 4 (D): nessuna configurazione ricevuta.";
        // With no request to word, the error's own text is shown unchanged.
        QTest::newRow("a failure of no request keeps its text")
            << int(DeviceFailure::Other) << int(DeviceRequest::None) << 0 << QString() << 0 << "the text";
    }
    void device_failure_in_the_window_language() {
        QFETCH(int, failure);
        QFETCH(int, request);
        QFETCH(int, channel);
        QFETCH(QString, detail);
        QFETCH(int, language);
        QFETCH(QString, shown);
        // Every error carries the same text; only rows without a request are expected to show it.
        const DeviceError error(QStringLiteral("the text"), DeviceFailure(failure), DeviceRequest(request),
                                channel, detail);
        QCOMPARE(device_failure_text(error, language), shown);
    }

    // A profile that cannot be used is refused in the window's language, with the reason, nothing sent.
    void refused_profile_is_told_in_the_window_language() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("not-a-profile.json"));
        // Valid JSON, but an array instead of an object, so the profile is refused after it has
        // been parsed.
        QVERIFY(write_file(path, "[1, 2]"));
        m_dialogs->open_answers = {path};
        tools().compare_action()->trigger();
        QCOMPARE(m_dialogs->errors.size(), 1);
        QVERIFY2(m_dialogs->errors[0].startsWith(
                     QStringLiteral("Il file non è stato usato e nulla è stato inviato alla centralina. ")),
                 qPrintable(m_dialogs->errors[0]));
        QVERIFY2(m_dialogs->errors[0].contains(QStringLiteral("not a JSON object")),
                 qPrintable(m_dialogs->errors[0]));
        // No confirmation was asked: the refusal comes before any question that could lead to
        // sending.
        QVERIFY(m_dialogs->asked.isEmpty());
    }

    // Every text of the tools exists in both languages, and the list in docs/ holds each of them.
    void every_text_in_both_languages() {
        const QString list =
            QString::fromUtf8(read_file(QStringLiteral(TANKDEF_SOURCE_DIR "/docs/TEXTS.md")));
        QVERIFY(!list.isEmpty());
        for (ToolText text : kAllToolTexts) {
            for (int language : {0, 1}) {
                const QString shown = tool_text(text, language);
                QVERIFY(!shown.isEmpty());
                // Each text must appear as a table cell of its own, bounded by "| " and " |".
                QVERIFY2(list.contains(QStringLiteral("| ") + shown + QStringLiteral(" |")),
                         qPrintable(shown));
            }
            // The two languages must differ for every text except the curve's volume axis.
            QVERIFY(tool_text(text, 0) != tool_text(text, 1) || text == ToolText::CurveVolumeAxis);
        }
    }
};

QTEST_MAIN(TestWindowTools)
#include "test_window_tools.moc"
