/*
 * Drives the main window through its own methods and through the generated form, then checks what
 * each control shows. It covers the busy lamp and panel enabling, the console's byte decoding, the
 * SMS fields, the channel chooser filled by identification, the channel configuration form and the
 * strapping-table grid. Before each test slot, init() resets the shared state and opens a new
 * window, and cleanup() closes it, so no test sees another's window or table. Tests that change
 * the strapping table write into tank_tables[1] and then call refresh_grid, since the grid takes
 * its row count only on refresh. The decimal-comma test attaches a recording link and feeds
 * controller replies by hand, so it can see both the frame sent and the fields shown back.
 */
#include "core/tipi.h"
#include "tests/support/test_files.h"
#include "tests/support/window_suite.h"
#include "window/choice_lists.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/grid_model.h"

#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>

namespace {

// Builds one channel configuration with a distinct value in each field, so a test can tell which
// control shows which field. The description keeps its trailing blanks and the low-low alarm and
// offset are negative. Relay i gets position i % 11, so the sixteen relays run 0..10 and then
// 0..4, and together they reach every position of the 11-entry relay list.
ChannelConfig sample_config() {
    ChannelConfig config;
    config.description = QStringLiteral("Gasolio  ");
    config.address = QStringLiteral("00042");
    config.product = 8;
    config.unit = 1;
    config.alarm_hh = 1900;
    config.alarm_h = 1800;
    config.alarm_l = 300;
    config.alarm_ll = -20;
    config.water_zero = 15;
    config.water_alarm = 40;
    config.offset = -3;
    config.hidden_d13 = 7;
    config.hidden_d23 = 8;
    config.hidden_d24 = 9;
    // A value above 32767, which d7 must still show as 65516.
    config.tank_height = 65516;
    config.capacity = 30000;
    for (int i = 0; i < 16; ++i)
        config.relays[i] = i % 11;
    return config;
}

} // namespace

// WindowSuite supplies the window (m_window), its form (ui()), the recorded error dialogs
// (m_dialogs) and the recording link. Each private slot runs as a QTest case, and each name_data
// slot feeds rows to the slot of the same name.
class TestWindowView : public QObject, WindowSuite {
    Q_OBJECT

    QAbstractItemModel* grid() { return ui().grid1->model(); }

    // Writes the rows into tank_tables[1] from index 1 upward and leaves index 0 as it was.
    // row_count ends as the number of rows given, so {{1,2},{3,4}} sets rows[1]={1,2},
    // rows[2]={3,4} and row_count=2. The refresh is needed because the grid picks up the new count
    // only when refreshed.
    void fill_table(std::initializer_list<TStrapRow> rows) {
        int n = 0;
        for (const TStrapRow& cells : rows)
            tank_tables[1].rows[++n] = cells;
        tank_tables[1].row_count = n;
        m_window->refresh_grid();
    }

private Q_SLOTS:
    // Resets the shared state before the window opens, so the window is built on empty state.
    void init() {
        reset_shared_state();
        open_window();
    }
    void cleanup() { close_window(); }

    // The language is the index of the clicked radio button, and a new window starts at 0.
    void language_is_the_radio_index() {
        QCOMPARE(m_window->language(), 0);
        m_window->click_language(1);
        QCOMPARE(m_window->language(), 1);
    }

    // Busy paints the lamp red, both as the colour reported and in rett1's Window palette role;
    // ensurePolished makes that palette current before it is read. Disabling the panels turns off
    // Panel4, Panel2 and grid1, but p_dett and butt1 (whose click sends the configuration) stay
    // usable.
    void lamp_and_panels() {
        m_window->set_lamp_busy(true);
        QCOMPARE(m_window->lamp_colour(), QColor(255, 0, 0));
        ui().rett1->ensurePolished();
        QCOMPARE(ui().rett1->palette().color(QPalette::Window), QColor(255, 0, 0));
        m_window->set_lamp_busy(false);
        QCOMPARE(m_window->lamp_colour(), QColor(0, 255, 0));
        m_window->set_panels_enabled(false);
        QVERIFY(!ui().Panel4->isEnabled());
        QVERIFY(!ui().Panel2->isEnabled());
        QVERIFY(!ui().grid1->isEnabled());
        QVERIFY(ui().p_dett->isEnabled());
        QVERIFY(ui().butt1->isEnabled());
        m_window->set_panels_enabled(true);
        QVERIFY(ui().Panel4->isEnabled());
        QVERIFY(ui().butt11->isEnabled());
    }

