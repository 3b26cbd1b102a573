/*
 * Builds the table that gives COM numbers to the system's serial devices, and words its entries
 * for the chooser in Italian or English. `number_ports` numbers each ttyS slot with hardware
 * behind it by its index plus one. It then numbers ttyUSB and ttyACM adapters upward from the
 * first number past the highest of those, in an order drawn from their /dev/serial by-id and
 * by-path names. Last, it lets configured devices take any number. `configured_ports` reads those
 * from the environment, `serial_links` reads a link folder, and `is_serial_line` classifies a
 * device number against the kernel's tty driver list.
 */
#include "link/port_catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace {

const QString kById = QStringLiteral("/dev/serial/by-id");
const QString kByPath = QStringLiteral("/dev/serial/by-path");
const QString kDevFolder = QStringLiteral("/dev/");

const QRegularExpression& uart_pattern() {
    static const QRegularExpression pattern(QStringLiteral("^ttyS(\\d+)$"));
    return pattern;
}

const QRegularExpression& adapter_pattern() {
    static const QRegularExpression pattern(QStringLiteral("^tty(USB|ACM)(\\d+)$"));
    return pattern;
}

// A ttyS node of the kernel exists for every UART slot the driver reserves; only a slot with hardware
// behind it reports a type other than 0 (PORT_UNKNOWN). The file is world-readable and needs no open.
bool is_real_uart(const QString& sysfs_tty, const QString& name) {
    // Reads `<sysfs_tty>/<name>/type`; a file that will not open or does not hold a number counts
    // as no hardware.
    QFile type(sysfs_tty + u'/' + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int value = type.readAll().trimmed().toInt(&ok);
    return ok && value != 0;
}

const PortRecord* record_named(const std::vector<PortRecord>& records, const QString& name) {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const PortRecord& record) { return record.name == name; });
    return found == records.end() ? nullptr : &*found;
}

// Two adapters of one make and model without serial numbers get the same by-id name from the system, so
// only the one plugged in last has the link; both sort under that name, and then by their sockets.
bool identical_models(const PortRecord& a, const PortRecord& b) {
    // A record is identical to itself, so `sort_name` below always sees the record's own by-id
    // name among the candidates.
    return a.serial_number.isEmpty() && b.serial_number.isEmpty() && a.vendor_id == b.vendor_id &&
           a.product_id == b.product_id && a.manufacturer == b.manufacturer && a.description == b.description;
}

QString sort_name(const std::vector<PortRecord>& adapters, const PortRecord& record) {
    // A serial number makes the by-id name unique, so it is used as it stands.
    if (!record.serial_number.isEmpty())
        return record.by_id;
    // Takes the smallest non-empty by-id name among identical models, so both twins share one name
    // even when only one of them has the link. Example: this record has no by-id name and its twin
    // has "x", so this record sorts under "x".
    QString name = record.by_id;
    for (const PortRecord& other : adapters) {
        if (!other.by_id.isEmpty() && identical_models(record, other) &&
            (name.isEmpty() || other.by_id < name))
            name = other.by_id;
    }
    return name;
}

// A missing name sorts after every present one; the kernel's own numbering comes last.
auto adapter_key(const std::vector<PortRecord>& adapters, const PortRecord& record) {
    const QString id = sort_name(adapters, record);
    const QRegularExpressionMatch kernel = adapter_pattern().match(record.name);
    // Each false sorts before true, so present names come first. The adapter kind is then compared
    // as text ("ACM" before "USB"), and the kernel number as an integer, so ttyUSB2 comes before
    // ttyUSB10.
    return std::make_tuple(id.isEmpty(), id, record.by_path.isEmpty(), record.by_path, kernel.captured(1),
                           kernel.captured(2).toInt());
}

ComAssignment::Source source_of(const QString& name) {
    return uart_pattern().match(name).hasMatch() ? ComAssignment::Source::Uart
                                                 : ComAssignment::Source::Adapter;
}

