// Which device each COM number opens on Linux, from port records and a fake /sys/class/tty: real UARTs
// keep their numbers, adapters follow in an order that survives replugging, settings win; the port list's
// tips; the rule for typed device paths; the /dev/serial links.
#include "link/port_catalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Records = std::vector<PortRecord>;
using Configured = std::map<int, QString>;

// Builds a USB adapter record with its own serial number, a fixed maker and fixed vendor and
// product IDs. An empty description, as one_adapter passes, makes the tips show the maker instead.
PortRecord adapter(const QString& name, const QString& by_id, const QString& by_path, const QString& serial,
                   const QString& description = QStringLiteral("FT232R USB UART")) {
    // The fields are, in order: name, by-id link, by-path link, description, maker, serial, vendor
    // ID, product ID.
    return PortRecord{name, by_id, by_path, description, QStringLiteral("FTDI"), serial, 0x0403, 0x6001};
}

// Two of the same cable without serial numbers: the system gives both one by-id name, and its link points
// at the one plugged in last.
const QString kCableId = QStringLiteral("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0");
// kSocket1 and kSocket2 differ only in the socket part of the by-path name. For identical cables,
// that part is all that tells them apart.
const QString kSocket1 = QStringLiteral("pci-0000:00:14.0-usb-0:1:1.0-port0");
const QString kSocket2 = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0");
const QString kFtdiId = QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
const QString kChId = QStringLiteral("usb-1a86_USB_Serial-if00-port0");

// Every cable has the same description, maker and IDs and no serial number. The one that lost the
// shared by-id link gets an empty by_id, so only by_path is left to separate them.
PortRecord cable(const QString& name, const QString& by_id, const QString& by_path) {
    return PortRecord{name,
                      by_id,
                      by_path,
                      QStringLiteral("USB-Serial Controller"),
                      QStringLiteral("Prolific Technology Inc."),
                      QString(),
                      0x067b,
                      0x2303};
}

// The record carries only a name. Whether a ttyS node counts as a real UART is read from the sysfs
// type file, as the rows below show.
PortRecord uart(const QString& name) {
    return PortRecord{name, {}, {}, {}, {}, {}, 0, 0};
}

// "ttyS0=4" makes <folder>/ttyS0/type holding 4; a bare "ttyS5" a node without a type file.
void make_sysfs(const QString& folder, const QStringList& nodes) {
    for (const QString& node : nodes) {
        // parts[0] is the node folder. parts[1], if present, is written into its type file with a
        // trailing newline.
        const QStringList parts = node.split(u'=');
        QVERIFY(QDir(folder).mkpath(parts[0]));
        if (parts.size() > 1) {
            QFile type(folder + u'/' + parts[0] + QStringLiteral("/type"));
            QVERIFY(type.open(QIODevice::WriteOnly));
            type.write(parts[1].toLatin1() + '\n');
        }
    }
}

// Returns nodes ttyS<from> to ttyS<to>, inclusive, each of type 0. The numbering gives such a node
// no number even when a record lists it.
QStringList phantoms(int from, int to) {
    QStringList nodes;
    for (int k = from; k <= to; ++k)
        nodes << QStringLiteral("ttyS%1=0").arg(k);
    return nodes;
}

// Text laid out like /proc/tty/drivers: driver name, node prefix, major, minor or minor range, and
// type. is_serial_line reads it to decide which device numbers are lines.
const QByteArray kDrivers = "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                            "/dev/console         /dev/console    5       1 system:console\n"
                            "/dev/ptmx            /dev/ptmx       5       2 system\n"
                            "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
                            "acm                  /dev/ttyACM   166 0-255 serial\n"
                            "usbserial            /dev/ttyUSB   188 0-511 serial\n"
                            "serial               /dev/ttyS       4 64-95 serial\n"
                            "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
                            "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
                            "unknown              /dev/tty        4 1-63 console\n";

} // namespace

// Each data slot builds its case from PortRecord values and a temporary sysfs folder. The
// environment test sets variables and removes them again.
class TestPortCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void numbering_data();
    void numbering();
    void tips_data();
    void tips();
    void serial_line_rule_data();
    void serial_line_rule();
    void serial_links_name_their_nodes();
    void configured_ports_come_from_the_environment();
};

