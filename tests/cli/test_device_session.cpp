// The headless device session against a simulator: each request runs to its end, the window it forwards
// to still fills and gets the link back, a table that keeps coming is not silence, progress is told.

#include "core/init_proc.h"
#include "core/tipi.h"
#include "link/com_form.h"
#include "profile/device_session.h"
#include "sim/controller.h"
#include "tests/support/recording_view.h"
#include "tests/support/scripted_dialogs.h"

#include <QTemporaryDir>
#include <QTest>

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
    void window_still_fills_and_gets_the_link_back();
    void table_that_keeps_coming_is_not_silence();
    void silence_names_the_request();
    void stop_is_taken_between_requests();
};

void TestDeviceSession::requests_run_to_their_end() {
    Bench bench;
    DeviceSession session(*bench.link, nullptr, nullptr);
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
    tank_tables[1].row_count = 3;
    QVERIFY(session.write_table(1));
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

void TestDeviceSession::window_still_fills_and_gets_the_link_back() {
    Bench bench;
    RecordingView window;
    RecordingProgress window_progress;
    bench.link->attach(&window, &window_progress);
    // The window's own way of waiting (it keeps painting) must stay in force through every request.
    int window_waits = 0;
    bench.link->set_waiter([&window_waits](double seconds) {
        ++window_waits;
        wait_seconds(seconds);
    });
    {
        DeviceSession session(*bench.link, &window, &window_progress);
        session.identify();
        QCOMPARE(window.channels, 2);
        // The window's own follow-up read is not started by the session.
        QVERIFY(!window.events.contains(QStringLiteral("channel change")));
        session.read_config(1);
        QVERIFY(window.config);
        QCOMPARE(window.config->address, QStringLiteral("00123"));
        session.read_table(1);
        QVERIFY(window.grid_refreshes > 0);
        QVERIFY(!window_progress.labels.isEmpty());
        tank_tables[1].row_count = 3;
        QVERIFY(session.write_table(1));
        QVERIFY(!window_progress.shares.isEmpty()); // the table frame's share reached the window
        QCOMPARE(window_progress.shares.last(), 100);
    }
    // The link reports to the window again, and still waits the window's way: a request of the window's
    // own reaches it.
    window_waits = 0;
    window.config.reset();
    bench.link->read_channel(2);
    QTRY_VERIFY_WITH_TIMEOUT(window.config.has_value(), 10000);
    QCOMPARE(window.config->address, QStringLiteral("00124"));
    QVERIFY(window_waits > 0);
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
    DeviceSession session(*bench.link, nullptr, nullptr);
    // 300 lines at 9600 baud take some 4 s, far beyond the silence allowed.
    session.set_reply_timeout(0.5);
    QCOMPARE(int(session.read_table(1).size()), 300);
}

void TestDeviceSession::silence_names_the_request() {
    sim::SimOptions options;
    options.fault = sim::FaultMode::SilentFollowup;
    Bench bench(options);
    DeviceSession session(*bench.link, nullptr, nullptr);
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
    DeviceSession session(*bench.link, nullptr, nullptr);
    session.identify();
    const int frames = int(bench.controller.frames().size());
    session.request_stop();
    QVERIFY_THROWS_EXCEPTION(StopRequested, session.read_config(1));
    QCOMPARE(int(bench.controller.frames().size()), frames);
}

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "test_device_session.moc"
