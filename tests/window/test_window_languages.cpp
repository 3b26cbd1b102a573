// Qt's own texts in the window's language, the forms of one, the tools' windows closing, and where the
// file dialogs open.
#include "core/constants.h"
#include "core/dialogs.h"
#include "core/tipi.h"
#include "core/widgets/com_select_form.h"
#include "core/widgets/qt_dialogs.h"
#include "link/port_catalogue.h"
#include "link/serial_port.h"
#include "tests/support/scripted_dialogs.h"
#include "window/device_tools.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/file_dialogs.h"
#include "window/shape_window.h"
#include "window/table_curve.h"
#include "window/tool_texts.h"
#include "window/translations.h"
#include "window/window_tools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Removes every '&', so "&Yes" compares as "Yes"; a literal "&&" would vanish as well.
QString plain(QString text) {
    return text.remove(u'&');
}

// Runs `look` on the modal dialog that `open` shows, then closes that dialog with Esc.
void inspect_modal(const std::function<void()>& open, const std::function<void(QWidget*)>& look) {
    // open() blocks in the dialog's own event loop, so the inspection must run from timers inside
    // that loop. looked then shows that a modal was really found before open() returned.
    bool looked = false;
    // Declared before it is assigned so the lambda can capture itself by reference and reschedule
    // itself.
    std::function<void()> wait_for_it;
    wait_for_it = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // No modal yet: try again after 10 ms inside the same event loop.
            QTimer::singleShot(10, qApp, wait_for_it);
            return;
        }
        look(modal);
        looked = true;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    };
    // Scheduled before open() so it fires once the dialog's loop starts running.
    QTimer::singleShot(0, qApp, wait_for_it);
    open();
    QVERIFY(looked);
}

// Only buttons placed directly in a QDialogButtonBox are taken, which leaves out other buttons
// inside a dialog. Sorting makes the list independent of the platform's button order, so "No"
// comes before "Sì" or "Yes".
QStringList button_texts(QWidget* modal) {
    QStringList texts;
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
        if (qobject_cast<QDialogButtonBox*>(button->parentWidget()))
            texts << plain(button->text());
    texts.sort();
    return texts;
}

// Builds a Config-kind difference for one channel; writable defaults to true, and only one plan
// entry in the restore tests turns it off.
Difference config_difference(int channel, const QString& field, const QString& device, const QString& file,
                             bool writable = true) {
    Difference d;
    d.item = ProfileItem{ItemKind::Config, channel};
    d.field = field;
    d.device_value = device;
    d.file_value = file;
    d.writable = writable;
    return d;
}

} // namespace

// Registering these types lets QTest::addColumn and QFETCH carry them as table data.
Q_DECLARE_METATYPE(std::vector<Difference>)
Q_DECLARE_METATYPE(RestoreReport)

class TestWindowLanguages : public QObject {
    Q_OBJECT

    std::unique_ptr<Tdefs> m_window;

private Q_SLOTS:
    // Only shared state is reset here; each test creates its own window when it needs one.
    void init() { reset_shared_state(); }
    // The window is destroyed first, then set_dialogs(nullptr) is called.
    void cleanup() {
        m_window.reset();
        set_dialogs(nullptr);
    }

    // The window starts in Italian: Qt's buttons say "Sì"/"No"; switched to English "Yes"/"No", and back.
    void qt_buttons_follow_the_language_switch() {
        // install_qt_dialogs runs before the window is created, so dialogs().confirm shows a real
        // Qt message box the test can inspect.
        install_qt_dialogs();
        m_window = std::make_unique<Tdefs>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Each call shows a fresh confirm box, so every check reads the texts as they are after
        // the latest language switch.
        const auto question_buttons = [] {
            QStringList texts;
            inspect_modal([] { dialogs().confirm(QStringLiteral("?")); },
                          [&](QWidget* modal) { texts = button_texts(modal); });
            return texts;
        };
        QCOMPARE(question_buttons(), (QStringList{"No", "Sì"}));
        m_window->ui()->rl_1->click();
        QCOMPARE(m_window->language(), 1);
        QCOMPARE(question_buttons(), (QStringList{"No", "Yes"}));
        m_window->ui()->rl_0->click();
        QCOMPARE(question_buttons(), (QStringList{"No", "Sì"}));
    }

