// The headless device session against a simulator: each request runs to its end, the window's fields stay
// as they are, a table that keeps coming is not silence, the silence timer waits only what remains,
// progress is told.

#include "core/init_proc.h"
#include "core/tipi.h"
#include "link/com_form.h"
#include "profile/device_session.h"
#include "sim/controller.h"
#include "tests/support/recording_view.h"
#include "tests/support/scripted_dialogs.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A simulator on COM1 and a link without a window.
struct Bench {
    explicit Bench(sim::SimOptions options = {}) : controller(std::move(options)) {
        reset_shared_state();
        controller.start();
        qputenv("TANKDEF_COM1", controller.device_path().toLocal8Bit());
        link = std::make_unique<Tcf>();
        link->port1->setTraceName(folder.filePath(QStringLiteral("APRO.TRC")));
        link->reopen(1);
    }
    ~Bench() {
        link.reset();
        controller.stop();
        qunsetenv("TANKDEF_COM1");
    }
    QTemporaryDir folder;
    ScriptedDialogs answers;
    sim::ControllerSimulator controller;
    std::unique_ptr<Tcf> link;
};

} // namespace

class TestDeviceSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requests_run_to_their_end();
    void window_stays_as_it_was_and_keeps_its_waits();
    void silence_timer_waits_only_what_remains();
    void table_that_keeps_coming_is_not_silence();
    void silence_names_the_request();
    void stop_is_taken_between_requests();
};

void TestDeviceSession::requests_run_to_their_end() {
    Bench bench;
    DeviceSession session(*bench.link);
    QList<SessionProgress> progress;
    session.set_progress([&progress](const SessionProgress& p) { progress << p; });

    const Identification id = session.identify();
    QCOMPARE(id, (Identification{2, true}));
    // The handshake ends with the identification: no empty third frame, no read behind the caller's back.
    QCOMPARE(int(bench.controller.frames().size()), 2);

    const ChannelConfig config = session.read_config(2);
    QCOMPARE(config.description, QStringLiteral("BENZINA SUD     "));
    QCOMPARE(config.relays[0], 6);

    const std::vector<TStrapRow> rows = session.read_table(1, 40);
    QCOMPARE(int(rows.size()), 40);
    QCOMPARE(rows[1], (TStrapRow{51, 206}));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().done, 40);
    QCOMPARE(progress.last().total, 40);
    QCOMPARE(progress.last().unit, QStringLiteral("rows"));

    // A shorter table written back; its frame's progress counts bytes up to the whole frame.
    progress.clear();
    QVERIFY(session.write_table(1, std::vector<TStrapRow>(rows.begin(), rows.begin() + 3)));
    QCOMPARE(int(bench.controller.channel(1).table.size()), 3);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().unit, QStringLiteral("bytes"));
    QCOMPARE(progress.last().done, progress.last().total);
    QVERIFY(progress.last().total > 3 * 10);

    const auto sms = session.read_sms();
    QCOMPARE(sms[3], QStringLiteral("DEPOSITO ROSSI"));
    QVERIFY(session.write_sms(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("X")}));
    QCOMPARE(bench.controller.sms().station, QStringLiteral("X"));
    QCOMPARE(session.read_sms()[0], QStringLiteral("1"));
    QVERIFY(bench.controller.flags().empty());
}

