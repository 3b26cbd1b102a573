#include "core/tipi.h"
#include "link/com_form.h"
#include "link/protocol.h"
#include "sim/pty.h"
#include "tests/e2e/xvfb_display.h"
#include "tests/support/scripted_dialogs.h"
#include "window/f_defs_ui.h"
#include "window/window_set.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a window manager sends when the operator clicks the close button.
void send_wm_close(quint32 window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // A round trip before hanging up: a busy X server that sees the request and the hang-up in one poll drops
    // the client with its unread requests, and the close would never arrive.
    free(xcb_request_check(connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&event))));
    xcb_disconnect(connection);
}

// The controller's end of the line, scripted: it answers one "$" with a line, timestamps the table frame's
// first and last bytes, and sends a line of its own while the frame is still coming.
class ScriptedController {
public:
    ScriptedController() : m_thread([this] { run(); }) {}
    ~ScriptedController() {
        m_stop = true;
        m_thread.join();
    }
    QString device() const { return m_pty.device_path(); }
    void answer_next_dollar() {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
        m_armed = true;
    }
    std::optional<clock_type::time_point> frame_start() const {
        std::lock_guard lock(m_mutex);
        return m_start;
    }
    std::optional<clock_type::time_point> frame_end() const {
        std::lock_guard lock(m_mutex);
        return m_end;
    }
    QByteArray seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    void run() {
        while (!m_stop) {
            const QByteArray bytes = m_pty.read_some(2);
            std::lock_guard lock(m_mutex);
            m_seen += bytes;
            const auto now = clock_type::now();
            if (m_armed && m_seen.contains('$')) {
                m_armed = false;
                m_pty.write_all("OK\r");
            }
            if (!m_start && m_seen.contains("CA\r\n"))
                m_start = now;
            if (m_start && !m_sent_line && now - *m_start > milliseconds(500)) {
                m_sent_line = true;
                m_pty.write_all("X1\r");
            }
            if (m_start && !m_end && m_seen.contains("65000\t65000\r\n"))
                m_end = now;
        }
    }

    PseudoTerminal m_pty;
    mutable std::mutex m_mutex;
    QByteArray m_seen;
    bool m_armed = false;
    bool m_sent_line = false;
    std::optional<clock_type::time_point> m_start;
    std::optional<clock_type::time_point> m_end;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Handled {
    QString what;
    clock_type::time_point at;
};

// Notes every event of interest as the window receives it.
class Recorder : public QObject {
public:
    std::vector<Handled> log;
    QObject* click_target = nullptr;
    QObject* key_target = nullptr;
    QObject* close_target = nullptr;
    void note(const QString& what) { log.push_back(Handled{what, clock_type::now()}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == click_target && event->type() == QEvent::MouseButtonPress)
            note(QStringLiteral("click"));
        else if (watched == key_target && event->type() == QEvent::KeyPress)
            note(QStringLiteral("key"));
        else if (watched == close_target && event->type() == QEvent::Close)
            note(QStringLiteral("close"));
        return false;
    }
};

} // namespace

// Input through the display server during a long frame: bytes, a click, a key, the window's close and both
// timers all wait for the frame to end and are then handled in their order.
class TestXvfbFrameOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void input_and_timers_wait_for_the_frame() {
        QTemporaryDir dir;
        const QString old_folder = QDir::currentPath();
        QDir::setCurrent(dir.path());
        reset_shared_state();
        ScriptedDialogs answers;
        ScriptedController controller;
        qputenv("TANKDEF_COM1", controller.device().toLocal8Bit());
        auto windows = std::make_unique<WindowSet>();
        Tdefs& window = windows->window;
        Ui::Tdefs& ui = *window.ui();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
        window.activateWindow();
        ui.Memo1->setFocus();

        Recorder recorder;
        recorder.click_target = ui.Memo1->viewport();
        recorder.key_target = ui.Memo1;
        recorder.close_target = &window;
        ui.Memo1->viewport()->installEventFilter(&recorder);
        ui.Memo1->installEventFilter(&recorder);
        window.installEventFilter(&recorder);
        connect(cf->port1, &ComPort::TriggerAvail, &recorder,
                [&] { recorder.note(QStringLiteral("bytes")); });
        connect(cf->tm_timeout, &QTimer::timeout, &recorder,
                [&] { recorder.note(QStringLiteral("tm_timeout")); });
        connect(window.tm_stato, &QTimer::timeout, &recorder,
                [&] { recorder.note(QStringLiteral("tm_stato")); });

