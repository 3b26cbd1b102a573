#pragma once

#include <functional>

class QObject;

// SIGINT and SIGTERM (on Windows Ctrl+C and Ctrl+Break) run `on_quit` from the event loop (the window
// closes as its own close control would, so a logout or Ctrl+C still closes the port and writes the trace).
// The signal handler only writes a byte; `on_quit` runs in the loop, for as long as `context` lives. A
// second signal while `on_quit` is still running (its close held by an error box; on Windows also while
// the first is still pending) ends the process at once with exit status `immediate_status`.
void on_quit_signals(QObject* context, std::function<void()> on_quit, int immediate_status = 1);

// Windows only: closing the console window (or logging off) runs `report` on a thread of the system's and
// ends the process at once with the status above; the system allows it about five seconds.
void on_console_close(std::function<void()> report);

// Whether a signal has arrived that `on_quit` has not yet run for: true while a frame holds the quit back.
bool quit_signal_pending();
