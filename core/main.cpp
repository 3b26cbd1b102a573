/*
 * Runs the main window in Qt's event loop, where SIGINT or SIGTERM closes it as its close control
 * would.
 */
#include "core/quit_signals.h"
#include "window/window_set.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    WindowSet windows;
    on_quit_signals(&windows.window, [&windows] { windows.window.close(); });
    windows.window.show();
    return app.exec();
}