void TestPortCatalogue::numbering_data() {
    // Node specs in make_sysfs form, written under a temporary folder that number_ports reads in
    // place of /sys/class/tty.
    QTest::addColumn<QStringList>("sysfs");
    QTest::addColumn<Records>("records");
    QTest::addColumn<Configured>("configured");
    QTest::addColumn<QStringList>("expected"); // "COMn=device", lowest first

    const QStringList laptop = phantoms(0, 3); // the kernel reserves slots without hardware
    // The record names ttyS0, but its node has type 0, so no UART holds COM1 and the adapter takes
    // it.
    QTest::newRow("laptop with one adapter")
        << (laptop + QStringList{QStringLiteral("ttyUSB0")})
        << Records{uart(QStringLiteral("ttyS0")),
                   adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1, QStringLiteral("A1B2C3"))}
        << Configured{} << QStringList{QStringLiteral("COM1=/dev/ttyUSB0")};
    // Phantom nodes and no records give an empty list.
    QTest::newRow("laptop without any port") << laptop << Records{} << Configured{} << QStringList{};
    // A ttyACM record with no links, description or IDs is still numbered.
    QTest::newRow("acm device without udev links")
        << laptop << Records{PortRecord{QStringLiteral("ttyACM0"), {}, {}, {}, {}, {}, 0, 0}} << Configured{}
        << QStringList{QStringLiteral("COM1=/dev/ttyACM0")};

    const PortRecord ftdi_first =
        adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket2, QStringLiteral("A1B2C3"));
    const PortRecord ch_second = adapter(QStringLiteral("ttyUSB1"), kChId, kSocket1, QStringLiteral("5"));
    // The adapter with kChId on kSocket1 is COM1 here and in the next row, whichever ttyUSB name
    // the kernel gave it. The order therefore does not follow kernel numbers.
    QTest::newRow("two adapters, one order")
        << laptop << Records{ftdi_first, ch_second} << Configured{}
        << QStringList{QStringLiteral("COM1=/dev/ttyUSB1"), QStringLiteral("COM2=/dev/ttyUSB0")};
    PortRecord ch_first = ch_second;
    ch_first.name = QStringLiteral("ttyUSB0");
    PortRecord ftdi_second = ftdi_first;
    ftdi_second.name = QStringLiteral("ttyUSB1");
    QTest::newRow("two adapters, plugged the other way")
        << laptop << Records{ftdi_second, ch_first} << Configured{}
        << QStringList{QStringLiteral("COM1=/dev/ttyUSB0"), QStringLiteral("COM2=/dev/ttyUSB1")};

    // The cable in socket 1 is COM1 whichever was plugged in first (and so got the lower kernel number
    // and lost the by-id link to the other).
    QTest::newRow("identical adapters, socket 1 first")
        << laptop
        << Records{cable(QStringLiteral("ttyUSB0"), QString(), kSocket1),
                   cable(QStringLiteral("ttyUSB1"), kCableId, kSocket2)}
        << Configured{}
        << QStringList{QStringLiteral("COM1=/dev/ttyUSB0"), QStringLiteral("COM2=/dev/ttyUSB1")};
    // Here ttyUSB1 sits in socket 1 and also holds the shared by-id link. It is COM1 because of
    // its socket; its link and kernel number do not decide.
    QTest::newRow("identical adapters, socket 2 first")
        << laptop
        << Records{cable(QStringLiteral("ttyUSB1"), kCableId, kSocket1),
                   cable(QStringLiteral("ttyUSB0"), QString(), kSocket2)}
        << Configured{}
        << QStringList{QStringLiteral("COM1=/dev/ttyUSB1"), QStringLiteral("COM2=/dev/ttyUSB0")};
    // The adapter with its own serial number is COM1 although it sits in socket 3. The identical
    // cables follow by socket, socket 1 before socket 2.
    QTest::newRow("identical adapters beside one with a serial number")
        << laptop
        << Records{cable(QStringLiteral("ttyUSB0"), QString(), kSocket2),
                   adapter(QStringLiteral("ttyUSB1"), kFtdiId,
                           QStringLiteral("pci-0000:00:14.0-usb-0:3:1.0-port0"), QStringLiteral("A1B2C3")),
                   cable(QStringLiteral("ttyUSB2"), kCableId, kSocket1)}
        << Configured{}
        << QStringList{QStringLiteral("COM1=/dev/ttyUSB1"), QStringLiteral("COM2=/dev/ttyUSB2"),
                       QStringLiteral("COM3=/dev/ttyUSB0")};

    // ttySk becomes COM(k+1) for each node of type 4. Phantoms 2–31 take no number, and the
    // adapter follows the highest real UART as COM3.
    QTest::newRow("desktop with two UARTs and an adapter")
        << (QStringList{QStringLiteral("ttyS0=4"), QStringLiteral("ttyS1=4")} + phantoms(2, 31) +
            QStringList{QStringLiteral("ttyUSB0")})
        << Records{uart(QStringLiteral("ttyS0")), uart(QStringLiteral("ttyS1")),
                   adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1, QStringLiteral("A1B2C3"))}
        << Configured{}
        << QStringList{QStringLiteral("COM1=/dev/ttyS0"), QStringLiteral("COM2=/dev/ttyS1"),
                       QStringLiteral("COM3=/dev/ttyUSB0")};
    // A UART the system list leaves out (it could not open it) still holds its number.
    QTest::newRow("UART missing from the records")
        << QStringList{QStringLiteral("ttyS0=4"), QStringLiteral("ttyS1=0")}
        << Records{adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1, QStringLiteral("A1B2C3"))}
        << Configured{}
        << QStringList{QStringLiteral("COM1=/dev/ttyS0"), QStringLiteral("COM2=/dev/ttyUSB0")};
    // ttyS0 and ttyS2 have type 0 and ttyS3 has no type file, so none of them gets a number
    // although the records list them. COM1 stays free, and the adapter takes COM3 after ttyS1.
    QTest::newRow("phantoms around a real UART")
        << QStringList{QStringLiteral("ttyS0=0"), QStringLiteral("ttyS1=4"), QStringLiteral("ttyS2=0"),
                       QStringLiteral("ttyS3")}
        << Records{uart(QStringLiteral("ttyS0")), uart(QStringLiteral("ttyS2")),
                   uart(QStringLiteral("ttyS3")),
                   adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1, QStringLiteral("A1B2C3"))}
        << Configured{}
        << QStringList{QStringLiteral("COM2=/dev/ttyS1"), QStringLiteral("COM3=/dev/ttyUSB0")};
    // The list is ordered by COM number, so COM3 comes before COM11 even though "ttyS10" sorts
    // first by name.
    QTest::newRow("UART beyond the tenth sorts by number")
        << QStringList{QStringLiteral("ttyS10=4"), QStringLiteral("ttyS2=4")} << Records{} << Configured{}
        << QStringList{QStringLiteral("COM3=/dev/ttyS2"), QStringLiteral("COM11=/dev/ttyS10")};

    // The nodes come in name order (ttyS10 before ttyS9); the adapter still follows the highest UART.
    QStringList eleven_uarts;
    QStringList eleven_expected;
    // Eleven real UARTs, ttyS0 to ttyS10, expected as COM1 to COM11.
    for (int k = 0; k <= 10; ++k) {
        eleven_uarts << QStringLiteral("ttyS%1=4").arg(k);
        eleven_expected << QStringLiteral("COM%1=/dev/ttyS%2").arg(k + 1).arg(k);
    }
    // The records list only ttyS9 and ttyS10, yet all eleven typed nodes are numbered, and the
    // adapter gets COM12.
    QTest::newRow("eleven UARTs and an adapter")
        << (eleven_uarts + phantoms(11, 31) + QStringList{QStringLiteral("ttyUSB0")})
        << Records{uart(QStringLiteral("ttyS9")), uart(QStringLiteral("ttyS10")),
                   adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1, QStringLiteral("A1B2C3"))}
        << Configured{} << (eleven_expected + QStringList{QStringLiteral("COM12=/dev/ttyUSB0")});

    // Without settings, ttyS0 would be COM1 and the adapter COM2. Both numbers are set here, and
    // /dev/ttyUSB0 is set as COM7, so it appears only there. The list holds just the three set
    // entries, each taken as written, including a pseudo-terminal and a path under /tmp.
    QTest::newRow("settings win") << (QStringList{QStringLiteral("ttyS0=4")} + phantoms(1, 3))
                                  << Records{adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1,
                                                     QStringLiteral("A1B2C3"))}
                                  << Configured{{1, QStringLiteral("/dev/pts/4")},
                                                {2, QStringLiteral("/tmp/tankdef/com2")},
                                                {7, QStringLiteral("/dev/ttyUSB0")}}
                                  << QStringList{QStringLiteral("COM1=/dev/pts/4"),
                                                 QStringLiteral("COM2=/tmp/tankdef/com2"),
                                                 QStringLiteral("COM7=/dev/ttyUSB0")};
}

