// Two ordinary clicks in a row, given through the display server while a frame is going out: the second
// request waits for the first one's reply, so no reply is taken for another request's and nothing wrong
// is shown or written back to the controller.

#include "link/com_form.h"
#include "tests/e2e/session.h"
#include "tests/e2e/xvfb_display.h"
#include "window/f_defs_ui.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRadioButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using std::chrono::milliseconds;

// Waits on another thread (the window's thread is inside the frame's wait) until `condition` holds.
template <typename F> bool poll(F condition, int timeout_ms = 30000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

QStringList sms_fields(const Ui::Tdefs& ui) {
    return {ui.txt_t1->text(), ui.txt_t2->text(), ui.txt_t3->text(), ui.txt_t4->text()};
}

// The controller's memory, for a failure message.
QByteArray state_text(const sim::SimState& state) {
    return QJsonDocument(sim::state_to_json(state)).toJson(QJsonDocument::Compact);
}

// What the controller holds after channel 1's configuration, as the window shows it, was written back: the
// same, the description filled to its 16 characters as every write sends it.
sim::SimState written_back(sim::SimState state) {
    state.channels[0].description = state.channels[0].description.leftJustified(16, u' ');
    return state;
}

QStringList sms_of(const sim::SimState& state) {
    return {state.sms.numbers[0], state.sms.numbers[1], state.sms.numbers[2], state.sms.station};
}

// Shows the program, waits for the controller's first answers and for the window on the display, and makes
// it the active window, so clicks sent through the display server reach it.
bool connected_on_screen(Session& session) {
    session.start_program();
    if (!session.wait_connected() || !QTest::qWaitForWindowExposed(&session.window(), 10000))
        return false;
    session.window().activateWindow();
    return true;
}

// Clicks `button` through the display server and waits until the controller got the one frame of `kind` it
// asks for and every request had its replies; then the controller holds `expected` and no box was shown.
void click_and_check(Session& session, QWidget* button, sim::FrameKind kind, const sim::SimState& expected) {
    const QString click = click_command(button);
    std::thread clicking([&click] { xdotool(click); });
    clicking.join();
    QTRY_VERIFY_WITH_TIMEOUT(session.frames_of(kind).size() == 1 && Session::line_idle(), 30000);
    QVERIFY2(session.controller().state() == expected,
             state_text(session.controller().state()) + "\n" + state_text(expected));
    QVERIFY2(session.answers().errors.isEmpty(), qPrintable(session.answers().errors.join(u'|')));
}

} // namespace

class TestXvfbOneAnswer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "Registra dati su terminale", and "LEGGI da centralina" while the configuration frame goes out.
    void sms_read_asked_during_a_configuration_write() {
        Session session;
        QVERIFY(connected_on_screen(session));
        Ui::Tdefs& ui = session.ui();
        const sim::SimState before = session.controller().state();
        const QString write_click = click_command(ui.butt1);
        const QString read_click = click_command(ui.btn_tel2);

        std::atomic<bool> clicked{false};
        std::atomic<bool> in_frame{false};
        std::thread operator_thread([&] {
            xdotool(write_click);
            // The configuration frame is on the line: its "W" has arrived, its end not yet.
            in_frame = poll([&] {
                const QByteArray seen = session.controller().received();
                const qsizetype w = seen.indexOf("$WA");
                return w >= 0 && !seen.mid(w).contains('\r');
            });
            xdotool(read_click);
            clicked = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(clicked.load(), 60000);
        operator_thread.join();
        QVERIFY(in_frame.load());
        QTRY_VERIFY_WITH_TIMEOUT(
            session.frames_of(sim::FrameKind::ReadSms).size() == 1 && Session::line_idle(), 30000);
        // The write was answered first; the SMS record is the controller's own.
        QCOMPARE(session.frames_of(sim::FrameKind::WriteConfig).size(), size_t(1));
        QCOMPARE(sms_fields(ui), sms_of(before));
        QVERIFY2(session.answers().errors.isEmpty(), qPrintable(session.answers().errors.join(u'|')));

        // Sending them back changes nothing on the controller.
        click_and_check(session, ui.btn_tel1, sim::FrameKind::WriteSms, written_back(before));
    }

    // "Leggi tabella da terminale", then "English" while the table is coming at the line's own pace.
    void language_switch_during_a_table_read_at_line_rate() {
        sim::SimOptions options;
        options.line_rate = true;
        Session session(options);
        QVERIFY(connected_on_screen(session));
        Tdefs& window = session.window();
        Ui::Tdefs& ui = session.ui();
        const sim::SimState before = session.controller().state();
        const sim::SimChannel channel = session.controller().channel(1);
        const QString table_click = click_command(ui.butt9);
        const QString english_click = click_command(ui.rl_1);

        std::atomic<bool> clicked{false};
        std::thread operator_thread([&] {
            xdotool(table_click);
            std::this_thread::sleep_for(milliseconds(300));
            xdotool(english_click);
            clicked = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(clicked.load(), 60000);
        operator_thread.join();
        QTRY_VERIFY_WITH_TIMEOUT(window.rl_index() == 1 && Session::line_idle() &&
                                     session.frames_of(sim::FrameKind::ReadConfig).size() >= 2,
                                 60000);
        QVERIFY2(session.answers().errors.isEmpty(), qPrintable(session.answers().errors.join(u'|')));
        // Every request's own frame went out after the "$" it followed was answered: no "R" overtook the
        // table read.
        const QByteArray seen = session.controller().received();
        QVERIFY2(seen.endsWith("$GA\r$RA\r"), seen.right(40).constData());
        // The lists kept their positions: the channel's unit and relay functions as the controller has them.
        QCOMPARE(ui.combo_u->currentIndex(), channel.unit);
        for (int relay = 1; relay <= 16; ++relay)
            QCOMPARE(window.relay_chooser(relay)->currentIndex(), channel.relays[size_t(relay - 1)]);

        // Writing the configuration back stores what the controller had.
        click_and_check(session, ui.butt1, sim::FrameKind::WriteConfig, written_back(before));
    }
};

int main(int argc, char* argv[]) {
    return run_under_display(argc, argv, [&] {
        TestXvfbOneAnswer test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "test_xvfb_one_answer.moc"