    // Bytes above 0x7F are read as Windows-1252, so 0x80 and 0x96 must come out as the euro sign
    // and the dash compared below, not as Latin-1 control characters.
    void console_lines_are_appended_as_windows_1252() {
        m_window->console_append("$");
        m_window->console_append("NA");
        m_window->console_append("perch\xe8 \x80 \x96");
        QCOMPARE(ui().Memo1->toPlainText(), QStringLiteral("$\nNA\nperch\u00e8 € –"));
        // Each append makes exactly one block, with no empty block after the last line.
        QCOMPARE(ui().Memo1->document()->blockCount(), 3);
    }

    // Every one of 5000 appends is kept, and the last block holds the last number.
    void console_takes_many_lines() {
        for (int n = 0; n < 5000; ++n)
            m_window->console_append(QByteArray::number(n));
        QCOMPARE(ui().Memo1->document()->blockCount(), 5000);
        QCOMPARE(ui().Memo1->document()->lastBlock().text(), QStringLiteral("4999"));
    }

    // Fields are numbered 1 to 4. Setting field 5 is ignored, and reading field 0 or 5 gives an
    // empty string without touching any other field.
    void sms_fields() {
        for (int field = 1; field <= 4; ++field)
            m_window->set_sms_text(field, QStringLiteral("text %1").arg(field));
        QCOMPARE(ui().txt_t1->text(), QStringLiteral("text 1"));
        QCOMPARE(ui().txt_t4->text(), QStringLiteral("text 4"));
        QCOMPARE(m_window->sms_text(3), QStringLiteral("text 3"));
        m_window->set_sms_text(5, QStringLiteral("nowhere"));
        QCOMPARE(m_window->sms_text(0), QString());
        QCOMPARE(m_window->sms_text(5), QString());
    }

