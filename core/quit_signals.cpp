#include "core/quit_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_pending = 0;

// Set while `on_quit` runs. It returns at once unless the close is held (an error box waits for the
// operator); a second quit request meanwhile ends the program on the spot.
volatile std::sig_atomic_t g_quit_running = 0;
volatile std::sig_atomic_t g_held_quit_exit = 1;

struct QuitRunning {
    QuitRunning() { g_quit_running = 1; }
    ~QuitRunning() { g_quit_running = 0; }
    QuitRunning(const QuitRunning&) = delete;
    QuitRunning& operator=(const QuitRunning&) = delete;
};

void on_signal(int) {
    g_pending = 1;
    if (g_quit_running)
        ::_exit(g_held_quit_exit);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

} // namespace

void on_quit_signals(QObject* context, std::function<void()> on_quit, int immediate_status) {
    g_held_quit_exit = immediate_status;
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [on_quit = std::move(on_quit)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], &byte, 1);
        g_pending = 0;
        // A request that came before the first one was taken up, and is read inside its error box.
        if (g_quit_running)
            ::_exit(g_held_quit_exit);
        const QuitRunning running;
        on_quit();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void on_console_close(std::function<void()>) {
    // A terminal's hang-up arrives as SIGHUP, which keeps its default action.
}

bool quit_signal_pending() {
    return g_pending != 0;
}
