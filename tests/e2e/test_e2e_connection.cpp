/*
 * Runs the real window against the controller simulator and checks the port, the start-up
 * handshake, connection status, channel choice, language switch, console, trace file and shutdown.
 * Each test builds a Session, which gives it a fresh temporary folder and a simulator on COM1. It
 * then drives the window as an operator would and checks the frames the simulator recorded, the
 * state of the widgets and the dialogs the test answered. The last test instead starts the program
 * as a separate process and ends it with a signal.
 */
#include "core/init_proc.h"
#include "core/tipi.h"
#include "core/widgets/form_avanzamento.h"
#include "link/com_form.h"
#include "tests/e2e/session.h"
#include "tests/support/test_files.h"
#include "window/f_defs_ui.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

using sim::FrameKind;

namespace {

// True as soon as any logged flag is of kind Burst; false for an empty list.
bool has_burst_flag(const sim::ControllerSimulator& controller) {
    for (const sim::LogFlag& flag : controller.flags())
        if (flag.kind == sim::FlagKind::Burst)
            return true;
    return false;
}

} // namespace

// Port, handshake, connection status, language switch and close, against the simulator on COM1.
class TestE2eConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startup_handshake_lists_channels_and_reads_channel_one() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();

        // "$", then "N" CR after the answer, then the read of channel 1: "$" and "R", "A", CR.
        const std::vector<sim::Frame> frames = session.controller().frames();
        // Four frames at least: the two handshake frames and the two of the channel 1 read; later
        // traffic may follow them.
        QVERIFY(frames.size() >= 4);
        QCOMPARE(frames[0].raw, QByteArray("$"));
        QCOMPARE(frames[1].raw, QByteArray("N\r"));
        QCOMPARE(frames[2].raw, QByteArray("$"));
        QCOMPARE(frames[3].raw, QByteArray("RA\r"));
        // The follow-up goes out only after the 0.1 s wait and the 0.02 s before every frame.
        const std::vector<sim::SentReply> replies = session.controller().replies();
        // The gap is measured from the time the first reply finished, so that time must be set,
        // that is, not negative.
        QVERIFY(!replies.empty() && replies[0].done_us >= 0);
        // 120000 µs is the 0.1 s wait plus the 0.02 s before the frame: 100000 + 20000.
        QVERIFY2(frames[1].first_us - replies[0].done_us >= 120000,
                 qPrintable(QString::number(frames[1].first_us - replies[0].done_us)));

        // The default simulator lists two channels, each shown as its number, a dash and its
        // letter.
        QCOMPARE(ui.d9->count(), 2);
        QCOMPARE(ui.d9->itemText(0), QStringLiteral("1 - A"));
        QCOMPARE(ui.d9->itemText(1), QStringLiteral("2 - B"));
        QCOMPARE(ui.d9->currentIndex(), 0);
        QVERIFY(ui.d9->isEnabled());
        QVERIFY(!ui.d40->isHidden());
        QVERIFY(!ui.l29->isHidden());
        QVERIFY(!ui.rett1->isHidden());
        QCOMPARE(session.window().lamp_colour(), QColor(0, 255, 0));
        QVERIFY(!ui.p_dett->isHidden());
        QVERIFY(ui.lb_stato->styleSheet().contains(QStringLiteral("#0000ff")));
        QCOMPARE(ui.d3->text(), QStringLiteral("GASOLIO NORD    "));
        QCOMPARE(ui.d12->text(), QStringLiteral("-20"));
        QCOMPARE(device_connected, 1);
        // The pane was cleared after the handshake frame; it shows the traffic since.
        QVERIFY(!ui.Memo1->toPlainText().startsWith(QStringLiteral("$\n$")));
        QVERIFY(!has_burst_flag(session.controller()));
    }

    void four_relay_controller_with_one_channel() {
        sim::SimOptions options;
        options.channels = 1;
        options.relays = 4;
        Session session(options);
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();
        QCOMPARE(ui.d9->count(), 1);
        QCOMPARE(ui.d9->itemText(0), QStringLiteral("1 - A"));
        QVERIFY(ui.d29->isHidden());
        QVERIFY(ui.d40->isHidden());
        QVERIFY(ui.l40->isHidden());
        QVERIFY(!ui.d28->isHidden());
    }

    void no_controller_shows_not_connected() {
        // With no controller, COM1 names a device that does not exist, so the open at start-up
        // fails.
        Session session({}, false);
        session.start_program();
        Ui::Tdefs& ui = session.ui();
        QVERIFY(ui.lb_porta->styleSheet().contains(QStringLiteral("#ff0000")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.lb_stato->text(), QStringLiteral("Centralina non collegata"), 5000);
        QVERIFY(ui.lb_stato->styleSheet().contains(QStringLiteral("#ff0000")));
        QVERIFY(ui.lb_stato->styleSheet().contains(QStringLiteral("#ffff00")));
        QVERIFY(ui.p_dett->isHidden());
        QVERIFY(ui.rett1->isHidden());
        QCOMPARE(ui.d9->count(), 1);
        // With no channel list read, d9 holds a single placeholder entry and stays disabled.
        QCOMPARE(ui.d9->currentText(), QStringLiteral("0"));
        QVERIFY(!ui.d9->isEnabled());
        QVERIFY(session.answers().errors.isEmpty()); // a failed open is shown by colour alone

        // The switch re-reads the channel on the closed port: the open error reaches the operator.
        session.window().click_language(1);
        // Exactly one entry: the failed open is reported once, when the switch tries the re-read.
        QCOMPARE(session.answers().errors, QStringList{"ie_BadId - Specified comport doesn't exist"});
        QTRY_COMPARE_WITH_TIMEOUT(ui.lb_stato->text(), QStringLiteral("Device disconnected"), 5000);
        QCOMPARE(session.window().windowTitle(), QStringLiteral("Tanks definition"));
    }

    void choosing_channel_two_reads_it() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        // Clearing here leaves only the channel 2 read in the frames checked below.
        session.controller().clear_records();
        Session::choose(session.ui().d9, 1);
        // The address changes as soon as the entry is chosen, before any reply comes.
        QCOMPARE(cf->cmd_address, QByteArray("B"));
        QVERIFY(session.wait_request_done());
        QTRY_COMPARE_WITH_TIMEOUT(session.ui().d3->text(), QStringLiteral("BENZINA SUD     "), 5000);
        const std::vector<sim::Frame> frames = session.controller().frames();
        // The read of channel 2 has the same two-frame shape as the channel 1 read at start-up.
        QCOMPARE(frames.size(), size_t(2));
        QCOMPARE(frames[1].raw, QByteArray("RB\r"));
    }

    void language_switch_rereads_and_changes_texts() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();
        session.controller().clear_records();
        session.window().click_language(1);
        // The texts change as soon as the language is clicked, before the re-read finishes.
        QCOMPARE(session.window().windowTitle(), QStringLiteral("Tanks definition"));
        QCOMPARE(ui.butt1->text(), QStringLiteral("Write data on device"));
        QCOMPARE(ui.Label13->text(), QStringLiteral("#Alarm Water#"));
        // The unit and relay boxes keep their old texts with no entry chosen until the re-read is decoded.
        QVERIFY(session.wait_request_done());
        QTRY_COMPARE_WITH_TIMEOUT(ui.lb_stato->text(), QStringLiteral("Device connected"), 5000);
        QCOMPARE(ui.d25->currentText(), QStringLiteral("High"));
        QCOMPARE(ui.combo_u->currentText(), QStringLiteral("liter"));
        // The switch re-reads the channel exactly once.
        QCOMPARE(session.frames_of(FrameKind::ReadConfig).size(), size_t(1));

        session.window().click_language(0);
        QCOMPARE(session.window().windowTitle(), QStringLiteral("Definizione dei serbatoi"));
        QCOMPARE(ui.Label11->text(), QStringLiteral("AllarmeLL"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.lb_stato->text(), QStringLiteral("Centralina collegata correttamente"),
                                  5000);
        QVERIFY(session.wait_request_done());
        QTRY_COMPARE_WITH_TIMEOUT(ui.d25->currentText(), QStringLiteral("Alto"), 5000);
    }

    void silent_controller_stays_connected_but_lost_port_does_not() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();

        // A controller that stops answering on a working port: the window stays connected and usable.
        session.controller().set_fault(sim::FaultMode::Silent);
        Session::choose(ui.d9, 1);
        QTRY_VERIFY_WITH_TIMEOUT(ui.Panel4->isEnabled(), 5000); // the reply timer re-enabled the panels
        int ticks = 0;
        QObject counter;
        connect(session.window().tm_stato, &QTimer::timeout, &counter, [&ticks] { ++ticks; });
        // Two ticks of the status timer with no answer still leave the status connected, because
        // the port itself stays open.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 10000);
        QCOMPARE(ui.lb_stato->text(), QStringLiteral("Centralina collegata correttamente"));
        QCOMPARE(device_connected, 1);

        // The device itself goes away: the port closes once, the label turns red, the status follows.
        session.controller().stop();
        // A red port label shows the port closed once the device was gone.
        QTRY_VERIFY_WITH_TIMEOUT(ui.lb_porta->styleSheet().contains(QStringLiteral("#ff0000")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ui.lb_stato->text(), QStringLiteral("Centralina non collegata"), 5000);
        QCOMPARE(device_connected, 0);
        QVERIFY(session.answers().errors.isEmpty());
    }

    void choosing_the_port_again_reconnects() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        session.controller().stop();
        QTRY_COMPARE_WITH_TIMEOUT(session.ui().lb_stato->text(), QStringLiteral("Centralina non collegata"),
                                  5000);
        // The new simulator is on a new device that COM1 now names; choosing port entry 0 again
        // opens it.
        session.replace_controller();
        Session::choose(session.ui().combo_porta, 0);
        QVERIFY(session.wait_connected());
        QVERIFY(session.ui().lb_porta->styleSheet().contains(QStringLiteral("#0000ff")));
    }

    void port_text_that_is_not_a_number() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();
        // The editable combo is emptied first, so its text is just "x"; the conversion error is
        // reported once and the port counts as not connected.
        ui.combo_porta->lineEdit()->clear();
        QTest::keyClicks(ui.combo_porta, QStringLiteral("x"));
        QCOMPARE(session.answers().errors, QStringList{"'x' is not a valid integer value"});
        QCOMPARE(device_connected, 0);
        QTRY_COMPARE_WITH_TIMEOUT(ui.lb_stato->text(), QStringLiteral("Centralina non collegata"), 5000);
    }

    void console_sends_typed_characters_without_echo() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();
        const QString before = ui.Memo1->toPlainText();
        // Records are cleared after the pane's text is taken, so received() holds only the typed
        // bytes.
        session.controller().clear_records();
        ui.Memo1->setFocus();
        QTest::keyClicks(ui.Memo1, QStringLiteral("AB"));
        QTest::keyClick(ui.Memo1, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!session.controller().frames().empty(), 5000);
        QCOMPARE(session.controller().received(), QByteArray("AB\r"));
        // The pane shows what was typed where the caret was, and no echo line of its own.
        QCOMPARE(ui.Memo1->toPlainText(), before + QStringLiteral("AB\n"));
    }

    void closing_writes_the_trace_file() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        session.window().close();
        // APRO.TRC lands in the temporary current folder. It holds "Transmit: " and "Receive: "
        // blocks, with a carriage return in a frame written as [0D].
        const QByteArray trace = read_file(session.folder() + QStringLiteral("/APRO.TRC"));
        QVERIFY(trace.startsWith("Transmit: \r\n$\r\n\r\nReceive: \r\n"));
        QVERIFY(trace.contains("Transmit: \r\nRA[0D]\r\n\r\nReceive: \r\n"));
        QVERIFY(!trace.endsWith("\r\n"));
        // The last block is the configuration reply of channel 1.
        QVERIFY(trace.endsWith("[0D][0A]"));
        QVERIFY(!session.window().isVisible());
    }

    void closing_while_a_table_read_is_outstanding() {
        // 2500 table lines at the line's own rate take half a minute: the close comes in the middle.
        sim::SimOptions options;
        options.fault = sim::FaultMode::Table2500;
        options.line_rate = true;
        Session session(options);
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();
        QTest::mouseClick(ui.butt9, Qt::LeftButton);
        // The progress window is up as soon as the button is clicked.
        QVERIFY(f_avanz->is_shown());
        // At least 10 table lines have been taken in for station 1, so the read is under way when
        // the close comes.
        QTRY_VERIFY_WITH_TIMEOUT(stations[1].rx_line_count >= 10, 15000); // rows are arriving

        // Closed as the program runs, inside its event loop: the loop ends although the progress window
        // is shown (the fallback ends it with 1 otherwise).
        QTimer::singleShot(0, &session.window(), [&session] { session.window().close(); });
        QTimer fallback;
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        fallback.start(15000);
        // exec gives 0 only if the close ended the loop; otherwise the fallback timer ends it with
        // 1 after 15 s.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!session.window().isVisible());
        // Closing the window also closed the port.
        QVERIFY(!cf->port1->Open());
        // The controller sees the device closed and drops the rest of the table.
        QTRY_VERIFY_WITH_TIMEOUT(
            !session.controller().replies().empty() && session.controller().replies().back().dropped, 15000);
        // Nothing that was on its way is taken in any more: the reply is dropped, nothing is told.
        const int lines = stations[1].rx_line_count;
        const QString console = ui.Memo1->toPlainText();
        // A second of waiting with no change in the line count or the pane shows that late bytes
        // are dropped.
        QTest::qWait(1000);
        QCOMPARE(stations[1].rx_line_count, lines);
        QCOMPARE(ui.Memo1->toPlainText(), console);
        QCOMPARE(session.answers().errors, QStringList());
        QCOMPARE(session.answers().messages, QStringList());
        session.close_program();
    }

    void quit_signals_close_like_the_close_control_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("outstanding"); // the handshake's second frame is never answered
        QTest::newRow("SIGTERM when connected") << int(SIGTERM) << false;
        QTest::newRow("SIGINT when connected") << int(SIGINT) << false;
        QTest::newRow("SIGINT with a request outstanding") << int(SIGINT) << true;
    }
    void quit_signals_close_like_the_close_control() {
        QFETCH(int, signal);
        QFETCH(bool, outstanding);
        sim::SimOptions options;
        if (outstanding)
            options.fault = sim::FaultMode::SilentFollowup;
        Session session(options);
        // A separate process lets the signal end the program without ending the test itself.
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program run with no display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TANKDEF_COM1"), session.controller().device_path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.folder()); // or Qt says it is missing
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(session.folder());
        program.start(QStringLiteral(TANKDEF_BINARY), {});
        QVERIFY(program.waitForStarted(10000));
        if (outstanding) {
            // When the follow-up is never answered, the signal comes right after the first
            // Identify frame, with that request still outstanding.
            QTRY_VERIFY_WITH_TIMEOUT(session.frames_of(FrameKind::Identify).size() == 1, 15000);
        } else {
            // Otherwise the wait lasts until the channel 1 read was sent and its reply fully
            // delivered.
            QTRY_VERIFY_WITH_TIMEOUT(session.frames_of(FrameKind::ReadConfig).size() == 1, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(!session.controller().replies().empty() &&
                                         session.controller().replies().back().done_us >= 0,
                                     5000);
        }
        // The program still has the device open when the signal is sent.
        QVERIFY(session.controller().peer_open());
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // A normal exit with code 0, an empty error stream and a written trace file show that the
        // signal led to the same orderly close as the close control.
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardError(), QByteArray());
        const QByteArray trace = read_file(session.folder() + QStringLiteral("/APRO.TRC"));
        QVERIFY(trace.startsWith("Transmit: \r\n$\r\n\r\nReceive: \r\n"));
    }
};

QTEST_MAIN(TestE2eConnection)
#include "test_e2e_connection.moc"