void TestPortCatalogue::numbering() {
    QFETCH(QStringList, sysfs);
    QFETCH(Records, records);
    QFETCH(Configured, configured);
    QFETCH(QStringList, expected);
    // The folder is removed when it goes out of scope at the end of the slot.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    make_sysfs(folder.path(), sysfs);
    QStringList got;
    // Each ComAssignment is printed as "COMn=device", so the whole list compares as strings.
    for (const ComAssignment& port : number_ports(records, folder.path(), configured))
        got << QStringLiteral("COM%1=%2").arg(port.number).arg(port.device);
    QCOMPARE(got, expected);
}

void TestPortCatalogue::tips_data() {
    QTest::addColumn<Records>("records");
    QTest::addColumn<Configured>("configured");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("summary"); // what the chooser shows after "COMn "; null: no device

    // The empty description makes the maker appear in its place (row 447).
    const Records one_adapter{
        adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1, QStringLiteral("12345"), QStringLiteral(""))};
    // The tip reads "COMn — device, description (serial s)". The summary drops the COM prefix and
    // the serial.
    QTest::newRow("adapter with a serial number")
        << Records{adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1, QStringLiteral("12345"))}
        << Configured{} << 2 << QStringLiteral("COM2 \u2014 /dev/ttyUSB0, FT232R USB UART (serial 12345)")
        << QStringLiteral("/dev/ttyUSB0, FT232R USB UART");
    QTest::newRow("adapter known only by its maker")
        << one_adapter << Configured{} << 2 << QStringLiteral("COM2 \u2014 /dev/ttyUSB0, FTDI (serial 12345)")
        << QStringLiteral("/dev/ttyUSB0, FTDI");
    // A ttyUSB record with no description, maker or serial gets a generic adapter label.
    QTest::newRow("adapter the system says nothing about")
        << Records{PortRecord{QStringLiteral("ttyUSB0"), {}, {}, {}, {}, {}, 0, 0}} << Configured{} << 2
        << QStringLiteral("COM2 \u2014 /dev/ttyUSB0, USB serial adapter")
        << QStringLiteral("/dev/ttyUSB0, USB serial adapter");
    // There are no records: COM1 comes from the type-4 ttyS0 that tips() writes, and it is
    // labelled as a built-in port.
    QTest::newRow("built-in UART") << Records{} << Configured{} << 1
                                   << QStringLiteral("COM1 \u2014 /dev/ttyS0, built-in serial port")
                                   << QStringLiteral("/dev/ttyS0, built-in serial port");
    // Nothing holds COM4, so the tip says so and find_com finds nothing, leaving the summary null.
    QTest::newRow("nothing behind the number")
        << Records{} << Configured{} << 4 << QStringLiteral("COM4 \u2014 no device") << QString();
    // A set path that matches no record is shown alone, with no description.
    QTest::newRow("setting naming a pseudo-terminal")
        << Records{} << Configured{{3, QStringLiteral("/dev/pts/4")}} << 3
        << QStringLiteral("COM3 \u2014 /dev/pts/4") << QStringLiteral("/dev/pts/4");
    // A set by-id link is matched to the record whose by_id it names, so that record's description
    // and serial follow the link path.
    QTest::newRow("setting naming an adapter by its link")
        << Records{adapter(QStringLiteral("ttyUSB0"), kFtdiId, kSocket1, QStringLiteral("12345"))}
        << Configured{{5, QStringLiteral("/dev/serial/by-id/") + kFtdiId}} << 5
        << QStringLiteral("COM5 \u2014 /dev/serial/by-id/%1, FT232R USB UART (serial 12345)").arg(kFtdiId)
        << QStringLiteral("/dev/serial/by-id/%1, FT232R USB UART").arg(kFtdiId);
}

