// The device link in a program without a window: QCoreApplication, the Qt-Core part of the core and the
// link only. It opens the simulator's pseudo-terminal, runs the handshake and a configuration read
// through Tcf with a recording view, and checks what came back. Its CTest companion checks with ldd that
// neither Qt Gui nor Qt Widgets is loaded.
#include "core/tipi.h"
#include "link/com_form.h"
#include "sim/controller.h"
#include "tests/support/recording_view.h"
#include "tests/support/scripted_dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kWaitMs = 15000; // generous: the machine is shared

} // namespace

class TestHeadlessLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void application_is_core_only() {
        QVERIFY(QCoreApplication::instance());
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
    }

    void handshake_and_configuration_read_over_the_line() {
        reset_shared_state();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        sim::SimOptions options;
        options.channels = 3;
        options.relays = 16;
        sim::ControllerSimulator controller(options);
        controller.start();
        qputenv("TANKDEF_COM1", QFile::encodeName(controller.device_path()));

        ScriptedDialogs answers;
        RecordingView view;
        RecordingProgress progress;
        {
            Tcf link;
            link.port1->setTraceName(dir.filePath(QStringLiteral("APRO.TRC")));
            link.attach(&view, &progress);
            view.on_channel_change = [&link] { link.read_channel(1); };
            link.reopen(1);
            link.send_handshake();

            QVERIFY(QTest::qWaitFor([&] { return view.config.has_value(); }, kWaitMs));
            QCOMPARE(device_connected, 1);
            QCOMPARE(channel_count, 3);
            QCOMPARE(view.channels, 3);
            QVERIFY(view.sixteen);
            QCOMPARE(link.com_state, com_states::kFinal);
            QVERIFY(!view.lamp_busy);

            const sim::SimChannel expected = controller.channel(1);
            QCOMPARE(view.config->description, expected.description.leftJustified(16, u' '));
            QCOMPARE(view.config->address, expected.address);
            QCOMPARE(view.config->product, qint64(expected.product));
            QCOMPARE(view.config->unit, qint64(expected.unit));
            QCOMPARE(view.config->alarm_hh, qint64(expected.numbers[sim::kAlarmHH]));
            QCOMPARE(view.config->offset, qint64(expected.numbers[sim::kOffset]));
            QCOMPARE(view.config->tank_height, qint64(expected.tank_height));
            QCOMPARE(view.config->capacity, qint64(expected.capacity));
            for (int relay = 0; relay < limits::kRelayCount; ++relay)
                QCOMPARE(view.config->relays[size_t(relay)], qint64(expected.relays[size_t(relay)]));

            // What the controller's side of the line saw: the handshake, then the read of channel A.
            QCOMPARE(controller.received(), QByteArray("$N\r$RA\r"));
            QVERIFY(controller.flags().empty());
            link.close();
        }
        QVERIFY(answers.errors.isEmpty());
        QVERIFY(answers.messages.isEmpty());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("APRO.TRC"))));
        qunsetenv("TANKDEF_COM1");
        controller.stop();
    }
};

QTEST_GUILESS_MAIN(TestHeadlessLink)
#include "test_headless_link.moc"
