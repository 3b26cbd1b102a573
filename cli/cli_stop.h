#pragma once

#include <QByteArray>

#include <functional>

class QObject;

// SIGINT and SIGTERM for tankdef-cli. The first one runs `on_first` from the event loop (the command stops
// after the request in progress) and is counted at once, so a step that holds the loop, a table frame on
// the line, can see it and say how long it still takes. A second one stops the program at once: the
// signal handler writes the armed text to standard error and ends the process with `exit_status`.
void install_stop_signals(QObject* context, int exit_status, std::function<void()> on_first);

// How many stop signals came so far.
int stop_signals_received();

// The texts the second signal prints, for what is in progress at that moment: `err` to standard error (a
// whole line, or several), `out` to standard output (with --json, the one document); at most kStopTextMax
// bytes of each are kept.
inline constexpr int kStopTextMax = 2048;
void set_stop_at_once_text(const QByteArray& err, const QByteArray& out = {});
