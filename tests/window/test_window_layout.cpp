/*
 * Checks the tank-definition window's fixed layout and its language switch with Qt Test, comparing
 * sizes, fonts, parents, buddies, list entries and captions against literal expectations for
 * Italian (language 0) and English (language 1). Every test gets a fresh window: init() resets the
 * shared state and opens one, and cleanup() destroys it and fails the test if any error text was
 * recorded meanwhile. Because of that, a test that destroys the window must open another before it
 * returns. The helpers entries() and caption_of() turn choosers and named controls into plain
 * strings, so data-driven rows can name controls by object name. Several tests follow what a
 * switch rebuilds: unit and relay choosers lose their selection but keep the shown text, while the
 * product list keeps its index.
 */
#include "core/tipi.h"
#include "tests/support/window_suite.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

// The product list expected in both languages. The language step does not translate it, so the
// same list is compared after every switch; its numbers are compared as text only.
const QStringList kProducts = {"LPG - Propane (0,510  -  0,00290)",
                               "LPG - Butane (0,580  -  0,00200)",
                               "Aviation Gasoline (0,695  -  0,00120)",
                               "Petrol (0,740  -  0,00110)",
                               "Aviation Jet A-1 (0,795  -  0,00094)",
                               "Lighting Kerosene (0,790  -  0,00094)",
                               "Power Kerosene (0,810  -  0,00087)",
                               "Heating Oil (0,820  -  0,00087)",
                               "Automotive Distillate (0,840  -  0,00084)",
                               "Industrial diesel fuel (0,855  -  0,00082)",
                               "Fuel Oil: High Sulphur (0,980  -  0,00070)",
                               "Fuel OilL Low Sulphur (0,900  -  0,00075)",
                               "Bitumen (1,020  -  0,00063)",
                               "Crude Oil (Bass Strait) (0,796  -  0,00087)",
                               "Benzene (0,880  -  0,00120)",
                               "Toluene (0,870  -  0,00110)",
                               "Xylene (0,860  -  0,00100)",
                               "White Spirit (0,780  -  0,00095)",
                               "Mineral Turpentine (0,820  -  0,00087)",
                               "Lube Oils SAE 10 (0,880  -  0,00077)",
                               "Lube Oils SAE 20  (0,890  -  0,00076)",
                               "Lube Oils SAE 30  (0,890  -  0,00076)",
                               "Lube Oils SAE 40  (0,900  -  0,00074)",
                               "Lube Oils SAE 50  (0,900  -  0,00074)",
                               "Water (1  -  0,00031)"};

// Relay entries, position for position, in both languages: 11 entries, so index 10 is
// "Acqua"/"Water" and index 9 is "--", which reads the same in both and is what the focus test
// relies on.
const QStringList kRelaysItalian = {
    "Non Attivato", "Sonda scollegata", "Alto",          "Basso", "Fuori scala", "Sensore",
    "Altissimo",    "Bassissimo",       "Comunicazione", "--",    "Acqua"};
const QStringList kRelaysEnglish = {"Not used",  "probe disconnected", "High", "Low", "Out of range", "Probe",
                                    "Very High", "Very Low",           "Link", "--",  "Water"};
// Unit entries; index 1 ("decalitri") is the one the rebuild test picks before switching.
const QStringList kUnitsItalian = {"litri", "decalitri"};
const QStringList kUnitsEnglish = {"liter", "decaliter"};

// Gathers every item text in list order, so a QCOMPARE against a whole expected list reports any
// missing, extra or reordered entry; a box with no items gives an empty list.
QStringList entries(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// The name "window" is reserved for the title, because the window is not one of its own children.
// Any other name is looked up by object name; qobject_cast of a null pointer gives null, so a
// missing or unlabelled control falls through to a marker string naming it, which makes the
// comparison fail with a readable message instead of crashing.
QString caption_of(Tdefs& window, const QString& name) {
    if (name == QLatin1String("window"))
        return window.windowTitle();
    QObject* control = window.findChild<QObject*>(name);
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    return QStringLiteral("<no control %1>").arg(name);
}

} // namespace

