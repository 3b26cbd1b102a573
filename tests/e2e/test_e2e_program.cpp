/*
 * Runs the program and its window set against an X server of the test's own, and checks how
 * signals end the program. main starts Xvfb before the application object, so DISPLAY already
 * points at it when Qt connects, and publishes the server through g_x. The title tests read each
 * window's WM_NAME and _NET_WM_NAME back through xprop, and find the program's mapped windows
 * through xdotool; they skip when no server came up. The signal test runs the binary offscreen, so
 * it needs no server.
 */
#include "core/dialogs.h"
#include "core/tipi.h"
#include "tests/e2e/session.h"
#include "tests/support/scripted_dialogs.h"
#include "window/window_set.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using sim::FrameKind;

namespace {

// How long poll waits for each next character of the display number before giving up.
constexpr int kXStartMs = 30000;

// A virtual X server of this test's own, started before the application object so the whole test (and
// the programs it starts) run on it. Without Xvfb the tests that need it skip.
class XServer {
public:
    // If Xvfb is not found, or the pipe, the fork or the display read fails, DISPLAY is left
    // untouched and running() stays false.
    XServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        int ready[2] = {-1, -1};
        if (xvfb.isEmpty() || ::pipe(ready) != 0)
            return;
        // Both exec arguments are built before fork, so the child only closes, calls execl and, if
        // that fails, calls _exit.
        const QByteArray program = QFile::encodeName(xvfb);
        // The write end's descriptor number, as text for -displayfd; the child keeps the
        // descriptor across exec.
        const QByteArray fd = QByteArray::number(ready[1]);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // -displayfd picks a free display number and writes it to the pipe once the server listens.
            ::execl(program.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                    "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // fork failed: m_pid stays -1, so the destructor signals nothing.
        if (pid < 0) {
            ::close(ready[0]);
            return;
        }
        // Set as soon as a child exists, so the destructor stops it even when no display number
        // arrives.
        m_pid = pid;
        QByteArray number;
        pollfd waiting{ready[0], POLLIN, 0};
        // Reads one byte at a time until a line feed, end of file, a read error or 30 seconds of
        // silence; "99\n" gives number "99" and display ":99".
        while (::poll(&waiting, 1, kXStartMs) > 0) {
            char c = 0;
            if (::read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number.append(c);
        }
        ::close(ready[0]);
        // The server exited or stayed silent: no display, but the child is still killed and reaped
        // in the destructor.
        if (number.isEmpty())
            return;
        m_display = ":" + number;
        // Processes started later with the system environment inherit these, so the program under
        // test uses the same server.
        qputenv("DISPLAY", m_display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // SIGTERM, then a blocking waitpid, so no zombie is left behind.
    ~XServer() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    // A copy would kill and reap the same child a second time.
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !m_display.isEmpty(); }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

// Set in main around qExec and dereferenced by the slots without a check.
XServer* g_x = nullptr;

// The window's title as the X server holds it for a window manager: WM_NAME and _NET_WM_NAME, which
// must agree; otherwise what xprop said.
QString x_title(WId window) {
    // With -notype xprop prints lines like WM_NAME = "Tanks definition"; the text between the
    // first and last quote of each line is kept.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
                 QStringLiteral("WM_NAME"), QStringLiteral("_NET_WM_NAME")});
    // The angle brackets keep this from ever matching a real title, so QTRY callers retry.
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("<no answer>");
    QStringList titles;
    const QString said = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    for (const QString& line : said.split(u'\n')) {
        const qsizetype open = line.indexOf(u'"');
        const qsizetype close = line.lastIndexOf(u'"');
        if (open >= 0 && close > open)
            titles << line.mid(open + 1, close - open - 1);
    }
    // Unless both properties are present and equal, the raw output comes back inside angle
    // brackets, which the callers take as not yet there.
    if (titles.size() == 2 && titles[0] == titles[1])
        return titles[0];
    return QStringLiteral("<%1>").arg(said);
}

// The visible windows of a process (the program maps only its main window at start-up).
QStringList visible_windows(qint64 pid) {
    // xdotool prints one decimal window id per line; a timeout yields an empty list, which the
    // caller's QTRY loop retries.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(pid)});
    if (!xdotool.waitForFinished(10000))
        return {};
    return QString::fromLatin1(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// The program as the operating system sees it: its windows' titles on an X server, and how signals end it.
class TestE2eProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void main_window_title_of_the_program() {
        if (!g_x->running())
            QSKIP("no Xvfb");
        QTemporaryDir dir;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TANKDEF_COM1"), dir.filePath(QStringLiteral("no-such-device")));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(TANKDEF_BINARY), {});
        QVERIFY(program.waitForStarted(10000));
        QStringList windows;
        // The assignment inside the condition keeps the last list found for the count check below.
        QTRY_VERIFY_WITH_TIMEOUT(!(windows = visible_windows(program.processId())).isEmpty(), 30000);
        QCOMPARE(windows.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(x_title(WId(windows.front().toULongLong())),
                                  QStringLiteral("Definizione dei serbatoi"), 10000);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }

    void titles_of_the_window_set() {
        if (!g_x->running())
            QSKIP("no Xvfb");
        QTemporaryDir dir;
        qputenv("TANKDEF_COM1", dir.filePath(QStringLiteral("no-such-device")).toLocal8Bit());
        reset_shared_state();
        ScriptedDialogs answers;
        WindowSet windows;
        windows.window.show();
        QTRY_COMPARE_WITH_TIMEOUT(x_title(windows.window.winId()), QStringLiteral("Definizione dei serbatoi"),
                                  10000);
        // Language 1 gives the English title checked next.
        windows.window.click_language(1);
        QTRY_COMPARE_WITH_TIMEOUT(x_title(windows.window.winId()), QStringLiteral("Tanks definition"), 10000);
        // Empty, the title would show the program's name; it is one blank.
        windows.progress.show_transfer();
        QTRY_COMPARE_WITH_TIMEOUT(x_title(windows.progress.winId()), QStringLiteral(" "), 10000);
        // Unset so that later slots do not inherit this port.
        qunsetenv("TANKDEF_COM1");
    }

    void boxes_carry_the_program_title_data() {
        QTest::addColumn<bool>("question");
        QTest::newRow("error box") << false;
        QTest::newRow("confirmation") << true;
    }
    // The box is modal, so confirm() and error() block this slot; a 20 ms timer on the same event
    // loop reads the box's title and closes it, which lets the call return.
    void boxes_carry_the_program_title() {
        QFETCH(bool, question);
        if (!g_x->running())
            QSKIP("no Xvfb");
        QTemporaryDir dir;
        qputenv("TANKDEF_COM1", dir.filePath(QStringLiteral("no-such-device")).toLocal8Bit());
        reset_shared_state();
        WindowSet windows; // installs the program's own boxes
        windows.window.show();
        QString title;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, &poll, [&poll, &title] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            title = x_title(box->winId());
            if (title.isEmpty() || title.startsWith(u'<'))
                return; // not on the server yet
            poll.stop();
            box->close();
        });
        poll.start();
        if (question)
            dialogs().confirm(QStringLiteral("?"));
        else
            dialogs().error(QStringLiteral("!"));
        QCOMPARE(title, QStringLiteral("tankdef"));
        qunsetenv("TANKDEF_COM1");
    }

    void second_signal_while_the_close_is_held_exits_with_1_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void second_signal_while_the_close_is_held_exits_with_1() {
        QFETCH(int, signal);
        Session session;
        // A folder where the trace file should be: the close cannot write it, shows why and waits.
        QVERIFY(QDir(session.folder()).mkdir(QStringLiteral("APRO.TRC")));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Offscreen needs no X server, so this test does not skip.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TANKDEF_COM1"), session.controller().device_path());
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(session.folder());
        program.start(QStringLiteral(TANKDEF_BINARY), {});
        QVERIFY(program.waitForStarted(10000));
        // Waits for exactly one configuration read and a finished last reply, so the signal comes
        // after the connection has settled.
        QTRY_VERIFY_WITH_TIMEOUT(session.frames_of(FrameKind::ReadConfig).size() == 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!session.controller().replies().empty() &&
                                     session.controller().replies().back().done_us >= 0,
                                 5000);

        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        // The first request closes as the close control would; the box holds the close.
        QVERIFY(!program.waitForFinished(2000));
        // The second signal must end the program with a normal exit and code 1, not kill it.
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
    }
};

// The XServer is built before QApplication, which takes the display from the environment, and it
// is destroyed after the application, so the server outlives Qt's connection to it.
int main(int argc, char* argv[]) {
    XServer x;
    g_x = &x;
    QApplication app(argc, argv);
    TestE2eProgram test;
    const int failures = QTest::qExec(&test, argc, argv);
    g_x = nullptr;
    return failures;
}

#include "test_e2e_program.moc"