    // Each row gives the channel count reported by identification, whether the controller has
    // sixteen relays, and the entries the chooser d9 must list, numbered from 1. A count of zero
    // or below gives an empty list.
    void identification_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("sixteen");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("two channels, 16 relays") << 2 << true << QStringList({"1 - A", "2 - B"});
        QTest::newRow("one channel, 4 relays") << 1 << false << QStringList({"1 - A"});
        QTest::newRow("no channel") << 0 << false << QStringList();
        QTest::newRow("negative count") << -3 << true << QStringList();
    }
    // Before identification the window is put in the opposite of its expected end state: chooser
    // disabled, lamp hidden and busy, panels off. An SMS field and a one-row table are also
    // filled, so every change and every value left alone can be seen.
    void identification() {
        QFETCH(int, channels);
        QFETCH(bool, sixteen);
        QFETCH(QStringList, entries);
        ui().d9->setEnabled(false);
        ui().rett1->hide();
        m_window->set_panels_enabled(false);
        m_window->set_lamp_busy(true);
        ui().txt_t1->setText(QStringLiteral("kept"));
        fill_table({{1, 2}});

        m_window->show_identification(channels, sixteen);

        QStringList shown;
        for (int i = 0; i < ui().d9->count(); ++i)
            shown << ui().d9->itemText(i);
        QCOMPARE(shown, entries);
        // With entries, the first one is chosen. With none, the index is -1 and the text is empty,
        // which matches entries.value(0) on an empty list.
        QCOMPARE(ui().d9->currentIndex(), entries.isEmpty() ? -1 : 0);
        QCOMPARE(ui().d9->currentText(), entries.value(0));
        QVERIFY(ui().d9->isEnabled());
        QVERIFY(!ui().rett1->isHidden());
        QCOMPARE(m_window->lamp_colour(), QColor(0, 255, 0));
        QVERIFY(ui().Panel4->isEnabled());
        QVERIFY(ui().Panel2->isEnabled());
        // Relays 1 to 4 always show. Relays 5 to 16, including the chooser d40, show only for a
        // sixteen-relay controller.
        for (int relay = 1; relay <= 4; ++relay) {
            QVERIFY(!m_window->relay_chooser(relay)->isHidden());
            QVERIFY(!m_window->relay_label(relay)->isHidden());
        }
        for (int relay = 5; relay <= 16; ++relay) {
            QCOMPARE(m_window->relay_chooser(relay)->isHidden(), !sixteen);
            QCOMPARE(m_window->relay_label(relay)->isHidden(), !sixteen);
        }
        QCOMPARE(ui().d40->isHidden(), !sixteen);
        // Refilling the chooser is the program's change: the channel-change step does not run by itself.
        QCOMPARE(ui().txt_t1->text(), QStringLiteral("kept"));
        QCOMPARE(tank_tables[1].row_count, 1);
    }

    // The four-relay layout hides rows 5 to 16, and a later sixteen-relay identification must show
    // them again; d29 and l40 are two of the controls hidden by the first call.
    void relay_rows_shown_again_after_a_four_relay_controller() {
        m_window->show_identification(1, false);
        m_window->show_identification(2, true);
        QVERIFY(!ui().d29->isHidden());
        QVERIFY(!ui().l40->isHidden());
    }

    // A channel change clears the four SMS fields and sets row_count to 0, and the grid follows at
    // once. The rows stay in memory, so rows[1] still holds {1,2}.
    void channel_change_empties_sms_and_table() {
        for (int field = 1; field <= 4; ++field)
            m_window->set_sms_text(field, QStringLiteral("x"));
        fill_table({{1, 2}, {3, 4}});
        QCOMPARE(grid()->rowCount(), 2);
        m_window->channel_change();
        for (int field = 1; field <= 4; ++field)
            QCOMPARE(m_window->sms_text(field), QString());
        QCOMPARE(tank_tables[1].row_count, 0);
        QCOMPARE(grid()->rowCount(), 0);
        QCOMPARE(tank_tables[1].rows[1], TStrapRow({1, 2}));
    }

    // Typed text that matches no entry leaves d9's index at -1, and that change of index alone
    // runs the channel change, which clears SMS field 1 and the table.
    void typing_into_the_channel_chooser_is_a_channel_change() {
        m_window->show_identification(2, false);
        ui().txt_t1->setText(QStringLiteral("x"));
        fill_table({{1, 2}});
        QTest::keyClicks(ui().d9, QStringLiteral("9"));
        QCOMPARE(ui().d9->currentIndex(), -1);
        QCOMPARE(ui().txt_t1->text(), QString());
        QCOMPARE(tank_tables[1].row_count, 0);
    }

    // An entry is chosen only when the typed text matches it whole. Typing 'decalitri' picks index
    // 1; one backspace leaves 'decalitr', which matches nothing, so the index drops to -1. The
    // typed text stays and no entry is added, so count stays 2.
    void typing_an_entry_chooses_it() {
        ui().combo_u->lineEdit()->clear();
        QTest::keyClicks(ui().combo_u, QStringLiteral("decalitri"));
        QCOMPARE(ui().combo_u->currentIndex(), 1);
        QTest::keyClick(ui().combo_u, Qt::Key_Backspace);
        QCOMPARE(ui().combo_u->currentIndex(), -1);
        QCOMPARE(ui().combo_u->currentText(), QStringLiteral("decalitr"));
        QCOMPARE(ui().combo_u->count(), 2);
    }

    // Each field lands in its own control. Product and unit become list positions in d4 and
    // combo_u, the numbers become their decimal text, the description keeps its blanks, and relay
    // r is set to position (r-1) % 11.
    void channel_config_fills_every_control() {
        m_window->show_channel_config(sample_config());
        QCOMPARE(ui().d3->text(), QStringLiteral("Gasolio  "));
        QCOMPARE(ui().d2->text(), QStringLiteral("00042"));
        QCOMPARE(ui().d4->currentIndex(), 8);
        QCOMPARE(ui().combo_u->currentIndex(), 1);
        QCOMPARE(ui().combo_u->currentText(), QStringLiteral("decalitri"));
        QCOMPARE(ui().d16->text(), QStringLiteral("1900"));
        QCOMPARE(ui().d17->text(), QStringLiteral("1800"));
        QCOMPARE(ui().d18->text(), QStringLiteral("300"));
        QCOMPARE(ui().d19->text(), QStringLiteral("-20"));
        QCOMPARE(ui().d7_1->text(), QStringLiteral("15"));
        QCOMPARE(ui().d20->text(), QStringLiteral("40"));
        QCOMPARE(ui().d12->text(), QStringLiteral("-3"));
        QCOMPARE(ui().d13->text(), QStringLiteral("7"));
        QCOMPARE(ui().d23->text(), QStringLiteral("8"));
        QCOMPARE(ui().d24->text(), QStringLiteral("9"));
        QCOMPARE(ui().d7->text(), QStringLiteral("65516"));
        QCOMPARE(ui().d5->text(), QStringLiteral("30000"));
        for (int relay = 1; relay <= 16; ++relay)
            QCOMPARE(m_window->relay_chooser(relay)->currentIndex(), (relay - 1) % 11);
        // Checks one relay chooser by its text as well as by position, so the content of the relay
        // list is tested too.
        QCOMPARE(ui().d35->currentText(), QStringLiteral("Acqua"));
    }

    // Each row gives the product, unit and relay positions to try; the lists have 25, 2 and 11
    // entries, so the first row is one past each end. The last row uses values that would land
    // inside a list if cut to 32 bits, since 0x100000000 would become 0 and 0x100000001 would
    // become 1.
    void positions_outside_a_list_choose_nothing_data() {
        QTest::addColumn<qint64>("product");
        QTest::addColumn<qint64>("unit");
        QTest::addColumn<qint64>("relay");
        QTest::newRow("one past each list") << qint64(25) << qint64(2) << qint64(11);
        QTest::newRow("far past") << qint64(99) << qint64(99) << qint64(99);
        QTest::newRow("negative") << qint64(-1) << qint64(-1) << qint64(-1);
        QTest::newRow("past 32 bits") << qint64(1) << qint64(0x100000000LL) << qint64(0x100000001LL);
    }
    // The sample is shown first, so every chooser starts on a valid entry. An out-of-range
    // position must then clear the choice to -1 rather than keep the old one, and the lists must
    // keep their size. d26, which is not among the changed relays, keeps its position 1.
    void positions_outside_a_list_choose_nothing() {
        QFETCH(qint64, product);
        QFETCH(qint64, unit);
        QFETCH(qint64, relay);
        m_window->show_channel_config(sample_config());
        ChannelConfig config = sample_config();
        config.product = product;
        config.unit = unit;
        config.relays[0] = relay;
        config.relays[15] = relay;
        m_window->show_channel_config(config);
        // A position inside the list is expected as is, anything else as -1: expected(8, 25) is 8
        // and expected(25, 25) is -1.
        const auto expected = [](qint64 position, int count) {
            return position >= 0 && position < count ? int(position) : -1;
        };
        QCOMPARE(ui().d4->currentIndex(), expected(product, 25));
        QCOMPARE(ui().combo_u->currentIndex(), expected(unit, 2));
        QCOMPARE(ui().d25->currentIndex(), expected(relay, 11));
        QCOMPARE(ui().d40->currentIndex(), expected(relay, 11));
        if (ui().d25->currentIndex() < 0)
            QCOMPARE(ui().d25->currentText(), QString());
        QCOMPARE(ui().d26->currentIndex(), 1);
        QCOMPARE(ui().d4->count(), 25);
        QCOMPARE(ui().d25->count(), 11);
    }

    // Filling the controls from the program must not start the channel-change step, which would
    // clear SMS field 1.
    void channel_config_does_not_run_the_channel_change() {
        ui().txt_t1->setText(QStringLiteral("kept"));
        m_window->show_channel_config(sample_config());
        QCOMPARE(ui().txt_t1->text(), QStringLiteral("kept"));
    }

    // config_form reads the controls back. channel is d9's 0-based position, and numbers holds the
    // raw texts of the eight number fields in order, so '12,5' is passed on unparsed. A relay
    // position past the list (11) reads as -1, and sixteen_relays follows the last identification,
    // not the configuration.
    void config_form_gathers_what_the_window_shows() {
        m_window->show_identification(2, false);
        ChannelConfig config = sample_config();
        config.relays[2] = 11;
        m_window->show_channel_config(config);
        // Chooses the second of the two listed channels.
        set_position(ui().d9, 1);
        ui().d16->setText(QStringLiteral("12,5"));
        const ConfigForm form = m_window->config_form();
        QCOMPARE(form.channel, 1);
        QCOMPARE(form.description, QStringLiteral("Gasolio  "));
        QCOMPARE(form.address, QStringLiteral("00042"));
        QCOMPARE(form.product, 8);
        QCOMPARE(form.unit, 1);
        QCOMPARE(form.numbers, (std::array<QString, 8>{"12,5", "1800", "300", "-20", "15", "40", "-3", "7"}));
        QCOMPARE(form.relays[0], 0);
        QCOMPARE(form.relays[2], -1);
        QCOMPARE(form.relays[15], 15 % 11);
        QVERIFY(!form.sixteen_relays);
        m_window->show_identification(1, true);
        QVERIFY(m_window->config_form().sixteen_relays);
        // The one-channel identification refills d9 and chooses its first entry, so the channel
        // goes back to 0.
        QCOMPARE(m_window->config_form().channel, 0);
    }

    // One row per way of typing a decimal into d16 under the Italian locale.
    void configuration_follows_the_operators_decimal_comma_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("field"); // d16's field of the "W" frame; empty: refused
        QTest::addColumn<QString>("error");
        QTest::newRow("comma decimal sent whole") << "12,5" << QByteArray("00012") << "";
        QTest::newRow("point decimal refused")
            << "12.5" << QByteArray() << "'12.5' is not a valid floating point value.";
    }
    // Under an Italian default locale, a comma decimal is accepted and sent as its whole part
    // padded to five digits, so '12,5' gives 00012. A point decimal raises the error shown and
    // sends nothing. The scope guard puts back the earlier default locale even when a QCOMPARE
    // returns early.
    void configuration_follows_the_operators_decimal_comma() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, field);
        QFETCH(QString, error);
        // Captures the current default locale before it is replaced.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        attach_recording_link();
        m_window->show_identification(1, false);
        m_window->show_channel_config(sample_config());
        ui().d16->setText(typed);
        ui().butt1->click();
        if (!error.isEmpty()) {
            QCOMPARE(m_dialogs->errors, QStringList(error));
            QCOMPARE(m_sent, QByteArray());
            return;
        }
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join(" | ")));
        m_link->port1_oldReceiveCallBack("OK\r"); // the payload follows the controller's first answer
        // The frame is split on '$': index 0 holds what comes before the first '$', index 1 the
        // command, and index 5 d16's value.
        const QList<QByteArray> fields = m_sent.split('$');
        QCOMPARE(fields.value(1), QByteArray("WA"));
        QCOMPARE(fields.value(5), field);

        // A reply field written with the operator's comma shows its whole part.
        m_link->port1_oldReceiveCallBack("SCRITTURA NORMALE.\r"); // the write's own answer
        m_sent.clear();
        m_link->read_channel(1);
        // raised_text runs the reply and returns the text of any error it raised. Empty means the
        // reply with 12,5 in d16's field was read with no error, and d16 then shows only its whole
        // part.
        QCOMPARE(raised_text([this] {
                     m_link->port1_oldReceiveCallBack(
                         "OK\rX$A$Serbatoio 1     $080000$00123$12,5$01700$00300$00150$00000$00050$65516$"
                         "00000$00002$00003$00000$00010$00000$00000$03000$50000\r");
                 }),
                 QString());
        QCOMPARE(ui().d16->text(), QStringLiteral("12"));
        QCOMPARE(ui().d17->text(), QStringLiteral("1700"));
    }

    // A lost port paints lb_porta red on white and reports only through the label, with no error
    // dialog.
    void port_lost_paints_the_port_label() {
        m_window->port_lost(QStringLiteral("device removed"));
        ui().lb_porta->ensurePolished();
        QCOMPARE(ui().lb_porta->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(ui().lb_porta->palette().color(QPalette::Window), QColor(255, 255, 255));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // Cells show numbers cut toward zero, not rounded: 12.9 gives 12 and -3.7 gives -3. -1 is
    // shown as is, and the two ends of the int range come out whole.
    void grid_cells_show_whole_numbers_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("level_text");
        QTest::addColumn<QString>("volume_text");
        QTest::newRow("whole") << 250.0 << 1200.0 << "250"
                               << "1200";
        QTest::newRow("fractions truncated") << 12.9 << -3.7 << "12"
                                             << "-3";
        QTest::newRow("empty row") << -1.0 << -1.0 << "-1"
                                   << "-1";
        QTest::newRow("largest") << 2147483647.0 << -2147483648.0 << "2147483647"
                                 << "-2147483648";
    }
    // Row 1 of the table is a zero row, so the tested values sit in table rows[2] and show in grid
    // row 1. This checks that grid row r reads table row r+1, with right-aligned text.
    void grid_cells_show_whole_numbers() {
        QFETCH(double, level);
        QFETCH(double, volume);
        QFETCH(QString, level_text);
        QFETCH(QString, volume_text);
        fill_table({{0, 0}, {level, volume}});
        QCOMPARE(grid()->data(grid()->index(1, 0)).toString(), level_text);
        QCOMPARE(grid()->data(grid()->index(1, 1)).toString(), volume_text);
        QCOMPARE(grid()->data(grid()->index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignRight,
                 Qt::AlignRight);
        QCOMPARE(grid1CellLoaded(tank_tables[1], 3, 2), QString());
    }

    // Only plain integers within the 32-bit int range are stored, and a leading sign is allowed.
    // Letters, empty text, a decimal, a leading blank or 2147483648 are refused with the error
    // shown, and the cell keeps its old value.
    void grid_edit_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("error");
        QTest::newRow("negative level") << 0 << "-5" << -5.0 << "";
        QTest::newRow("plus sign volume") << 1 << "+70" << 70.0 << "";
        QTest::newRow("largest") << 1 << "2147483647" << 2147483647.0 << "";
        QTest::newRow("letters kept old value")
            << 0 << "abc" << 250.0 << "'abc' is not a valid integer value";
        QTest::newRow("empty kept old value") << 1 << "" << 1200.0 << "'' is not a valid integer value";
        QTest::newRow("decimal kept old value")
            << 0 << "12.5" << 250.0 << "'12.5' is not a valid integer value";
        QTest::newRow("blank padded kept old value")
            << 1 << " 7" << 1200.0 << "' 7' is not a valid integer value";
        QTest::newRow("past 32 bits kept old value")
            << 1 << "2147483648" << 1200.0 << "'2147483648' is not a valid integer value";
    }
    // Edits grid row 1, which is table row 2 ({250,1200}). The other cell of that row, the rows on
    // either side and row_count must all stay as they were.
    void grid_edit() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, error);
        fill_table({{0, 0}, {250, 1200}, {1800, 65000}});
        const bool accepted = grid()->setData(grid()->index(1, column), typed);
        QCOMPARE(accepted, error.isEmpty());
        const TStrapRow& cells = tank_tables[1].rows[2];
        QCOMPARE(column == 0 ? cells.level : cells.volume, stored);
        QCOMPARE(column == 0 ? cells.volume : cells.level, column == 0 ? 1200.0 : 250.0);
        QCOMPARE(m_dialogs->errors, error.isEmpty() ? QStringList() : QStringList(error));
        QCOMPARE(tank_tables[1].row_count, 3);
        QCOMPARE(tank_tables[1].rows[1], TStrapRow({0, 0}));
        QCOMPARE(tank_tables[1].rows[3], TStrapRow({1800, 65000}));
    }

    // Changing row_count alone does not change the grid; only refresh_grid reads it. The refresh
    // also sets the two columns to widths 108 and 105.
    void grid_shows_row_count_rows_only_on_refresh() {
        fill_table({{1, 1}, {2, 2}, {3, 3}});
        QCOMPARE(grid()->rowCount(), 3);
        tank_tables[1].row_count = 1;
        QCOMPARE(grid()->rowCount(), 3);
        m_window->refresh_grid();
        QCOMPARE(grid()->rowCount(), 1);
        QCOMPARE(grid()->columnCount(), 2);
        QCOMPARE(ui().grid1->columnWidth(0), 108);
        QCOMPARE(ui().grid1->columnWidth(1), 105);
    }

    // The count shown is clamped to 0..2000. A count of 5000 shows 2000 rows, whose last one
    // (index 1999, table row 2000) reads 0, and a count of -4 shows none.
    void grid_never_shows_more_than_the_table() {
        tank_tables[1].row_count = 5000;
        m_window->refresh_grid();
        QCOMPARE(grid()->rowCount(), 2000);
        QCOMPARE(grid()->data(grid()->index(1999, 1)).toString(), QStringLiteral("0"));
        tank_tables[1].row_count = -4;
        m_window->refresh_grid();
        QCOMPARE(grid()->rowCount(), 0);
    }

    // Goes through the real editor. The delegate opens a QLineEdit showing 10, the text is
    // replaced with -5, and Return commits it.
    void typing_into_the_grid_stores_the_value() {
        fill_table({{10, 20}});
        QTableView* view = ui().grid1;
        view->setCurrentIndex(grid()->index(0, 0));
        view->edit(grid()->index(0, 0));
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("10"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("-5"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the typed text from a queued call once the key is handled.
        QTRY_COMPARE(tank_tables[1].rows[1].level, -5.0);
        QCOMPARE(tank_tables[1].row_count, 1);
        QVERIFY(m_dialogs->errors.isEmpty());
    }
};

// QTEST_MAIN creates the application object that the widget tests need.
QTEST_MAIN(TestWindowView)
#include "test_window_view.moc"