// WindowSuite is inherited privately and supplies the window, the recorded dialogs, ui() and
// open/close helpers; Qt Test runs each private slot between init() and cleanup().
class TestWindowLayout : public QObject, WindowSuite {
    Q_OBJECT

    void check_relay_lists(const QStringList& expected) {
        // Relay choosers are numbered from 1 to 16 and relay_chooser takes that number, not a
        // 0-based index.
        for (int relay = 1; relay <= 16; ++relay)
            QCOMPARE(entries(m_window->relay_chooser(relay)), expected);
    }

private Q_SLOTS:
    void init() {
        // Shared state such as tank_tables is reset before the window opens, so nothing a previous
        // test left behind reaches the new window.
        reset_shared_state();
        open_window();
    }
    void cleanup() {
        // The window is destroyed before the error check, so any error raised while it is being
        // taken apart still fails the test.
        m_window.reset();
        // All recorded error texts are joined with " | " into the failure message, so one failure
        // shows every box that was raised.
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join(" | ")));
        close_window();
    }

    // Expected pixel geometry of the window as shown: 87 + 607 = 694, so Panel4 and p_dett
    // together fill the window's height exactly, and Panel2's right edge at 995 leaves a 5 px
    // margin inside the 1000 px width.
    void shown_window_is_italian_with_its_geometry() {
        QCOMPARE(m_window->rl_index(), 0);
        QCOMPARE(m_window->size(), QSize(1000, 694));
        QCOMPARE(ui().Panel4->geometry(), QRect(0, 0, 1000, 87));
        QCOMPARE(ui().p_dett->geometry(), QRect(0, 87, 1000, 607));
        QCOMPARE(ui().Panel2->size(), QSize(257, 585));
        QCOMPARE(ui().Panel2->geometry().right(), 1000 - 5);
        QCOMPARE(ui().lb_stato->width(), 697);
        QCOMPARE(ui().lb_stato->text(), QStringLiteral("Canale"));
        QVERIFY(ui().lb_stato->alignment() & Qt::AlignHCenter);
        QCOMPARE(ui().rett1->size(), QSize(81, 33));
        QCOMPARE(ui().butt1->size(), QSize(181, 30));
        QCOMPARE(ui().Memo1->size(), QSize(409, 201));
        QCOMPARE(ui().Memo1->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(ui().Memo1->font().pixelSize(), 13);
        QCOMPARE(m_window->font().family(), QStringLiteral("Arial"));
        QCOMPARE(m_window->font().pixelSize(), 12);
        // A sample of ordinary controls from different areas, each expected to carry the window's
        // 12 px Arial rather than the larger top-bar font.
        for (QWidget* control : std::initializer_list<QWidget*>{ui().lb2, ui().d3, ui().d25, ui().Label9,
                                                                ui().txt_t4, ui().rl_1, ui().grid1}) {
            QCOMPARE(control->font().family(), QStringLiteral("Arial"));
            QCOMPARE(control->font().pixelSize(), 12);
        }
        // An editable chooser draws its text through its line edit, so the line edit must carry
        // the 24 px bold font as well as the box.
        for (QComboBox* combo : {ui().combo_porta, ui().d9}) {
            QCOMPARE(combo->lineEdit()->font().pixelSize(), 24);
            QVERIFY(combo->lineEdit()->font().bold());
        }
        QCOMPARE(ui().grid1->geometry().top(), 24);
        QCOMPARE(ui().grid1->height(), 440);
        QCOMPARE(ui().grid1->columnWidth(0), 108);
        QCOMPARE(ui().grid1->columnWidth(1), 105);
        QCOMPARE(ui().rl->title(), QStringLiteral("Language"));
        QCOMPARE(ui().rl_0->text(), QStringLiteral("Italiano"));
        QCOMPARE(ui().rl_1->text(), QStringLiteral("English"));
    }

    // The top bar uses 24 px bold text and navy text colour in its two choosers; d5 and d7 are
    // read-only with a grey base, and three fields stay hidden while still holding "0".
    void top_bar_fonts_and_read_only_fields() {
        for (QWidget* widget : std::initializer_list<QWidget*>{ui().lb_porta, ui().combo_porta, ui().Label5,
                                                               ui().d9, ui().lb_stato}) {
            QCOMPARE(widget->font().pixelSize(), 24);
            QVERIFY(widget->font().bold());
        }
        QCOMPARE(ui().combo_porta->palette().color(QPalette::Text), QColor(0, 0, 128));
        QCOMPARE(ui().d9->palette().color(QPalette::Text), QColor(0, 0, 128));
        QVERIFY(ui().d5->isReadOnly());
        QVERIFY(ui().d7->isReadOnly());
        QCOMPARE(ui().d5->palette().color(QPalette::Base), QColor(227, 227, 230));
        QCOMPARE(ui().d7->palette().color(QPalette::Base), QColor(227, 227, 230));
        for (QLineEdit* hidden : {ui().d13, ui().d23, ui().d24}) {
            QVERIFY(hidden->isHidden());
            QCOMPARE(hidden->text(), QStringLiteral("0"));
        }
    }

    // Nine ports with at most 10 visible rows, so the whole port list drops down without a scroll
    // bar; the check on editability covers every chooser in the window and names any that fail.
    void port_and_channel_lists() {
        QCOMPARE(entries(ui().combo_porta), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        QCOMPARE(ui().combo_porta->maxVisibleItems(), 10);
        QCOMPARE(entries(ui().d9), QStringList({"1", "2"}));
        for (QComboBox* combo : m_window->findChildren<QComboBox*>())
            QVERIFY2(combo->isEditable(), qPrintable(combo->objectName()));
    }

    // Uses a separately built window instead of m_window, to see the timer's state straight after
    // construction, before any show or language step: it must already run, once every 1000 ms.
    void status_timer_runs_from_creation() {
        Tdefs fresh;
        QVERIFY(fresh.tm_stato->isActive());
        QCOMPARE(fresh.tm_stato->interval(), 1000);
    }

    // Each row gives an object name, its Italian caption and its English caption; rows after the
    // inline comment expect the same text in both languages. fromUtf8 is needed because captions
    // such as "Unità di misura" hold accented characters.
    void captions_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("italian");
        QTest::addColumn<QString>("english");
        const char* rows[][3] = {
            {"window", "Definizione dei serbatoi", "Tanks definition"},
            {"Label5", "Canale", "Tank"},
            {"lb2", "Descrizione", "Description"},
            {"Label14", "Indirizzo S.N.", "Address"},
            {"Label4", "Unità di misura", "Unit"},
            {"Label3", "Prodotto", "Product"},
            {"lb4", "Capacità Tot.", "Total Capacity"},
            {"lb12", "Altezza Serbatoio (mm)", "Tank Heigth (mm)"},
            {"lb9", "Offset (mm)", "Offset (mm)"},
            {"Label19", "Zero Acqua", "Zero Water"},
            {"Label8", "Definizione allarmi", "Alarm definition"},
            {"Label9", "Allarme HH", "Alarm HH"},
            {"Label10", "Allarme H", "Alarm H"},
            {"Label11", "AllarmeLL", "Alarm LL"},
            {"Label12", "Allarme L", "Alarm L"},
            {"Label13", "#Allarme Acqua#", "#Alarm Water#"},
            {"Label1", "Collegamento a porta seriale", "Link to serial port"},
            {"Label6", "Numeri di telefono per SMS", "SMS Phone numbers"},
            {"btn_tel1", "INVIA a centralina", "SEND to device"},
            {"btn_tel2", "LEGGI da centralina", "READ from device"},
            {"Label26", "Definizione dei relè", "Relay definition"},
            {"Label2", "Tabella di ragguaglio", "Strapping table"},
            {"butt1", "Registra dati su terminale", "Write data on device"},
            {"butt9", "Leggi tabella da terminale", "Read data from device"},
            {"butt10", "Scarica tabella su terminale", "Write table on device"},
            {"butt11", "Importa tabella", "Import table"},
            {"butt12", "Esporta tabella", "Export table"},
            // Texts the language step leaves alone.
            {"lb_porta", "COM N.", "COM N."},
            {"Label27", "N.1", "N.1"},
            {"Label28", "N.2", "N.2"},
            {"Label30", "N.3", "N.3"},
            {"Label29", "N.4", "N.4"},
            {"l29", "N.5", "N.5"},
            {"l40", "N.16", "N.16"},
            {"Label17", "Station name", "Station name"},
            {"lb_stato", "Canale", "Canale"},
        };
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1])
                                  << QString::fromUtf8(row[2]);
    }
    // Checks the caption in Italian, again after switching to English and again after switching
    // back, so the switch is proven in both directions and rl_index is checked to follow each
    // click.
    void captions() {
        QFETCH(QString, control);
        QFETCH(QString, italian);
        QFETCH(QString, english);
        QCOMPARE(caption_of(*m_window, control), italian);
        m_window->click_language(1);
        QCOMPARE(m_window->rl_index(), 1);
        QCOMPARE(caption_of(*m_window, control), english);
        m_window->click_language(0);
        QCOMPARE(m_window->rl_index(), 0);
        QCOMPARE(caption_of(*m_window, control), italian);
    }

    // Only the level heading is translated; the volume heading is expected to read "Volume (l)" in
    // both languages.
    void grid_headings_follow_the_language() {
        auto heading = [this](int column) {
            return ui().grid1->model()->headerData(column, Qt::Horizontal).toString();
        };
        QCOMPARE(heading(0), QStringLiteral("Livello (mm)"));
        QCOMPARE(heading(1), QStringLiteral("Volume (l)"));
        m_window->click_language(1);
        QCOMPARE(heading(0), QStringLiteral("Level (mm)"));
        QCOMPARE(heading(1), QStringLiteral("Volume (l)"));
    }

    // SMS captions are found through the field they label, since the test looks them up by buddy;
    // the expected text is "N." plus the field name's last character, so txt_t2 gives "N.2".
    void sms_labels_are_fixed() {
        for (const QString& name :
             {QStringLiteral("txt_t1"), QStringLiteral("txt_t2"), QStringLiteral("txt_t3")}) {
            const QLabel* label = nullptr;
            for (QLabel* candidate : m_window->findChildren<QLabel*>())
                if (candidate->buddy() && candidate->buddy()->objectName() == name)
                    label = candidate;
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->text(), QStringLiteral("N.") + name.right(1));
        }
    }

    // The product list must come out identical after each switch, while units and relays follow
    // the language; switching back checks that the Italian lists are rebuilt as well.
    void lists_after_every_language_step() {
        QCOMPARE(entries(ui().d4), kProducts);
        QCOMPARE(entries(ui().combo_u), kUnitsItalian);
        check_relay_lists(kRelaysItalian);
        m_window->click_language(1);
        QCOMPARE(entries(ui().d4), kProducts);
        QCOMPARE(entries(ui().combo_u), kUnitsEnglish);
        check_relay_lists(kRelaysEnglish);
        m_window->click_language(0);
        QCOMPARE(entries(ui().combo_u), kUnitsItalian);
        check_relay_lists(kRelaysItalian);
    }

    // Two shows in a row must not append the products twice: the list still equals kProducts
    // exactly. A show after switching to English is expected to bring the window back to Italian,
    // both the selected language and the captions.
    void products_refilled_at_every_show() {
        m_window->FormShow();
        m_window->FormShow();
        QCOMPARE(entries(ui().d4), kProducts);
        m_window->click_language(1);
        m_window->FormShow();
        QCOMPARE(m_window->rl_index(), 0);
        QCOMPARE(entries(ui().d4), kProducts);
        QCOMPARE(caption_of(*m_window, "Label5"), QStringLiteral("Canale"));
    }

    // After a switch the rebuilt choosers have no entry chosen (index -1), but an editable box
    // keeps its old text, still in Italian: unit index 1 shows "decalitri", relay 6 index 3 shows
    // "Basso" and relay 1 index 10 shows "Acqua". The loop also covers the relays that were never
    // touched.
    void rebuilt_lists_keep_their_text_with_no_entry_chosen() {
        ui().combo_u->setCurrentIndex(1);
        m_window->relay_chooser(6)->setCurrentIndex(3);
        m_window->relay_chooser(1)->setCurrentIndex(10);
        m_window->click_language(1);
        QCOMPARE(ui().combo_u->currentIndex(), -1);
        QCOMPARE(ui().combo_u->currentText(), QStringLiteral("decalitri"));
        QCOMPARE(m_window->relay_chooser(6)->currentIndex(), -1);
        QCOMPARE(m_window->relay_chooser(6)->currentText(), QStringLiteral("Basso"));
        QCOMPARE(m_window->relay_chooser(1)->currentIndex(), -1);
        QCOMPARE(m_window->relay_chooser(1)->currentText(), QStringLiteral("Acqua"));
        for (int relay = 1; relay <= 16; ++relay)
            QCOMPARE(m_window->relay_chooser(relay)->currentIndex(), -1);
    }

    // The product list is the same in both languages, so index 13 and its text are expected to
    // survive a switch and the switch back.
    void product_choice_kept_across_a_switch() {
        ui().d4->setCurrentIndex(13);
        m_window->click_language(1);
        QCOMPARE(ui().d4->currentIndex(), 13);
        QCOMPARE(ui().d4->currentText(), kProducts[13]);
        m_window->click_language(0);
        QCOMPARE(ui().d4->currentIndex(), 13);
    }

    // refresh_grid first makes the grid show 4 rows, so the drop to 0 is shown to come from the
    // switch itself, which also empties the typed SMS number.
    void language_switch_empties_sms_and_table() {
        ui().txt_t2->setText(QStringLiteral("3331234567"));
        tank_tables[1].row_count = 4;
        m_window->refresh_grid();
        m_window->click_language(1);
        QCOMPARE(ui().txt_t2->text(), QString());
        QCOMPARE(tank_tables[1].row_count, 0);
        QCOMPARE(ui().grid1->model()->rowCount(), 0);
    }

    // Clicking the language that is already chosen is expected to do nothing, so the SMS text
    // survives, whereas a real switch would empty it.
    void choosing_the_selected_language_again_changes_nothing() {
        ui().txt_t1->setText(QStringLiteral("kept"));
        m_window->click_language(0);
        QCOMPARE(ui().txt_t1->text(), QStringLiteral("kept"));
    }

    // d3Exit keeps at most the first 16 characters: 20 characters become 16, the 17-character
    // "Gasolio serbat. 1" loses its final "1" but keeps the space before it, and shorter or empty
    // text is left as it is.
    void d3Exit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("twenty characters") << "ABCDEFGHIJKLMNOPQRST"
                                           << "ABCDEFGHIJKLMNOP";
        QTest::newRow("seventeen characters") << "Gasolio serbat. 1"
                                              << "Gasolio serbat. ";
        QTest::newRow("sixteen characters") << "ABCDEFGHIJKLMNOP"
                                            << "ABCDEFGHIJKLMNOP";
        QTest::newRow("shorter") << "Tank 1"
                                 << "Tank 1";
        QTest::newRow("empty") << ""
                               << "";
    }
    void d3Exit() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        ui().d3->setText(typed);
        m_window->d3Exit();
        QCOMPARE(ui().d3->text(), kept);
    }

    // The window must be active for key clicks and focus changes to be delivered; selectAll makes
    // the typed text replace whatever the field held. Typing, Return and keypad Enter must not
    // cut; only moving the focus to d2 does.
    void leaving_the_description_field_cuts_it() {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        ui().d3->setFocus();
        ui().d3->selectAll();
        QTest::keyClicks(ui().d3, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
        QCOMPARE(ui().d3->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST")); // nothing cut while typing
        // Return is not leaving the field.
        QTest::keyClick(ui().d3, Qt::Key_Return);
        QCOMPARE(ui().d3->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
        QTest::keyClick(ui().d3, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(ui().d3->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
        ui().d2->setFocus(Qt::TabFocusReason);
        QCOMPARE(ui().d3->text(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    }

    // Each row chooses a box and a position, the text it should show after the rebuild, and
    // whether Return is pressed while it has the focus.
    void focus_through_a_rebuilt_chooser_chooses_nothing_data() {
        QTest::addColumn<int>("relay"); // 0: the unit box
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("return_key");
        // "--" reads the same in both languages; "litri" matches again after a switch there and back.
        QTest::newRow("relay --, focus passes") << 1 << 9 << "--" << false;
        QTest::newRow("relay --, Return") << 7 << 9 << "--" << true;
        QTest::newRow("unit, focus passes") << 0 << 0 << "litri" << false;
        QTest::newRow("unit, Return") << 0 << 1 << "decalitri" << true;
    }
    // After the rebuild the chooser shows text that matches one of its entries but has index -1.
    // Tabbing into it, optionally pressing Return, and tabbing out must leave both the index and
    // the text unchanged, so passing through the box chooses nothing.
    void focus_through_a_rebuilt_chooser_chooses_nothing() {
        QFETCH(int, relay);
        QFETCH(int, position);
        QFETCH(QString, shown);
        QFETCH(bool, return_key);
        QComboBox* chooser = relay == 0 ? ui().combo_u : m_window->relay_chooser(relay);
        chooser->setCurrentIndex(position);
        m_window->click_language(1);
        // The unit box is switched back to Italian so that its Italian text matches an entry of
        // its current list again.
        if (relay == 0)
            m_window->click_language(0);
        QCOMPARE(chooser->currentIndex(), -1);
        QCOMPARE(chooser->currentText(), shown);

        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        chooser->setFocus(Qt::TabFocusReason);
        QVERIFY(chooser->hasFocus());
        if (return_key)
            QTest::keyClick(chooser, Qt::Key_Return);
        ui().d3->setFocus(Qt::TabFocusReason);
        QVERIFY(!chooser->hasFocus());
        QCOMPARE(chooser->currentIndex(), -1);
        QCOMPARE(chooser->currentText(), shown);
    }

    void no_handler_runs_while_the_window_is_taken_apart() {
        // On a desktop a control can still signal while the window is destroyed, after the window's own
        // members are gone: the signal must then reach no handler of the window. A control deleted just
        // before butt1 makes butt1 signal a click here; its handler would read the gone form.
        QPushButton* butt1 = ui().butt1;
        // The first child of butt1's parent is a sibling that is not butt1; its destroyed signal
        // is what triggers the click while the window is being taken apart.
        QObject* earlier = butt1->parent()->children().first();
        QVERIFY(earlier != butt1);
        bool sent = false;
        // butt1 is the connection's context object, so Qt drops the connection if butt1 is
        // destroyed first; sent is a local captured by reference, which holds because the lambda
        // can only run inside the reset below.
        connect(earlier, &QObject::destroyed, butt1, [butt1, &sent] {
            sent = true;
            Q_EMIT butt1->clicked();
        });
        m_window.reset();
        // Proves that the click really was emitted during teardown; the empty error list then
        // shows that no window handler acted on it.
        QVERIFY(sent);
        QVERIFY(m_dialogs->errors.isEmpty());
        open_window(); // cleanup() expects one
    }

    // Each label is paired with the field it names; the pairs follow the captions rather than the
    // numbers in the names, for example Label11 ("AllarmeLL") goes with d19 and Label12 with d18.
    void buddies_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        const char* pairs[][2] = {
            {"lb_porta", "combo_porta"},
            {"Label5", "d9"},
            {"lb2", "d3"},
            {"Label14", "d2"},
            {"Label4", "combo_u"},
            {"Label3", "d4"},
            {"lb4", "d5"},
            {"lb12", "d7"},
            {"lb9", "d12"},
            {"Label19", "d7_1"},
            {"Label9", "d16"},
            {"Label10", "d17"},
            {"Label12", "d18"},
            {"Label11", "d19"},
            {"Label13", "d20"},
            {"Label27", "d25"},
            {"Label28", "d26"},
            {"Label30", "d27"},
            {"Label29", "d28"},
            {"l29", "d29"},
            {"l30", "d30"},
            {"l31", "d31"},
            {"l32", "d32"},
            {"l33", "d33"},
            {"l34", "d34"},
            {"l35", "d35"},
            {"l36", "d36"},
            {"l37", "d37"},
            {"l38", "d38"},
            {"l39", "d39"},
            {"l40", "d40"},
            {"Label17", "txt_t4"},
            {"Label1", "Memo1"},
            {"Label2", "grid1"},
        };
        for (const auto& pair : pairs)
            QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
    }
    // The null checks come before buddy()->objectName(), so a missing label or buddy fails the row
    // instead of dereferencing null.
    void buddies() {
        QFETCH(QString, label);
        QFETCH(QString, field);
        auto* caption = m_window->findChild<QLabel*>(label);
        QVERIFY(caption);
        QVERIFY(caption->buddy());
        QCOMPARE(caption->buddy()->objectName(), field);
    }

    void no_caption_or_entry_is_clipped_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("italian") << 0;
        QTest::newRow("english") << 1;
    }
    // Runs once per language after switching to it. Labels must fit their contents rectangle,
    // which excludes frame and margins; buttons get 8 px of padding; choosers lose about their
    // height to the drop-down arrow plus 4 px, so a box 24 px high and 100 px wide fits entries up
    // to 72 px.
    void no_caption_or_entry_is_clipped() {
        QFETCH(int, language);
        m_window->click_language(language);
        for (QLabel* label : m_window->findChildren<QLabel*>()) {
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(needed <= label->contentsRect().width(), qPrintable(label->objectName()));
        }
        for (QPushButton* button : m_window->findChildren<QPushButton*>()) {
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
            QVERIFY2(needed <= button->width(), qPrintable(button->objectName()));
        }
        // The drop-down arrow takes about a line's height at the right of a box.
        for (QComboBox* combo : m_window->findChildren<QComboBox*>()) {
            for (int i = 0; i < combo->count(); ++i) {
                const int needed =
                    combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + combo->height() + 4;
                QVERIFY2(needed <= combo->width(),
                         qPrintable(combo->objectName() + ": " + combo->itemText(i)));
            }
        }
    }

    // Parents are compared directly, so a control placed inside an intermediate widget would fail
    // even if it appeared inside the right panel.
    void alarm_fields_sit_in_the_alarm_panel() {
        for (QWidget* field :
             std::initializer_list<QWidget*>{ui().d16, ui().d17, ui().d18, ui().d19, ui().d20, ui().Label8})
            QCOMPARE(field->parentWidget(), ui().Panel1);
        for (int relay = 1; relay <= 16; ++relay)
            QCOMPARE(m_window->relay_chooser(relay)->parentWidget(), ui().Panel3);
        for (QWidget* control : std::initializer_list<QWidget*>{ui().grid1, ui().butt9, ui().butt10,
                                                                ui().butt11, ui().butt12, ui().Label2})
            QCOMPARE(control->parentWidget(), ui().Panel2);
    }
};

// QTEST_MAIN builds the application object and runs every private slot; the moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