// The record a configured device names, through its node or its /dev/serial link.
PortRecord record_for_device(const std::vector<PortRecord>& records, const QString& device) {
    for (const PortRecord& record : records) {
        // Empty link names are skipped so that a bare "/dev/serial/by-id/" never matches. With no
        // match the record is empty, and `port_summary` then shows only the device path.
        if (device == kDevFolder + record.name ||
            (!record.by_id.isEmpty() && device == kById + u'/' + record.by_id) ||
            (!record.by_path.isEmpty() && device == kByPath + u'/' + record.by_path))
            return record;
    }
    return PortRecord{};
}

} // namespace

std::vector<ComAssignment> number_ports(const std::vector<PortRecord>& records, const QString& sysfs_tty,
                                        const std::map<int, QString>& configured) {
    std::map<int, ComAssignment> ports;

    // Adapters start at COM1 when no ttyS slot has hardware.
    int next = 1; // the first adapter's number
    const QStringList nodes =
        QDir(sysfs_tty).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& node : nodes) {
        const QRegularExpressionMatch uart = uart_pattern().match(node);
        if (!uart.hasMatch() || !is_real_uart(sysfs_tty, node))
            continue;
        // ttyS3 becomes COM4. With ttyS0 and ttyS3 present, `next` ends at 5, so the first adapter
        // is COM5.
        const int number = uart.captured(1).toInt() + 1;
        const PortRecord* known = record_named(records, node);
        ports[number] = ComAssignment{number, kDevFolder + node, ComAssignment::Source::Uart,
                                      known ? *known : PortRecord{node, {}, {}, {}, {}, {}, 0, 0}};
        next = std::max(next, number + 1);
    }

    std::vector<PortRecord> adapters;
    for (const PortRecord& record : records) {
        // A name listed twice is kept once; the first record wins.
        if (adapter_pattern().match(record.name).hasMatch() && !record_named(adapters, record.name))
            adapters.push_back(record);
    }
    std::vector<PortRecord> ordered = adapters;
    // Keys are recomputed on every comparison, always against the unsorted `adapters`, so twins
    // resolve to the same name whatever the sort has moved.
    std::sort(ordered.begin(), ordered.end(), [&](const PortRecord& a, const PortRecord& b) {
        return adapter_key(adapters, a) < adapter_key(adapters, b);
    });
    for (const PortRecord& record : ordered) {
        // Adapters take consecutive numbers from `next`; there are no gaps after the UARTs.
        ports[next] = ComAssignment{next, kDevFolder + record.name, ComAssignment::Source::Adapter, record};
        ++next;
    }

    for (const auto& [number, device] : configured) {
        const PortRecord known = record_for_device(records, device);
        // A configured number replaces whatever UART or adapter held it, and the replaced device
        // gets no other number. A configured device can therefore also appear under its own
        // earlier number.
        ports[number] = ComAssignment{number, device, ComAssignment::Source::Configured, known};
    }

    std::vector<ComAssignment> out;
    out.reserve(ports.size());
    // The map keeps the numbers ordered, so the result is sorted by COM number.
    for (auto& [number, port] : ports)
        out.push_back(std::move(port));
    return out;
}

std::optional<ComAssignment> find_com(const std::vector<ComAssignment>& ports, int number) {
    const auto found = std::find_if(ports.begin(), ports.end(),
                                    [number](const ComAssignment& port) { return port.number == number; });
    if (found == ports.end())
        return std::nullopt;
    return *found;
}

QString port_summary(const ComAssignment& port, int language) {
    const bool italian = language == 0;
    const PortRecord& record = port.record;
    // This is the case of a configured device that matches no known record.
    if (record.name.isEmpty())
        return port.device;
    QString what;
    // A ttyS name always reads as built-in, even for a configured device. Otherwise the adapter's
    // description is preferred, then its maker, then a generic wording.
    if (source_of(record.name) == ComAssignment::Source::Uart)
        what = italian ? QStringLiteral("porta seriale integrata") : QStringLiteral("built-in serial port");
    else if (!record.description.isEmpty())
        what = record.description;
    else if (!record.manufacturer.isEmpty())
        what = record.manufacturer;
    else
        what = italian ? QStringLiteral("adattatore seriale USB") : QStringLiteral("USB serial adapter");
    return QStringLiteral("%1, %2").arg(port.device, what);
}