void TestPortCatalogue::tips() {
    QFETCH(Records, records);
    QFETCH(Configured, configured);
    QFETCH(int, number);
    QFETCH(QString, tip);
    QFETCH(QString, summary);
    QTemporaryDir folder;
    make_sysfs(folder.path(), {QStringLiteral("ttyS0=4")}); // one UART, so an adapter is COM2
    const std::vector<ComAssignment> ports = number_ports(records, folder.path(), configured);
    QCOMPARE(port_tip(ports, number), tip);
    // find_com returns an empty optional for a free number. port_summary is called only when a
    // port was found.
    const std::optional<ComAssignment> port = find_com(ports, number);
    QCOMPARE(port ? port_summary(*port) : QString(), summary);
}

void TestPortCatalogue::serial_line_rule_data() {
    // major and minor form the device number being tested. own marks it as one of the program's
    // own terminals; line is the expected result.
    QTest::addColumn<unsigned>("major");
    QTest::addColumn<unsigned>("minor");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("line");
    // Majors 188 and 166 are the usbserial and acm entries of kDrivers, which have the "serial"
    // type.
    QTest::newRow("USB adapter") << 188u << 0u << false << true;
    QTest::newRow("ACM device") << 166u << 3u << false << true;
    // Major 4 counts only for minors 64–95, the range of the "serial" driver. Minor 96 (row 501)
    // and minors 0 and 1 fall outside it.
    QTest::newRow("UART") << 4u << 64u << false << true;
    QTest::newRow("last UART of the range") << 4u << 95u << false << true;
    // Major 136 is the pty slave entry; it counts unless the program's own terminal has that
    // number.
    QTest::newRow("pseudo-terminal") << 136u << 7u << false << true;
    QTest::newRow("the program's own terminal") << 136u << 7u << true << false;
    // The major 5 entries and the pty master (128) have non-serial types. /dev/null (1/3) is
    // missing from kDrivers altogether.
    QTest::newRow("/dev/tty") << 5u << 0u << false << false;
    QTest::newRow("/dev/console") << 5u << 1u << false << false;
    QTest::newRow("/dev/ptmx") << 5u << 2u << false << false;
    QTest::newRow("virtual console") << 4u << 1u << false << false;
    QTest::newRow("/dev/tty0") << 4u << 0u << false << false;
    QTest::newRow("pseudo-terminal master") << 128u << 7u << false << false;
    QTest::newRow("/dev/null") << 1u << 3u << false << false;
    QTest::newRow("beyond the UART range") << 4u << 96u << false << false;
}

