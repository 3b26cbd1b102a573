/*
 * Reads the port as typed into a PortText and gives back its name. A "/" anywhere makes the whole
 * text a device path. Otherwise "COM7", "com7" and "7" all give COM 7, and a failed read leaves an
 * invalid port with number 0.
 */
#include "link/port_text.h"

#include "core/convert.h"

QString PortText::name() const {
    switch (kind) {
    case Kind::Com:
        return QStringLiteral("COM%1").arg(number);
    case Kind::Device:
        return device;
    case Kind::Invalid:
        break;
    }
    return QString();
}

PortText parse_port_text(const QString& text) {
    PortText port;
    if (text.contains(u'/')) {
        port.kind = PortText::Kind::Device;
        port.device = text;
        return port;
    }
    const QString digits = text.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) ? text.mid(3) : text;
    if (try_str_to_int(digits, port.number))
        port.kind = PortText::Kind::Com;
    else
        port.number = 0;
    return port;
}
