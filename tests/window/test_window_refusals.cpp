/*
 * Tests that the real window refuses values the controller cannot hold before anything reaches the
 * port. Each test works through the window's own buttons and fields. It checks three things
 * together: the error text raised, the bytes recorded in m_sent, and the link's queue. A write
 * that passes sends only the opening "$" here. The frame that carries the fields is built when the
 * controller answers that "$", so a check made at that moment sees edits made in between.
 */
#include "core/tipi.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"
#include "tests/support/window_suite.h"
#include "window/f_defs_ui.h"
#include "window/window_set.h"

#include <QTemporaryDir>
#include <QTest>

// Values the controller cannot hold, refused by the real window before a byte goes out: a configuration
// number it would not give back, a ";" in an SMS field, a level of 65000 inside a table.
class TestWindowRefusals : public QObject, public WindowSetSuite {
    Q_OBJECT

    std::vector<RequestResult> m_results;

private Q_SLOTS:
    void init() {
        // The finished signal is connected after the window set opens, so each test records only
        // the results of its own requests.
        open_window_set();
        connect(&link(), &Tcf::finished, this,
                [this](const RequestResult& result) { m_results.push_back(result); });
        m_windows->window.show_channel_config(ChannelConfig{});
        // Clearing after showing the empty configuration drops whatever that step produced, so
        // every test starts with nothing sent and no results.
        m_sent.clear();
        m_results.clear();
    }
    void cleanup() { close_window_set(); }

    void configuration_the_device_cannot_hold_is_not_sent_data() {
        QTest::addColumn<QString>("alarm_l");
        QTest::addColumn<QString>("description");
        // Rows with an empty error expect the write to go ahead, so the test then expects "$" on
        // the port instead of an error.
        QTest::addColumn<QString>("error"); // empty: written
        QTest::newRow("99999 in the L alarm")
            << "99999"
            << "Serbatoio"
            << QStringLiteral(
                   "Il campo allarme L contiene 99999: la centralina conserva così come sono solo i "
                   "valori da -25535 a 40000. Nulla è stato inviato.");
        QTest::newRow("dollar in the description")
            << "300"
            << "Gas$olio"
            << QStringLiteral("Il campo descrizione non deve contenere \"$\": sposterebbe tutti i campi "
                              "seguenti sulla centralina. Nulla è stato inviato.");
        // 40000 is the top of the range named in the first row's message, so it must still be
        // accepted.
        QTest::newRow("40000 is written") << "40000"
                                          << "Serbatoio" << QString();
    }
    void configuration_the_device_cannot_hold_is_not_sent() {
        QFETCH(QString, alarm_l);
        QFETCH(QString, description);
        QFETCH(QString, error);
        ui().d18->setText(alarm_l);
        ui().d3->setText(description);
        QCOMPARE(raised_text([this] { m_windows->window.butt1Click(); }), error);
        // A refused write leaves the port untouched; an accepted one has sent only the "$" that
        // opens the exchange.
        QCOMPARE(m_sent, error.isEmpty() ? QByteArray("$") : QByteArray());
        // Nothing may be left queued either, or a refused write would simply go out later.
        QCOMPARE(link().waiting(), 0);
        QCOMPARE(ui().d18->text(), alarm_l); // the fields keep what was typed
    }

    void semicolon_in_an_sms_number_is_not_sent() {
        // Only the first SMS number holds the ";", yet the whole write is refused.
        ui().txt_t1->setText(QStringLiteral("333;1234"));
        QCOMPARE(
            raised_text([this] { m_windows->window.btn_tel1Click(); }),
            QStringLiteral("Il campo numero SMS N.1 contiene \";\", che la centralina prende per la fine del "
                           "campo: i campi seguenti si sposterebbero. Nulla è stato inviato."));
        QCOMPARE(m_sent, QByteArray());
        QCOMPARE(link().waiting(), 0);
    }

    // A write waiting behind another request builds its frame when it starts: the fields as they stand then.
    void waiting_sms_write_checked_when_it_starts() {
        // The table read sends its "$" and holds the link, so the SMS write below can only wait in
        // the queue.
        m_windows->window.butt9Click(); // a table read in progress
        QCOMPARE(m_sent, QByteArray("$"));
        // No error at click time: the write is queued before any field is checked.
        QCOMPARE(raised_text([this] { m_windows->window.btn_tel1Click(); }), QString());
        QCOMPARE(link().waiting(), 1);
        ui().txt_t4->setText(QStringLiteral("Nord;Est")); // edited while the write waits
        // Clearing here leaves only what is sent once the read completes.
        m_sent.clear();
        const QString error = raised_text([this] {
            answer_dollar();
            // Answering the read's "$" and giving its reply ends the read; the waiting write then
            // starts and builds its frame from the edited fields.
            link().port1_oldReceiveCallBack("65000\t65000\r");
        });
        QCOMPARE(error,
                 QStringLiteral("Il campo nome della stazione contiene \";\", che la centralina prende per "
                                "la fine del campo: i campi seguenti si sposterebbero. Nulla è stato "
                                "inviato."));
        QCOMPARE(m_sent, QByteArray("GA\r")); // the read's follow-up only: nothing of the write
        QCOMPARE(link().waiting(), 0);
        QVERIFY(!link().outstanding());
        // The first result is the table read's; the second is the write's failure, carrying the
        // same text the window raised.
        QCOMPARE(m_results.size(), size_t(2));
        QCOMPARE(m_results[1].request.kind, DeviceRequest::WriteSms);
        QCOMPARE(m_results[1].outcome, RequestOutcome::Failed);
        QCOMPARE(m_results[1].detail, error);
    }

