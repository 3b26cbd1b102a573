/*
 * Checks the Windows serial port where no line is attached. names_serial_line accepts COM device
 * names with a number and refuses other paths. device_for_com turns a number into a device path,
 * which an environment variable can override. ComPort refuses to open a missing device or one that
 * is not a line, lists probed numbers in its chooser, and fails the open when the chooser is
 * cancelled. The probe and the chooser are passed in as callbacks, so the tests decide which
 * numbers exist and what the operator picks.
 */
#include "core/errors.h"
#include "link/port_catalogue.h"
#include "link/serial_port.h"

#include <QTemporaryDir>
#include <QTest>

// The Windows port where no line is needed: which names it opens, the errors of a number without a
// device, and the chooser's list. The port on a line is tested against the simulator (scripts/windows.sh).
class TestWinSerialPort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typed_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("line");
        QTest::newRow("device name") << QStringLiteral("\\\\.\\COM12") << true;
        QTest::newRow("short name") << QStringLiteral("COM3") << true;
        QTest::newRow("lower case") << QStringLiteral("\\\\.\\com4") << true;
        QTest::newRow("no number") << QStringLiteral("\\\\.\\COM") << false;
        QTest::newRow("COM0") << QStringLiteral("COM0") << false;
        QTest::newRow("a file") << QStringLiteral("C:\\tank\\COM3") << false;
        QTest::newRow("a disk") << QStringLiteral("\\\\.\\PhysicalDrive0") << false;
        QTest::newRow("printer port") << QStringLiteral("\\\\.\\LPT1") << false;
        QTest::newRow("trailing text") << QStringLiteral("COM3 (\\Device\\Serial2)") << false;
    }

    void typed_names() {
        QFETCH(QString, name);
        QFETCH(bool, line);
        QCOMPARE(names_serial_line(name), line);
    }

    void com_numbers_name_the_system_devices() {
        QCOMPARE(device_for_com(7), QStringLiteral("\\\\.\\COM7"));
        // TANKDEF_COM7 overrides the device for number 7. It is unset afterwards, so later checks
        // see the default.
        qputenv("TANKDEF_COM7", "\\\\.\\COM21");
        QCOMPARE(device_for_com(7), QStringLiteral("\\\\.\\COM21"));
        qunsetenv("TANKDEF_COM7");
    }

    // The error text names the missing comport. The port stays closed and no trace file is left
    // behind.
    void number_without_a_device_is_refused() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ComPort port;
        port.setTraceName(dir.filePath(QStringLiteral("APRO.TRC")));
        port.setDevicePath(QStringLiteral("\\\\.\\COM9999"));
        try {
            port.setOpen(true);
            QFAIL("the open succeeded");
        } catch (const TankdefError& error) {
            QCOMPARE(error.text(), QStringLiteral("ie_BadId - Specified comport doesn't exist"));
        }
        QVERIFY(!port.Open());
        QVERIFY(!QFile::exists(port.traceName()));
    }

    void typed_name_that_is_no_line_is_refused() {
        ComPort port;
        port.setDevicePath(QStringLiteral("C:\\windows\\win.ini"));
        try {
            port.setOpen(true);
            QFAIL("the open succeeded");
        } catch (const TankdefError& error) {
            QCOMPARE(error.text(), QStringLiteral("\"C:\\windows\\win.ini\" is not a serial line"));
        }
        QVERIFY(!port.Open());
    }

    // The probe claims 2, 50 and 51, but only 2 and 50 are listed; an entry may carry a
    // description in brackets after its number.
    void chooser_lists_the_numbers_that_exist() {
        ComPort port;
        port.setPortProbe([](int number) { return number == 2 || number == 50 || number == 51; });
        const QStringList entries = port.chooserEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(com_number_of(entries[0]), std::optional<quint16>(2));
        QCOMPARE(com_number_of(entries[1]), std::optional<quint16>(50));
        QVERIFY(entries[0] == QStringLiteral("COM2") || entries[0].startsWith(QStringLiteral("COM2 (")));
    }

    // Returning nullopt from the chooser aborts the open with the unset-number error and leaves
    // ComNumber at 0. The single probed port was the only one offered.
    void chooser_cancel_fails_the_open() {
        ComPort port;
        port.setPortProbe([](int number) { return number == 3; });
        QStringList offered;
        port.setPortChooser([&offered](const QStringList& entries) -> std::optional<QString> {
            offered = entries;
            return std::nullopt;
        });
        try {
            port.setOpen(true);
            QFAIL("the open succeeded");
        } catch (const TankdefError& error) {
            QCOMPARE(error.text(),
                     QStringLiteral("The ComNumber property of the TApdComPort has not been set"));
        }
        QCOMPARE(offered.size(), 1);
        QCOMPARE(port.ComNumber(), quint16(0));
    }
};

QTEST_GUILESS_MAIN(TestWinSerialPort)
#include "test_win_serial_port.moc"