void TestPortCatalogue::serial_line_rule() {
    QFETCH(unsigned, major);
    QFETCH(unsigned, minor);
    QFETCH(bool, own);
    QFETCH(bool, line);
    // 136/99 is always in the set, so it is never empty. The tested pair is added only for the
    // "own" row, which turns pseudo-terminal 136/7 into a non-line.
    std::set<DeviceNumber> own_terminals{{136u, 99u}};
    if (own)
        own_terminals.insert({major, minor});
    QCOMPARE(is_serial_line(kDrivers, {major, minor}, own_terminals), line);
}

void TestPortCatalogue::serial_links_name_their_nodes() {
    QTemporaryDir folder;
    QDir dir(folder.path());
    QVERIFY(dir.mkpath(QStringLiteral("dev/serial/by-id")));
    // dev/ttyUSB0 and dev/ttyACM1 are created as plain files, so the relative links below point at
    // existing paths.
    for (const char* node : {"ttyUSB0", "ttyACM1"}) {
        QFile device(dir.filePath(QStringLiteral("dev/") + QLatin1String(node)));
        QVERIFY(device.open(QIODevice::WriteOnly));
    }
    // Relative targets, as the system makes them.
    const QString links = dir.filePath(QStringLiteral("dev/serial/by-id"));
    // From dev/serial/by-id, "../../ttyUSB0" resolves to dev/ttyUSB0. The map key is the target's
    // file name and the value is the link's name.
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"), links + QStringLiteral("/usb-FTDI_X-if00-port0")));
    QVERIFY(QFile::link(QStringLiteral("../../ttyACM1"), links + QStringLiteral("/usb-Arduino_Y-if00")));
    // A regular file in the link folder is left out of the result.
    QFile plain(links + QStringLiteral("/not-a-link"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    const std::map<QString, QString> expected{
        {QStringLiteral("ttyUSB0"), QStringLiteral("usb-FTDI_X-if00-port0")},
        {QStringLiteral("ttyACM1"), QStringLiteral("usb-Arduino_Y-if00")}};
    QCOMPARE(serial_links(links), expected);
    // A missing folder yields an empty map rather than an error.
    QVERIFY(serial_links(dir.filePath(QStringLiteral("absent"))).empty());
}

void TestPortCatalogue::configured_ports_come_from_the_environment() {
    // configured_ports reads TANKDEF_COMn variables. COM3 and COM12 are kept, while an empty
    // value, a non-numeric suffix and COM0 are dropped.
    qputenv("TANKDEF_COM3", "/dev/pts/9");
    qputenv("TANKDEF_COM12", "/tmp/x");
    qputenv("TANKDEF_COM4", "");
    qputenv("TANKDEF_COMX", "/tmp/y");
    qputenv("TANKDEF_COM0", "/tmp/z");
    const std::map<int, QString> configured = configured_ports();
    // The variables are removed before comparing, because a failing QCOMPARE returns from the slot
    // and would leave them set for later tests.
    for (const char* name : {"TANKDEF_COM3", "TANKDEF_COM12", "TANKDEF_COM4", "TANKDEF_COMX", "TANKDEF_COM0"})
        qunsetenv(name);
    const std::map<int, QString> expected{{3, QStringLiteral("/dev/pts/9")}, {12, QStringLiteral("/tmp/x")}};
    QCOMPARE(configured, expected);
}

QTEST_GUILESS_MAIN(TestPortCatalogue)
#include "test_port_catalogue.moc"