    // The fields changed between the "$" and the controller's answer: the "T" frame is not sent.
    void sms_edited_before_the_frame_is_built() {
        // The click itself passes the check and sends only "$"; the "T" frame waits for the
        // controller's answer.
        QCOMPARE(raised_text([this] { m_windows->window.btn_tel1Click(); }), QString());
        QCOMPARE(m_sent, QByteArray("$"));
        // The Ω is typed after the "$" went out, so only the check made while building the frame
        // can catch it.
        ui().txt_t2->setText(QStringLiteral("Ω 333"));
        m_sent.clear();
        QCOMPARE(
            raised_text([this] { answer_dollar(); }),
            QStringLiteral("Il campo numero SMS N.2 contiene \"Ω\" (U+03A9), un carattere che la linea verso "
                           "la centralina non può trasmettere. Nulla è stato inviato."));
        QCOMPARE(m_sent, QByteArray());
        QVERIFY(!m_results.empty());
        QCOMPARE(m_results.back().request.kind, DeviceRequest::WriteSms);
        QCOMPARE(m_results.back().outcome, RequestOutcome::Failed);
    }

    void level_65000_inside_a_table_is_not_sent_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        // Language 0 is Italian and 1 is English; the refusal is worded in the window's current
        // language.
        QTest::newRow("italian") << 0
                                 << QStringLiteral(
                                        "Riga 5: il livello 65000 chiude la tabella sulla centralina, "
                                        "che prenderebbe le righe seguenti per comandi. Nulla è stato "
                                        "inviato; la tabella resta com'è.");
        QTest::newRow("english") << 1
                                 << QStringLiteral(
                                        "Row 5: a level of 65000 ends the table on the device, which "
                                        "would take the rows after it as commands. Nothing was sent; "
                                        "the table is kept as it is.");
    }
    void level_65000_inside_a_table_is_not_sent() {
        QFETCH(int, language);
        QFETCH(QString, message);
        if (language != 0) {
            m_windows->window.click_language(language);
            // Switching language starts a channel read; abandoning it frees the link so the table
            // write can be tried.
            link().abandon(*link().outstanding()); // the channel read the switch started
        }
        m_sent.clear();
        for (int r = 1; r <= 10; ++r)
            tank_tables[1].rows[r] = TStrapRow{double(r == 5 ? 65000 : r * 100), double(r * 10)};
        tank_tables[1].row_count = 10;
        m_windows->window.refresh_grid();
        m_windows->window.butt10Click();
        QCOMPARE(m_answers->messages, QStringList{message});
        QCOMPARE(m_sent, QByteArray());
        QCOMPARE(link().waiting(), 0);
        // The refused table is not trimmed at the 65000 row or otherwise changed.
        QCOMPARE(tank_tables[1].row_count, 10);
        QCOMPARE(tank_tables[1].rows[5], (TStrapRow{65000, 50}));
        // A volume of 65000 passes.
        tank_tables[1].rows[5] = TStrapRow{500, 65000};
        // Only a level of 65000 is refused, so the same row with volume 65000 goes out: no new
        // message, and "$" is sent.
        m_windows->window.butt10Click();
        QCOMPARE(m_answers->messages.size(), 1);
        QCOMPARE(m_sent, QByteArray("$"));
    }

    void value_above_65000_keeps_its_message() {
        tank_tables[1].rows[1] = TStrapRow{65000, 1};
        // Row 2's volume of 65001 is above 65000. Only the general over-65000 message is shown,
        // not the row message, even though row 1 holds a level of 65000.
        tank_tables[1].rows[2] = TStrapRow{2, 65001};
        tank_tables[1].row_count = 2;
        m_windows->window.butt10Click();
        QCOMPARE(
            m_answers->messages,
            QStringList{QStringLiteral("#Valore superiore a 65.000. Impossibile scaricare la tabella!!#")});
        QCOMPARE(m_sent, QByteArray());
    }
};

QTEST_MAIN(TestWindowRefusals)
#include "test_window_refusals.moc"
