/*
 * Lists the machine's serial ports and decides whether a typed path names a serial line.
 * current_ports gathers adapter records from Qt SerialPort, adds any USB or ACM node that sysfs
 * shows but Qt missed, attaches each port's by-id and by-path links, and hands the records to
 * number_ports along with the configured ports. names_serial_line on Linux accepts only a
 * character device, and builds a set of the process's own terminals for is_serial_line to check
 * against /proc/tty/drivers.
 */
#include "link/port_catalogue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

// The machine's ports as Linux and Qt SerialPort report them.

namespace {

const QString kSysfsTty = QStringLiteral("/sys/class/tty");
const QString kById = QStringLiteral("/dev/serial/by-id");
const QString kByPath = QStringLiteral("/dev/serial/by-path");

bool is_adapter_node(const QString& node) {
    // Matches adapter nodes such as ttyUSB0 or ttyACM12, but not UART nodes such as ttyS0.
    static const QRegularExpression pattern(QStringLiteral("^tty(USB|ACM)(\\d+)$"));
    return pattern.match(node).hasMatch();
}

bool has_record(const std::vector<PortRecord>& records, const QString& name) {
    return std::any_of(records.begin(), records.end(),
                       [&](const PortRecord& record) { return record.name == name; });
}

} // namespace

std::vector<ComAssignment> current_ports() {
    const std::map<QString, QString> by_id = serial_links(kById);
    const std::map<QString, QString> by_path = serial_links(kByPath);
    // A port with no link in the directory gets an empty string.
    auto link_of = [](const std::map<QString, QString>& links, const QString& name) {
        const auto found = links.find(name);
        return found == links.end() ? QString() : found->second;
    };
    const QStringList nodes =
        QDir(kSysfsTty).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    const bool adapters = std::any_of(nodes.begin(), nodes.end(), is_adapter_node);
    std::vector<PortRecord> records;
    // The system's list walks every device the machine has (a tenth of a second on a busy machine), and
    // only adapters need what it tells; UARTs are numbered from sysfs alone.
    const QList<QSerialPortInfo> infos =
        adapters ? QSerialPortInfo::availablePorts() : QList<QSerialPortInfo>();
    for (const QSerialPortInfo& info : infos) {
        PortRecord record;
        record.name = info.portName();
        record.by_id = link_of(by_id, record.name);
        record.by_path = link_of(by_path, record.name);
        record.description = info.description();
        record.manufacturer = info.manufacturer();
        record.serial_number = info.serialNumber();
        // A missing vendor or product identifier is stored as 0.
        record.vendor_id = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
        record.product_id = info.hasProductIdentifier() ? info.productIdentifier() : 0;
        records.push_back(record);
    }
    // An adapter the system list missed still counts: the kernel lists it under /sys/class/tty.
    for (const QString& node : nodes) {
        // The name check keeps a node that the system list already reported from being recorded
        // twice.
        if (is_adapter_node(node) && !has_record(records, node))
            records.push_back(
                PortRecord{node, link_of(by_id, node), link_of(by_path, node), {}, {}, {}, 0, 0});
    }
    return number_ports(records, kSysfsTty, configured_ports());
}

bool names_serial_line(const QString& path) {
#ifdef Q_OS_LINUX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    std::set<DeviceNumber> own;
    // Standard input, output and error count as the process's own line when they are terminals.
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat terminal {};
        if (::isatty(fd) && ::fstat(fd, &terminal) == 0)
            own.insert({major(terminal.st_rdev), minor(terminal.st_rdev)});
    }
    QFile self_stat(QStringLiteral("/proc/self/stat"));
    if (self_stat.open(QIODevice::ReadOnly)) {
        // "pid (command) state ppid pgrp session tty_nr ...": the command may hold spaces and parentheses.
        const QByteArray text = self_stat.readAll();
        // For "1 (a) b) S 1 1 1 34816 …", the text after the last ')' splits into S, 1, 1, 1,
        // 34816, so fields[4] is tty_nr.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
        bool ok = false;
        // A tty_nr of 0, or too few fields, adds no controlling terminal.
        const quint64 tty = fields.size() > 4 ? fields[4].toULongLong(&ok) : 0;
        if (ok && tty != 0)
            own.insert({major(dev_t(tty)), minor(dev_t(tty))});
    }
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    // If the driver table cannot be read, the path is rejected.
    if (!drivers.open(QIODevice::ReadOnly))
        return false;
    return is_serial_line(drivers.readAll(), {major(info.st_rdev), minor(info.st_rdev)}, own);
#else
    // Without Linux's driver table, any character device is accepted.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
#endif
}