    // The file dialogs are Qt's own and speak the window's language too.
    void file_dialogs_follow_the_language_switch() {
        install_qt_dialogs();
        m_window = std::make_unique<Tdefs>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const auto dialog_buttons = [] {
            QStringList texts;
            inspect_modal([] { dialogs().open_file(QDir::tempPath(), {QStringLiteral("All Files (*.*)")}); },
                          [&](QWidget* modal) {
                              QVERIFY(qobject_cast<QFileDialog*>(modal));
                              texts = button_texts(modal);
                          });
            return texts;
        };
        QCOMPARE(dialog_buttons(), (QStringList{"Annulla", "Apri"}));
        m_window->ui()->rl_1->click();
        QCOMPARE(dialog_buttons(), (QStringList{"Cancel", "Open"}));
    }

    // The save dialog proposes the name it is given after the folder.
    void save_dialog_proposes_a_name() {
        install_qt_dialogs();
        QTemporaryDir dir;
        QString proposed;
        QString folder;
        inspect_modal([&] { dialogs().save_file(dir.filePath(QStringLiteral("Depot 2026-12-13.json")), {}); },
                      [&](QWidget* modal) {
                          auto* dialog = qobject_cast<QFileDialog*>(modal);
                          QVERIFY(dialog);
                          folder = dialog->directory().absolutePath();
                          const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
                          for (QLineEdit* edit : edits)
                              if (edit->objectName() == QLatin1String("fileNameEdit"))
                                  proposed = edit->text();
                      });
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QCOMPARE(proposed, QStringLiteral("Depot 2026-12-13.json"));
    }

    // Language 0 loads Qt's Italian catalogue, so Qt's "&Yes" translates. Applying it twice must
    // still succeed, and language 1 removes the catalogue so the source text returns.
    void switching_back_to_english_removes_the_catalogue() {
        QVERIFY(apply_qt_language(0));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Sì"));
        QVERIFY(apply_qt_language(0)); // twice is once
        QVERIFY(apply_qt_language(1));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    }

