#include "core/tipi.h"
#include "tests/e2e/session.h"
#include "tests/support/test_files.h"
#include "window/f_defs_ui.h"
#include "window/window_tools.h"

#include <QAction>
#include <QTest>

// The window's tools driven as the operator drives them, against the controller simulator.
class TestE2eTools : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> m_session;
    Ui::Tdefs& ui() { return m_session->ui(); }
    WindowTools& tools() { return *m_session->window().tools(); }

private Q_SLOTS:
    void init() {
        m_session = std::make_unique<Session>();
        m_session->start_program();
        QVERIFY(m_session->wait_connected());
    }
    void cleanup() { m_session.reset(); }

    // The log of a handshake (the port chosen again) and the configuration read of channel 1 it leads to.
    void traffic_log_of_a_handshake_and_a_configuration_read() {
        const QString path = m_session->folder() + QStringLiteral("/traffic.log");
        m_session->answers().save_answers = {path};
        tools().log_action()->trigger();
        QVERIFY(tools().log_action()->isChecked());
        com_state = com_states::kIdle;
        Session::choose(ui().combo_porta, 0);
        QVERIFY(m_session->wait_connected());
        tools().log_action()->trigger();
        QVERIFY(!log_enabled);
        // Every frame as sent, CR and all, then a line feed; every reply line decoded, then a line feed.
        const QByteArray expected = "D - $\n"
                                    "R - OK\n"
                                    "D - N\r\n"
                                    "R - IBH\n"
                                    "D - $\n"
                                    "R - OK\n"
                                    "D - RA\r\n"
                                    "R - R$A$GASOLIO NORD    $080000$00123$01800$01700$00300$00150$00000$00050$65516"
                                    "$00000$00002$00003$00000$00010$00000$00000$02000$30000$00006$00007$00001$00008"
                                    "$00000$00000$00004$00005$00000$00000$00009$00000$\n";
        QCOMPARE(read_file(path), expected);
    }
};

QTEST_MAIN(TestE2eTools)
#include "test_e2e_tools.moc"