        TTankTableRec& table = tank_tables[1];
        for (int r = 1; r <= 100; ++r)
            table.rows[r] = TStrapRow{double(r), double(r * 10)};
        table.row_count = 100;
        const QString payload = build_table_payload(table).payload;
        const QPoint console = ui.Memo1->mapToGlobal(ui.Memo1->rect().center());
        const quint32 window_id = quint32(window.winId());

        // The operator's input, sent through the display server while the frame goes out.
        std::thread operator_thread([&] {
            const auto deadline = clock_type::now() + std::chrono::seconds(60);
            while (!controller.frame_start() && clock_type::now() < deadline)
                std::this_thread::sleep_for(milliseconds(5));
            std::this_thread::sleep_for(milliseconds(1000));
            xdotool(QStringLiteral("mousemove --sync %1 %2 click 1").arg(console.x()).arg(console.y()));
            std::this_thread::sleep_for(milliseconds(300));
            xdotool(QStringLiteral("key a"));
            std::this_thread::sleep_for(milliseconds(300));
            send_wm_close(window_id);
        });
        // The scripted controller never answered the window's handshake; it is given up, so the table
        // write is not left waiting behind it.
        if (const std::optional<quint64> handshake = cf->outstanding())
            cf->abandon(*handshake);
        recorder.note(QStringLiteral("start"));
        controller.answer_next_dollar();
        cf->send_table(1, payload);
        QTRY_VERIFY_WITH_TIMEOUT(controller.frame_end().has_value(), 60000);
        operator_thread.join();
        QTRY_VERIFY_WITH_TIMEOUT(window.isHidden(), 15000);
        QTest::qWait(300);

        const clock_type::time_point start = *controller.frame_start();
        const clock_type::time_point end = *controller.frame_end();
        QVERIFY(end - start > std::chrono::seconds(2));
        QStringList after;
        int stato_ticks = 0;
        for (const Handled& item : recorder.log) {
            if (item.what == QStringLiteral("start"))
                continue;
            // Nothing of the program's own runs while the frame goes out (a few ms for the reader to see
            // the frame's last bytes).
            QVERIFY2(item.at > end - milliseconds(100),
                     qPrintable(QStringLiteral("%1 handled %2 ms before the frame ended")
                                    .arg(item.what)
                                    .arg(std::chrono::duration_cast<milliseconds>(end - item.at).count())));
            if (item.what == QStringLiteral("tm_stato")) {
                if (item.at < end + milliseconds(500))
                    ++stato_ticks;
                continue;
            }
            if (!after.contains(item.what))
                after << item.what;
        }
        // The status timer fell due several times during the frame and runs once after it.
        QCOMPARE(stato_ticks, 1);
        QCOMPARE(after.count(QStringLiteral("tm_timeout")), 1);
        QVERIFY(after.contains(QStringLiteral("bytes")));
        // The operator's input in the order it was given; the close last, after the key's own frame.
        const QStringList input = [&] {
            QStringList only;
            for (const QString& what : after)
                if (what == QStringLiteral("click") || what == QStringLiteral("key") ||
                    what == QStringLiteral("close"))
                    only << what;
            return only;
        }();
        QCOMPARE(input,
                 (QStringList{QStringLiteral("click"), QStringLiteral("key"), QStringLiteral("close")}));
        // Nothing reached the controller inside the table frame. The key was typed while the write waited
        // for its reply: it goes out after the reply as its own one-character frame, unless the window's
        // close, which ends the write and drops what waits behind it, was handled before the reply (the
        // order of the port's bytes and the held input after a wait is the event loop's).
        const QByteArray seen = controller.seen();
        QVERIFY2(seen.endsWith("65000\t65000\r\na") || seen.endsWith("65000\t65000\r\n"),
                 seen.right(20).toHex().constData());

        windows.reset();
        qunsetenv("TANKDEF_COM1");
        QDir::setCurrent(old_folder);
    }
};

int main(int argc, char* argv[]) {
    return run_under_display(argc, argv, [&] {
        TestXvfbFrameOrder test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "test_xvfb_frame_order.moc"
