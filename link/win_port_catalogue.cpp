#include "link/port_catalogue.h"

#include "core/constants.h"

#include <QRegularExpression>

#include <windows.h>

// The machine's ports as Windows names them: COM n is the device "\\.\COMn", and the system's name for
// what stands behind it ("\Device\Serial0", "\Device\VCP0") is the description, where it gives one.

namespace {

QString system_device_name(int number) {
    const std::wstring name = QStringLiteral("COM%1").arg(number).toStdWString();
    wchar_t target[MAX_PATH] = {};
    const DWORD length = QueryDosDeviceW(name.c_str(), target, MAX_PATH);
    if (length == 0)
        return QString();
    return QString::fromWCharArray(target); // the first of the names, up to its terminator
}

} // namespace

std::vector<ComAssignment> current_ports() {
    std::map<int, ComAssignment> ports;
    for (int number = 1; number <= limits::kChooserPorts; ++number) {
        const QString target = system_device_name(number);
        if (target.isEmpty())
            continue;
        PortRecord record;
        record.name = QStringLiteral("COM%1").arg(number);
        record.description = target;
        ports[number] = ComAssignment{number, QStringLiteral("\\\\.\\COM%1").arg(number),
                                      ComAssignment::Source::Adapter, record};
    }
    for (const auto& [number, device] : configured_ports())
        ports[number] = ComAssignment{number, device, ComAssignment::Source::Configured, PortRecord{}};
    std::vector<ComAssignment> out;
    out.reserve(ports.size());
    for (auto& [number, port] : ports)
        out.push_back(std::move(port));
    return out;
}

bool names_serial_line(const QString& path) {
    // Only a COM device is opened by a typed name, never a file or another device of the system's.
    static const QRegularExpression pattern(QStringLiteral("^(\\\\\\\\\\.\\\\)?COM[1-9]\\d{0,4}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(path).hasMatch();
}
