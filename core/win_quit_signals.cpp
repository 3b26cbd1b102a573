#include "core/quit_signals.h"

#include "core/event_hold.h"

#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

#include <atomic>
#include <cstdio>

// Windows has no signals for a console program: Ctrl+C, Ctrl+Break and the console's close reach it as
// calls of a handler on a thread of the system's. Ctrl+C and Ctrl+Break act as SIGINT does on Linux: the
// first runs `on_quit` from the event loop (so a frame in progress is finished first); another one while
// that is still pending or running ends the process at once. Closing the console (and logging off or
// shutting down) leaves the process about five seconds: it ends at once, after the program's report.

namespace {

std::atomic<bool> g_pending{false};
std::atomic<bool> g_quit_running{false};
int g_immediate_status = 1;
QPointer<QObject> g_context;
std::function<void()> g_on_quit;
std::function<void()> g_on_close;

struct QuitRunning {
    QuitRunning() { g_quit_running = true; }
    ~QuitRunning() { g_quit_running = false; }
    QuitRunning(const QuitRunning&) = delete;
    QuitRunning& operator=(const QuitRunning&) = delete;
};

void run_quit() {
    g_pending = false;
    const QuitRunning running;
    if (g_on_quit)
        g_on_quit();
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (g_pending.exchange(true) || g_quit_running) {
            std::fflush(stdout);
            ExitProcess(UINT(g_immediate_status));
        }
        // Runs when the event loop next turns; a restricted wait or a frame in progress keeps it waiting.
        if (g_context)
            post_work(g_context, &run_quit);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_pending = true;
        if (g_on_close)
            g_on_close();
        else
            std::fputs("stopped at once: the console was closed\n", stderr);
        std::fflush(stdout);
        std::fflush(stderr);
        ExitProcess(UINT(g_immediate_status));
    default:
        return FALSE;
    }
}

} // namespace

void on_quit_signals(QObject* context, std::function<void()> on_quit, int immediate_status) {
    g_context = context;
    g_on_quit = std::move(on_quit);
    g_immediate_status = immediate_status;
    SetConsoleCtrlHandler(&on_console_event, TRUE);
}

void on_console_close(std::function<void()> report) {
    g_on_close = std::move(report);
}

bool quit_signal_pending() {
    return g_pending;
}
