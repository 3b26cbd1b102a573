/*
 * Runs a private Xvfb server as a child process for a test program and points the program at it.
 * The server writes its display number into a pipe, which sets DISPLAY and the xcb platform.
 * g_xvfb holds the child's pid between start_display and stop_display. run_under_display calls
 * them in that order, with a QApplication that lives only while the test body runs.
 */
#include "tests/e2e/xvfb_display.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
pid_t g_xvfb = -1;
} // namespace

bool start_display() {
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    // The child closes the read end and becomes Xvfb; if exec fails it exits with 127, and the
    // parent's read then sees end of file and returns false.
    g_xvfb = ::fork();
    if (g_xvfb == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    // Xvfb writes the number followed by a newline, so reading stops at the newline or when the
    // write end closes.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
        return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

void stop_display() {
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        ::waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

void xdotool(const QString& arguments) {
    const QByteArray command = "xdotool " + arguments.toLocal8Bit();
    [[maybe_unused]] const int status = std::system(command.constData());
}

QString click_command(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return QStringLiteral("mousemove --sync %1 %2 click 1").arg(at.x()).arg(at.y());
}

int run_under_display(int argc, char* argv[], const std::function<int()>& run) {
    if (!start_display()) {
        std::fprintf(stderr, "no virtual display (Xvfb) could be started\n");
        return 1;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        status = run();
    }
    stop_display();
    return status;
}