void TestDeviceSession::window_stays_as_it_was_and_keeps_its_waits() {
    Bench bench;
    RecordingView window;
    RecordingProgress window_progress;
    bench.link->attach(&window, &window_progress);
    // The window's own way of waiting (it keeps painting) stays in force through every request.
    int window_waits = 0;
    bench.link->set_waiter([&window_waits](double seconds) {
        ++window_waits;
        wait_seconds(seconds);
    });
    {
        DeviceSession session(*bench.link);
        QCOMPARE(session.identify().channels, 2);
        QCOMPARE(window.channels, -1);
        QVERIFY(!window.events.contains(QStringLiteral("channel change")));
        QCOMPARE(session.read_config(1).address, QStringLiteral("00123"));
        const std::vector<TStrapRow> rows = session.read_table(1);
        QVERIFY(session.write_table(1, std::vector<TStrapRow>(rows.begin(), rows.begin() + 3)));
        QCOMPARE(session.read_sms()[3], QStringLiteral("DEPOSITO ROSSI"));
        // Nothing decoded reached the window; the console still shows the traffic.
        QVERIFY(!window.config.has_value());
        QCOMPARE(window.grid_refreshes, 0);
        QCOMPARE(window.sms, (std::array<QString, 4>{}));
        QVERIFY(window_progress.labels.isEmpty());
        QVERIFY(window_progress.shares.isEmpty());
        QVERIFY(!window_progress.shown);
        QVERIFY(!window.console.isEmpty());
        QVERIFY(window_waits > 0);
    }
    // A request of the window's own reaches it.
    window.channel_shown = 2;
    bench.link->read_channel(2);
    QTRY_VERIFY_WITH_TIMEOUT(window.config.has_value(), 10000);
    QCOMPARE(window.config->address, QStringLiteral("00124"));
}

void TestDeviceSession::silence_timer_waits_only_what_remains() {
    sim::SimOptions options;
    options.fault = sim::FaultMode::Silent;
    Bench bench(options);
    qint64 now = 0;
    bench.link->set_clock([&now] { return now; });
    DeviceSession session(*bench.link);
    session.set_reply_timeout(0.4);
    // 100 ms after the frame the clock says 300 ms passed: when the timer first looks, 100 ms remain.
    int rearmed = -1;
    QTimer::singleShot(100, [&now] { now = 300; });
    QTimer::singleShot(500, [&] {
        rearmed = session.silence_timer()->isActive() ? session.silence_timer()->interval() : 0;
        now = 10'000;
    });
    QVERIFY_THROWS_EXCEPTION(DeviceError, session.identify());
    QCOMPARE(rearmed, 100);
}

void TestDeviceSession::table_that_keeps_coming_is_not_silence() {
    sim::SimOptions options;
    options.line_rate = true;
    Bench bench(options);
    sim::SimState state = bench.controller.state();
    state.channels[0].table.clear();
    for (int row = 0; row < 300; ++row)
        state.channels[0].table.push_back({row, row * 2});
    bench.controller.set_state(state);
    DeviceSession session(*bench.link);
    // 300 lines at 9600 baud take some 4 s, far beyond the silence allowed.
    session.set_reply_timeout(0.5);
    QCOMPARE(int(session.read_table(1).size()), 300);
}

void TestDeviceSession::silence_names_the_request() {
    sim::SimOptions options;
    options.fault = sim::FaultMode::SilentFollowup;
    Bench bench(options);
    DeviceSession session(*bench.link);
    session.set_reply_timeout(0.3);
    try {
        session.read_config(2);
        QFAIL("a silent controller answered");
    } catch (const DeviceError& error) {
        QCOMPARE(error.text(), QStringLiteral("no answer to the configuration read of channel 2 (B)"));
        // The parts a window words the failure from.
        QCOMPARE(error.failure(), DeviceFailure::NoAnswer);
        QCOMPARE(error.request(), DeviceRequest::ReadConfig);
        QCOMPARE(error.channel(), 2);
    }
    // The session is usable again once the controller answers.
    bench.controller.set_fault(sim::FaultMode::None);
    QCOMPARE(session.identify().channels, 2);
}

void TestDeviceSession::stop_is_taken_between_requests() {
    Bench bench;
    DeviceSession session(*bench.link);
    session.identify();
    const int frames = int(bench.controller.frames().size());
    session.request_stop();
    QVERIFY_THROWS_EXCEPTION(StopRequested, session.read_config(1));
    QCOMPARE(int(bench.controller.frames().size()), frames);
}

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "test_device_session.moc"