QString port_tip(const std::vector<ComAssignment>& ports, int number, int language) {
    const bool italian = language == 0;
    const std::optional<ComAssignment> port = find_com(ports, number);
    if (!port)
        return (italian ? QStringLiteral("COM%1 \u2014 nessun dispositivo")
                        : QStringLiteral("COM%1 \u2014 no device"))
            .arg(number);
    // Example: "COM4 — /dev/ttyS3, built-in serial port".
    QString tip = QStringLiteral("COM%1 \u2014 %2").arg(number).arg(port_summary(*port, language));
    if (!port->record.serial_number.isEmpty())
        tip += (italian ? QStringLiteral(" (numero di serie %1)") : QStringLiteral(" (serial %1)"))
                   .arg(port->record.serial_number);
    return tip;
}

namespace {
// The chooser speaks English (1) until `set_chooser_language` is called.
int g_chooser_language = 1;
} // namespace

void set_chooser_language(int language) {
    g_chooser_language = language;
}

int chooser_language() {
    return g_chooser_language;
}

std::map<int, QString> configured_ports() {
    // Takes one to five digits; leading zeros are allowed, so TANKDEF_COM007 configures COM7.
    static const QRegularExpression pattern(QStringLiteral("^TANKDEF_COM(\\d{1,5})$"));
    std::map<int, QString> out;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys()) {
        const QRegularExpressionMatch match = pattern.match(key);
        if (!match.hasMatch())
            continue;
        const QString value = environment.value(key);
        const int number = match.captured(1).toInt();
        // An empty value, or the number 0, is ignored.
        if (!value.isEmpty() && number > 0)
            out[number] = value;
    }
    return out;
}

std::map<QString, QString> serial_links(const QString& folder) {
    std::map<QString, QString> out;
    const QFileInfoList links =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        if (!link.isSymLink())
            continue;
        // The key is the node the link resolves to (for example ttyUSB0) and the value is the
        // link's own name. When two links resolve to one node, the one listed last wins. A link
        // that resolves to nothing gives an empty name and is skipped.
        const QString node = QFileInfo(link.canonicalFilePath()).fileName();
        if (!node.isEmpty())
            out[node] = link.fileName();
    }
    return out;
}

bool is_serial_line(const QByteArray& tty_drivers, DeviceNumber device,
                    const std::set<DeviceNumber>& own_terminals) {
    // A device on the program's own terminal list is rejected before the driver list is read.
    if (own_terminals.count(device) != 0)
        return false;
    for (const QByteArray& line : tty_drivers.split('\n')) {
        // name, node prefix, major, minors ("64-95" or "64"), type
        const QList<QByteArray> fields = line.simplified().split(' ');
        // `simplified` collapses runs of blanks, so a column of padding yields single fields;
        // shorter lines, blank ones included, are skipped.
        if (fields.size() < 5)
            continue;
        bool ok = false;
        const unsigned major_number = fields[2].toUInt(&ok);
        if (!ok || major_number != device.first)
            continue;
        const QList<QByteArray> range = fields[3].split('-');
        bool first_ok = false;
        bool last_ok = true;
        const unsigned first = range[0].toUInt(&first_ok);
        // A single minor such as "64" is taken as the range 64..64.
        const unsigned last = range.size() > 1 ? range[1].toUInt(&last_ok) : first;
        if (!first_ok || !last_ok || device.second < first || device.second > last)
            continue;
        const QByteArray& type = fields[4];
        // The first line whose major number and minor range match decides the answer alone.
        // Example: major 4, minors "64-95", type "serial" makes (4, 70) a serial line.
        return type == "serial" || type == "pty:slave";
    }
    return false;
}
