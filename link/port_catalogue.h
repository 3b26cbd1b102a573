#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// One serial device the system reports: its node and what the system knows about it.
struct PortRecord {
    QString name;          // the node's name, "ttyUSB0"
    QString by_id;         // its name in /dev/serial/by-id, empty when it has none
    QString by_path;       // its name in /dev/serial/by-path, empty when it has none
    QString description;   // "FT232R USB UART"
    QString manufacturer;  // "FTDI"
    QString serial_number; // empty when the adapter has none
    quint16 vendor_id = 0; // 0: not reported
    quint16 product_id = 0;
    friend bool operator==(const PortRecord&, const PortRecord&) = default;
};

// What COM `number` opens.
struct ComAssignment {
    enum class Source { Configured, Uart, Adapter };
    int number = 0;
    QString device; // "/dev/ttyUSB0", or the configured name as it was given
    Source source = Source::Uart;
    PortRecord record; // what is known of the device; empty fields when nothing is
    friend bool operator==(const ComAssignment&, const ComAssignment&) = default;
};

// The COM numbers of a Linux machine, lowest first. `configured` (COM number -> device, from
// TANKDEF_COM<n>) wins over everything. A ttyS<k> node whose `<sysfs_tty>/ttyS<k>/type` is not 0 is a
// real UART and is COM k+1. USB and ACM adapters (`ttyUSB*`, `ttyACM*` among `records`) follow the highest
// real UART (COM1 on a machine without one), ordered by their by-id name and, for identical adapters
// without a serial number, by their by-path name, so the numbers do not depend on plug order.
std::vector<ComAssignment> number_ports(const std::vector<PortRecord>& records, const QString& sysfs_tty,
                                        const std::map<int, QString>& configured);

// The assignment of `number` in `ports`, if any.
std::optional<ComAssignment> find_com(const std::vector<ComAssignment>& ports, int number);

// "/dev/ttyUSB0, FT232R USB UART": the device and what it is; only the device when nothing is known. Words
// of our own in `language` (0 Italian, 1 English).
QString port_summary(const ComAssignment& port, int language = 1);
// The port list's tip for COM `number`: "COM2 — /dev/ttyUSB0, FT232R USB UART (serial 12345)", or
// "COM4 — no device".
// In Italian (`language` 0): "COM4 — nessun dispositivo", "(numero di serie 12345)".
QString port_tip(const std::vector<ComAssignment>& ports, int number, int language = 1);

// The language of our own words in the port chooser's entries ("no device", "USB serial adapter"): 0
// Italian, 1 English (the default). The window sets it with its own at every language switch.
void set_chooser_language(int language);
int chooser_language();

// The machine's ports now: the system's port list, the /dev/serial links, /sys/class/tty and the
// TANKDEF_COM<n> settings. Read afresh at every call, so an adapter plugged in meanwhile is found.
std::vector<ComAssignment> current_ports();

// The TANKDEF_COM<n> settings of the environment (empty values are no setting).
std::map<int, QString> configured_ports();

// Node name -> link name for the symbolic links in `folder` ("/dev/serial/by-id").
std::map<QString, QString> serial_links(const QString& folder);

// A character device's major and minor number.
using DeviceNumber = std::pair<unsigned, unsigned>;

// Whether a typed device may be opened as a serial line: the character device `device` belongs to a
// serial or pseudo-terminal-slave driver of `tty_drivers` (the text of /proc/tty/drivers) and is none of
// `own_terminals` (the terminals this program itself runs on). /dev/tty, /dev/console, /dev/ptmx, the
// virtual consoles and the pseudo-terminal masters are never serial lines; nothing else is opened, so a
// mistyped path never reaches a device whose opening has effects of its own.
bool is_serial_line(const QByteArray& tty_drivers, DeviceNumber device,
                    const std::set<DeviceNumber>& own_terminals);

// Whether the device `path` names (symbolic links followed) is one is_serial_line accepts on this
// machine, with this program's own terminals (standard input, output, error and the controlling
// terminal) excluded.
bool names_serial_line(const QString& path);
