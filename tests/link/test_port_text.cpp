// The port text as the window's port list, a profile and tankdef-cli --port take it.
#include "link/port_text.h"

#include <QtTest>

// Registers PortText as a metatype so QTest can carry it in a data column and compare the expected
// value row by row.
Q_DECLARE_METATYPE(PortText)

namespace {

// Expected result for a COM number: the device path stays empty, so operator== against the parsed
// value matches on kind and number.
PortText com(qint32 number) {
    return PortText{PortText::Kind::Com, number, {}};
}

// Expected result for a device path, with the number left at 0.
PortText device(const QString& path) {
    return PortText{PortText::Kind::Device, 0, path};
}

} // namespace

class TestPortText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the typed text, the PortText that parse_port_text should return, and the
    // name() it should report. A refused text expects PortText{} and an empty name. For example,
    // "com12" gives Com 12 named "COM12", so the prefix is matched in any case and written back in
    // upper case.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PortText>("expected");
        QTest::addColumn<QString>("name");
        QTest::newRow("number") << QStringLiteral("3") << com(3) << QStringLiteral("COM3");
        QTest::newRow("COM and number") << QStringLiteral("COM3") << com(3) << QStringLiteral("COM3");
        QTest::newRow("any case") << QStringLiteral("com12") << com(12) << QStringLiteral("COM12");
        QTest::newRow("zero kept as typed") << QStringLiteral("0") << com(0) << QStringLiteral("COM0");
        QTest::newRow("sign kept as typed") << QStringLiteral("-1") << com(-1) << QStringLiteral("COM-1");
        QTest::newRow("beyond 16 bits kept")
            << QStringLiteral("COM70000") << com(70000) << QStringLiteral("COM70000");
        QTest::newRow("device path") << QStringLiteral("/dev/ttyUSB0")
                                     << device(QStringLiteral("/dev/ttyUSB0"))
                                     << QStringLiteral("/dev/ttyUSB0");
        QTest::newRow("relative device path")
            << QStringLiteral("./com1") << device(QStringLiteral("./com1")) << QStringLiteral("./com1");
        // A COM prefix followed by something other than digits is not refused like "COMx" here,
        // because the slash makes the whole text a device path.
        QTest::newRow("path that looks like a COM")
            << QStringLiteral("COM/dev/ttyUSB0") << device(QStringLiteral("COM/dev/ttyUSB0"))
            << QStringLiteral("COM/dev/ttyUSB0");
        QTest::newRow("empty") << QString() << PortText{} << QString();
        QTest::newRow("COM alone") << QStringLiteral("COM") << PortText{} << QString();
        QTest::newRow("COM and letters") << QStringLiteral("COMx") << PortText{} << QString();
        QTest::newRow("bare name") << QStringLiteral("ttyUSB0") << PortText{} << QString();
        // A leading blank is refused rather than trimmed.
        QTest::newRow("blank around") << QStringLiteral(" 3") << PortText{} << QString();
        // 4294967296 is 2^32, so it does not fit the qint32 number and is refused.
        QTest::newRow("beyond 32 bits") << QStringLiteral("4294967296") << PortText{} << QString();
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(PortText, expected);
        QFETCH(QString, name);
        const PortText got = parse_port_text(text);
        // Comparing the fields one by one before operator== makes a failure show which field
        // differs.
        QCOMPARE(int(got.kind), int(expected.kind));
        QCOMPARE(got.number, expected.number);
        QCOMPARE(got.device, expected.device);
        QVERIFY(got == expected);
        QCOMPARE(got.name(), name);
    }
};

QTEST_GUILESS_MAIN(TestPortText)
#include "test_port_text.moc"
