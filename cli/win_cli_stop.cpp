#include "cli/cli_stop.h"

#include "core/event_hold.h"

#include <QObject>
#include <QPointer>

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

// Windows has no signals for a console program: Ctrl+C and Ctrl+Break reach it as calls of a handler on a
// thread of the system's, and act as SIGINT does on Linux. The first is counted at once and runs `on_first`
// from the event loop; a second writes the armed texts and ends the process. Closing the console (or logging
// off) leaves the process about five seconds: it ends at once, after the same texts.

namespace {

std::atomic<int> g_received{0};
int g_exit_status = 1;
QPointer<QObject> g_context;
std::function<void()> g_on_first;

// What a stop at once prints on one stream.
struct StopText {
    std::array<char, kStopTextMax> bytes{};
    DWORD length = 0;
    void set(const QByteArray& text) {
        length = DWORD(std::min<qsizetype>(text.size(), kStopTextMax));
        std::memcpy(bytes.data(), text.constData(), length);
    }
    void write_to(HANDLE handle) const {
        DWORD written = 0;
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            WriteFile(handle, bytes.data(), length, &written, nullptr);
    }
};

// Two sets: the program fills the one the handler does not read, then switches to it.
struct StopTexts {
    StopText err;
    StopText out;
};
std::array<StopTexts, 2> g_texts{};
std::atomic<int> g_shown_text{0};

[[noreturn]] void stop_at_once() {
    const StopTexts& shown = g_texts[size_t(g_shown_text.load())];
    shown.err.write_to(GetStdHandle(STD_ERROR_HANDLE));
    shown.out.write_to(GetStdHandle(STD_OUTPUT_HANDLE));
    ExitProcess(UINT(g_exit_status));
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (++g_received >= 2)
            stop_at_once();
        if (g_context)
            post_work(g_context, [] {
                if (g_on_first)
                    g_on_first();
            });
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        ++g_received;
        stop_at_once();
    default:
        return FALSE;
    }
}

} // namespace

void install_stop_signals(QObject* context, int exit_status, std::function<void()> on_first) {
    g_exit_status = exit_status;
    g_context = context;
    g_on_first = std::move(on_first);
    // Posted work is carried by the event hold's filter, installed here on the program's own thread.
    post_work(context, [] {});
    SetConsoleCtrlHandler(&on_console_event, TRUE);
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