    // The port list's tips in the window's language.
    void port_tips_in_both_languages_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("adapter");
        QTest::newRow("italian") << 0 << QStringLiteral("COM4 \u2014 nessun dispositivo")
                                 << QStringLiteral("COM1 \u2014 /dev/ttyUSB0, adattatore seriale USB "
                                                   "(numero di serie 77)");
        QTest::newRow("english") << 1 << QStringLiteral("COM4 \u2014 no device")
                                 << QStringLiteral(
                                        "COM1 \u2014 /dev/ttyUSB0, USB serial adapter (serial 77)");
    }
    // The same list is asked about an unassigned number and an assigned one, in the given
    // language.
    void port_tips_in_both_languages() {
        QFETCH(int, language);
        QFETCH(QString, missing);
        QFETCH(QString, adapter);
        ComAssignment usb;
        usb.number = 1;
        usb.device = QStringLiteral("/dev/ttyUSB0");
        usb.record.name = QStringLiteral("ttyUSB0");
        usb.record.serial_number = QStringLiteral("77");
        const std::vector<ComAssignment> ports{usb};
        QCOMPARE(port_tip(ports, 4, language), missing);
        QCOMPARE(port_tip(ports, 1, language), adapter);
    }

    // The chooser's entries use the window's language for our own words; "Select Port", "OK" and "Cancel"
    // are the chooser's own and stay.
    void chooser_entries_follow_the_window() {
        ScriptedDialogs answers;
        m_window = std::make_unique<Tdefs>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        qputenv("TANKDEF_COM50", QByteArray()); // COM50: said to exist, naming no device
        ComPort port;
        port.setPortProbe([](int number) { return number == limits::kChooserPorts; });
        QCOMPARE(port.chooserEntries(), QStringList{"COM50 (nessun dispositivo)"});
        m_window->ui()->rl_1->click();
        QCOMPARE(port.chooserEntries(), QStringList{"COM50 (no device)"});
        m_window->ui()->rl_0->click();
        QCOMPARE(port.chooserEntries(), QStringList{"COM50 (nessun dispositivo)"});
        // Qt's Italian texts are loaded now; the chooser's own stay as they are.
        TComSelectForm chooser(port.chooserEntries());
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Select Port"));
        QCOMPARE(chooser.OkBtn->text(), QStringLiteral("OK"));
        QCOMPARE(chooser.AbortBtn->text(), QStringLiteral("Cancel"));
    }

    // Counted texts agree with their count in both languages.
    void forms_of_one_data() {
        QTest::addColumn<int>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("shown");
        const auto add = [](const char* name, ToolText text, int count, int language, const char* shown) {
            QTest::newRow(name) << int(text) << count << language << QString::fromUtf8(shown);
        };
        add("question, one, it", ToolText::RestoreQuestion, 1, 0,
            "Scrivere sulla centralina la voce elencata?");
        add("question, one, en", ToolText::RestoreQuestion, 1, 1, "Write the listed item on the device?");
        add("question, two, it", ToolText::RestoreQuestion, 2, 0,
            "Scrivere sulla centralina le 2 voci elencate?");
        add("question, two, en", ToolText::RestoreQuestion, 2, 1, "Write the 2 listed items on the device?");
        add("done, one, it", ToolText::RestoreDone, 1, 0,
            "Ripristino completato: 1 voce scritta e verificata.");
        add("done, one, en", ToolText::RestoreDone, 1, 1, "Restore complete: 1 item written and verified.");
        add("done, none, it", ToolText::RestoreDone, 0, 0,
            "Ripristino completato: 0 voci scritte e verificate.");
        add("done, many, en", ToolText::RestoreDone, 12, 1,
            "Restore complete: 12 items written and verified.");
        add("rows, one, it", ToolText::ShapeUsed, 1, 0,
            "1 riga messa nella tabella, non ancora scritta sulla centralina.");
        add("rows, one, en", ToolText::ShapeUsed, 1, 1,
            "1 row put into the table, not yet written to the device.");
        add("rows, many, it", ToolText::ShapeUsed, 21, 0,
            "21 righe messe nella tabella, non ancora scritte sulla centralina.");
        // For one differing row the count is written as a word, "una riga" or "one row", rather
        // than as a number.
        add("table rows, one, it", ToolText::TableDiffering, 1, 0, "una riga diversa: %2");
        add("table rows, one, en", ToolText::TableDiffering, 1, 1, "one row differs: %2");
        add("table rows, two, it", ToolText::TableDiffering, 2, 0, "righe diverse: 2 (le prime: %2)");
        // ProgressItem has no singular form, so count 1 reads like any other count.
        add("no form of one", ToolText::ProgressItem, 1, 1, "Item 1 of %2");
        // The progress counts read as a heading and its figures, right for one and for many.
        add("progress rows, one, it", ToolText::ProgressRows, 1, 0, "Righe: 1 di %2");
        add("progress rows, one, en", ToolText::ProgressRows, 1, 1, "Rows: 1 of %2");
        add("progress characters, one, it", ToolText::ProgressBytes, 1, 0, "Caratteri: 1 di %2");
    }
    void forms_of_one() {
        QFETCH(int, text);
        QFETCH(int, count);
        QFETCH(int, language);
        QFETCH(QString, shown);
        QCOMPARE(counted_tool_text(ToolText(text), count, language), shown);
    }

    // ---- The tools' windows ----

    // Every window of the tools closes with its Close button and with Esc, also from the widget inside it
    // that has the focus; in both languages the button says so.
    void tool_windows_close_with_their_button_and_esc_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("how"); // 0 the button, 1 Esc on the window, 2 Esc on a widget inside it
        for (const char* window : {"differences", "curve", "shape"}) {
            QTest::addRow("%s, Close button", window) << QString::fromLatin1(window) << 0;
            QTest::addRow("%s, Esc", window) << QString::fromLatin1(window) << 1;
            QTest::addRow("%s, Esc inside", window) << QString::fromLatin1(window) << 2;
        }
    }
    void tool_windows_close_with_their_button_and_esc() {
        QFETCH(QString, window);
        QFETCH(int, how);
        ScriptedDialogs answers;
        m_window = std::make_unique<Tdefs>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        WindowTools& tools = *m_window->tools();
        DifferenceWindow differences(m_window.get());
        QWidget* shown = nullptr;
        QPushButton* close = nullptr;
        QWidget* inside = nullptr;
        // A QVERIFY failing inside this lambda returns only from the lambda, which is why the
        // pointers are checked again after each call.
        const auto open = [&](int language) {
            if (window == QLatin1String("differences")) {
                // The differences window takes its language as an argument; the other two windows
                // follow the main window's language, set by click_language.
                differences.show_differences(QStringLiteral("t"),
                                             {config_difference(1, "alarm_hh", "1", "2")}, language);
                shown = &differences;
                close = differences.close_button();
                inside = differences.table();
            } else if (window == QLatin1String("curve")) {
                m_window->click_language(language);
                tools.show_table_curve();
                shown = tools.table_curve();
                close = tools.table_curve()->close_button();
                inside = tools.table_curve()->checks();
            } else {
                m_window->click_language(language);
                auto* tool = tools.menu()->findChild<ShapeTool*>();
                QVERIFY(tool);
                tool->show_window();
                shown = tool->shape_window();
                close = tool->shape_window()->close_button();
                inside = tool->shape_window()->findChild<QComboBox*>(QStringLiteral("shape_kind"));
            }
        };
        // English first, then Italian, so the second opening also checks that a window shown once
        // before gets its Close text retranslated.
        for (int language : {1, 0}) {
            open(language);
            QVERIFY(shown && close && inside);
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            QCOMPARE(close->text(), language == 0 ? QStringLiteral("Chiudi") : QStringLiteral("Close"));
            QVERIFY(shown->isVisible());
            if (how == 0)
                close->click();
            else
                QTest::keyClick(how == 1 ? shown : inside, Qt::Key_Escape);
            QVERIFY(!shown->isVisible());
            // Closing a tool window must never close the main window.
            QVERIFY(m_window->isVisible()); // the main window stays
        }
        // Other keys close nothing.
        open(1);
        QTest::keyClick(inside, Qt::Key_Escape, Qt::ShiftModifier);
        QTest::keyClick(shown, Qt::Key_A);
        QVERIFY(shown->isVisible());
    }

    // Item one holds alarm_hh and a height that is not writable; item two holds alarm_l and
    // offset. Writable fields take the file value once their item is read back as written, while
    // height keeps its device value 3000 in every row.
    void values_after_a_restore_data() {
        QTest::addColumn<RestoreReport>("report");
        QTest::addColumn<QStringList>("device_values");
        const ProfileItem one{ItemKind::Config, 1};
        const ProfileItem two{ItemKind::Config, 2};
        const std::vector<Difference> plan = {config_difference(1, "alarm_hh", "100", "200"),
                                              config_difference(1, "height", "3000", "3100", false),
                                              config_difference(2, "alarm_l", "5", "6"),
                                              config_difference(2, "offset", "7", "8")};
        RestoreReport verified;
        verified.differences = plan;
        verified.outcomes = {ItemOutcome{one, true, true, true, {}}, ItemOutcome{two, true, true, true, {}}};
        QTest::newRow("all read back as written") << verified << QStringList{"200", "3000", "6", "8"};

        // Without an outcome for item two, its fields keep the device values 5 and 7.
        RestoreReport stopped = verified;
        stopped.outcomes.pop_back();
        QTest::newRow("second item never written") << stopped << QStringList{"200", "3000", "5", "7"};

        // Item two's outcome carries offset read back as 9, so offset shows 9 while alarm_l still
        // takes its file value 6.
        RestoreReport mismatch = verified;
        mismatch.outcomes[1] =
            ItemOutcome{two, true, true, false, {config_difference(2, "offset", "9", "8")}};
        QTest::newRow("one field read back otherwise") << mismatch << QStringList{"200", "3000", "6", "9"};

        // Item one was written but not read back, so alarm_hh keeps its device value 100.
        RestoreReport unread = verified;
        unread.outcomes[0] = ItemOutcome{one, true, false, false, {}};
        QTest::newRow("written, never read back") << unread << QStringList{"100", "3000", "6", "8"};
    }
    // Collects each returned difference's device value in order, to compare against the row's
    // expected list.
    void values_after_a_restore() {
        QFETCH(RestoreReport, report);
        QFETCH(QStringList, device_values);
        QStringList got;
        for (const Difference& d : values_after_restore(report))
            got << d.device_value;
        QCOMPARE(got, device_values);
    }

    // After a verified restore, the table's device value becomes the file value 41 and no
    // differing rows remain. The window checks then show one differing row in Italian with 41 in
    // place of %2, and the after-restore list in English under the after-restore column header.
    void table_after_a_restore_names_no_differing_rows() {
        Difference table;
        table.item = ProfileItem{ItemKind::Table, 1};
        table.field = QStringLiteral("table");
        table.device_value = QStringLiteral("40");
        table.file_value = QStringLiteral("41");
        table.differing_rows = 2;
        table.first_rows = {6, 41};
        RestoreReport report;
        report.differences = {table};
        report.outcomes = {ItemOutcome{table.item, true, true, true, {}}};
        const std::vector<Difference> after = values_after_restore(report);
        QCOMPARE(after.front().device_value, QStringLiteral("41"));
        QCOMPARE(after.front().differing_rows, 0);
        QWidget parent;
        DifferenceWindow window(&parent);
        Difference one_row = table;
        one_row.differing_rows = 1;
        one_row.first_rows = {41};
        window.show_differences(QStringLiteral("t"), {one_row}, 0);
        QCOMPARE(window.row_texts(0)[0], QStringLiteral("tabella del canale 1 (A): una riga diversa: 41"));
        window.show_differences(QStringLiteral("t"), after, 1, ToolText::ColumnDeviceAfter);
        QCOMPARE(window.row_texts(0),
                 (QStringList{"table of channel 1 (A)", "rows: 41", "rows: 41", "writable"}));
        QCOMPARE(window.table()->horizontalHeaderItem(1)->text(),
                 QStringLiteral("On the device after the restore"));
    }

    // ---- Where the file dialogs open ----

    void dialog_folder_when_the_program_folder_is_read_only() {
        QTemporaryDir program;
        QTemporaryDir start;
        QVERIFY(program.isValid() && start.isValid());
        QCOMPARE(table_dialog_folder(program.path(), start.path()), program.path());
        QFile folder(program.path());
        const QFileDevice::Permissions before = folder.permissions();
        QVERIFY(folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
        QVERIFY(!folder_open_to_writing(program.path()));
        QCOMPARE(table_dialog_folder(program.path(), start.path()), start.path());
        QVERIFY(folder.setPermissions(before));
        QCOMPARE(table_dialog_folder(program.path(), start.path()), program.path());
        // A folder that is not there is no place to write either.
        QCOMPARE(table_dialog_folder(program.filePath(QStringLiteral("gone")), start.path()), start.path());
    }

    // The window's table dialogs and the tools' dialogs open where the rule says, and the tools remember.
    void window_dialogs_open_where_the_rule_says() {
        ScriptedDialogs answers;
        m_window = std::make_unique<Tdefs>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        answers.confirms = {true, true};
        m_window->ui()->butt11->click();
        m_window->ui()->butt12->click();
        QCOMPARE(answers.open_folders, QStringList{table_dialog_folder()});
        QCOMPARE(answers.save_folders, QStringList{table_dialog_folder()});
        {
            QTemporaryDir elsewhere;
            // Remembering a file's path makes its folder the tools' folder for as long as that
            // folder exists.
            remember_tools_folder(elsewhere.filePath(QStringLiteral("site.json")));
            QCOMPARE(tools_dialog_folder(), elsewhere.path());
        }
        // Removed since: the table dialogs' folder again.
        QCOMPARE(tools_dialog_folder(), table_dialog_folder());
    }

    // Forbidden and control characters become '_'. Blanks and dots are trimmed from both ends. An
    // empty or dots-only station falls back to "tankdef", non-ASCII letters stay, and the given
    // day follows after a space, then .json.
    void file_names_data() {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Deposito Nord"
                               << "Deposito Nord 2026-12-13.json";
        QTest::newRow("slash and colon") << "Depot 3/A: west"
                                         << "Depot 3_A_ west 2026-12-13.json";
        QTest::newRow("every forbidden character") << "a\\b*c?d\"e<f>g|h"
                                                   << "a_b_c_d_e_f_g_h 2026-12-13.json";
        QTest::newRow("control character") << QStringLiteral("x\ty") << "x_y 2026-12-13.json";
        QTest::newRow("blanks and dots at the ends") << " .site. "
                                                     << "site 2026-12-13.json";
        QTest::newRow("no station") << ""
                                    << "tankdef 2026-12-13.json";
        QTest::newRow("only dots") << "..."
                                   << "tankdef 2026-12-13.json";
        QTest::newRow("accents stay") << "Città"
                                      << "Città 2026-12-13.json";
    }
    void file_names() {
        QFETCH(QString, station);
        QFETCH(QString, name);
        QCOMPARE(proposed_profile_name(station, QDate(2026, 12, 13)), name);
    }

    // .json is added only when the last path part has no suffix. Another suffix stays, a dot in a
    // folder name does not count, and an empty path from a cancelled dialog stays empty.
    void profile_extension_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "/tmp/site"
                                      << "/tmp/site.json";
        QTest::newRow("json") << "/tmp/site.json"
                              << "/tmp/site.json";
        QTest::newRow("another extension") << "/tmp/site.bak"
                                           << "/tmp/site.bak";
        QTest::newRow("dot in the folder only") << "/tmp/a.b/site"
                                                << "/tmp/a.b/site.json";
        QTest::newRow("cancelled") << ""
                                   << "";
    }
    void profile_extension() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QCOMPARE(with_profile_extension(typed), saved);
    }
};

// QTEST_MAIN creates the QApplication that the windows and modal dialogs need and runs the slots.
QTEST_MAIN(TestWindowLanguages)
#include "test_window_languages.moc"
