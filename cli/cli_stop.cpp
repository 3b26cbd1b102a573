/*
 * Handles SIGINT and SIGTERM with a socket pair. The handler counts each signal. On the first, it
 * writes one byte to the pair, and a QSocketNotifier on the other end runs `on_first` later from
 * the event loop rather than inside the handler. From the second signal on, the handler prints the
 * armed texts and calls _exit. The texts sit in two fixed buffer sets: set_stop_at_once_text fills
 * the set not shown and only then switches g_shown_text, so a signal that lands mid-update still
 * reads a complete set.
 */
#include "cli/cli_stop.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is written by the handler and index 1 is read by the notifier; -1 means the pair has not
// been made yet.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_received = 0;
volatile std::sig_atomic_t g_exit_status = 1;

// What the second signal prints on one stream.
struct StopText {
    std::array<char, kStopTextMax> bytes{};
    std::size_t length = 0;
    void set(const QByteArray& text) {
        length = std::min<std::size_t>(std::size_t(text.size()), kStopTextMax);
        std::memcpy(bytes.data(), text.constData(), length);
    }
    // A short or failed write is ignored, since a signal handler has nothing else it could do.
    void write_to(int fd) const { [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), length); }
};

// Two sets: the program fills the one the handler does not read, then switches to it.
struct StopTexts {
    StopText err;
    StopText out;
};
std::array<StopTexts, 2> g_texts{};
volatile std::sig_atomic_t g_shown_text = 0;

void on_signal(int) {
    g_received = g_received + 1;
    if (g_received >= 2) {
        const StopTexts& shown = g_texts[size_t(g_shown_text)];
        shown.err.write_to(STDERR_FILENO);
        shown.out.write_to(STDOUT_FILENO);
        ::_exit(g_exit_status);
    }
    // Only a write on a file descriptor happens here; the Qt-side work waits for the notifier.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

} // namespace

void install_stop_signals(QObject* context, int exit_status, std::function<void()> on_first) {
    g_exit_status = exit_status;
    // The pair is made once: a later install reuses it. If socketpair fails, nothing is installed
    // and the signals keep their default action.
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [on_first = std::move(on_first)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], &byte, 1);
        on_first();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets a system call interrupted by the first signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_signals_received() {
    return g_received;
}

void set_stop_at_once_text(const QByteArray& err, const QByteArray& out) {
    const int spare = 1 - g_shown_text;
    g_texts[size_t(spare)].err.set(err);
    g_texts[size_t(spare)].out.set(out);
    g_shown_text = spare;
}
