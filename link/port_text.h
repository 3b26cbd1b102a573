#pragma once

#include <QString>

// The port as the operator typed or chose it: a COM number ("3", "COM3"), a device path ("/dev/ttyUSB0",
// "./com1"), or neither.
struct PortText {
    enum class Kind { Invalid, Com, Device };
    Kind kind = Kind::Invalid;
    qint32 number = 0; // Com: the number as typed; the window opens its low 16 bits, the CLI refuses
                       // one outside 1..65535
    QString device;    // Device: the path as typed
    // The port's name in a profile and in messages: "COM3" or the device path; empty when invalid.
    QString name() const;
    friend bool operator==(const PortText&, const PortText&) = default;
};

// A text with a "/" is a device path; otherwise the number, after an optional "COM" (any case), is read as
// every typed integer is (an optional sign and decimal digits, 32 bits). Anything else is invalid.
PortText parse_port_text(const QString& text);
