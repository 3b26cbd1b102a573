#pragma once

#include <QString>

#include <functional>

class QWidget;

// A virtual display of the test's own, and input sent through it as the operator's would be.

// Starts Xvfb on a free display number and points the program at it (DISPLAY, the xcb platform).
bool start_display();
void stop_display();
// Runs xdotool with these arguments and waits for it.
void xdotool(const QString& arguments);
// A left click at the middle of `widget`, through the display server; safe to call from any thread once
// the position is known.
QString click_command(QWidget* widget);
// A test program's main under a display of its own: starts it, makes the application (which stays up when
// its last window closes), returns what `run` returns, stops the display; 1 when none could be started.
int run_under_display(int argc, char* argv[], const std::function<int()>& run);
