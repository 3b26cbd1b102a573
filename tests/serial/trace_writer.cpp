// Not a test: one open period on a pseudo-terminal of its own, run by test_serial_port as an unprivileged
// user in a folder that user may not write. Moves one byte and closes the port, which writes APRO.TRC in
// the current folder. Prints "closed" or the close's error followed by "open"/"closed"; exit code 0 when
// the first close succeeded.
#include "core/errors.h"
#include "link/serial_port.h"
#include "sim/pty.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        PseudoTerminal line;
        ComPort port;
        port.setDevicePath(line.device_path());
        port.setOpen(true);
        port.WriteString("T");
        if (line.read_exactly(1, 10000) != "T") {
            std::puts("the byte did not arrive");
            return 2;
        }
        try {
            port.setOpen(false);
        } catch (const TankdefError& error) {
            std::printf("%s\n%s\n", qPrintable(error.text()), port.Open() ? "open" : "closed");
            port.setOpen(false);
            return 1;
        }
        std::puts("closed");
        return 0;
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
        return 3;
    }
}
