#include "core/tipi.h"
#include "tests/e2e/session.h"
#include "window/f_defs_ui.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The operator types (or pastes character by character) a text into the port list.
void type_port(Ui::Tdefs& ui, const QString& text) {
    QLineEdit* edit = ui.combo_porta->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
}

bool port_failed(Ui::Tdefs& ui) {
    return ui.lb_porta->styleSheet().contains(QStringLiteral("#ff0000"));
}

} // namespace

// Device paths typed into the port list, and the tips that tell what each number opens.
class TestE2ePorts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typed_link_path_connects() {
        QTemporaryDir links;
        sim::SimOptions options;
        options.link_path = links.filePath(QStringLiteral("serial/by-id/usb-adapter"));
        Session session(options);
        // COM1 names nothing, so only the typed path can reach the controller.
        qputenv("TANKDEF_COM1", links.filePath(QStringLiteral("no-such-device")).toLocal8Bit());
        session.start_program();
        Ui::Tdefs& ui = session.ui();
        QVERIFY(port_failed(ui));

        // Every prefix of the path is tried on the way and fails quietly; the whole path opens.
        type_port(ui, session.controller().link_path());
        QVERIFY(session.wait_connected());
        QVERIFY(ui.lb_porta->styleSheet().contains(QStringLiteral("#0000ff")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.d3->text(), QStringLiteral("GASOLIO NORD    "), 5000);
        const std::vector<sim::Frame> reads = session.frames_of(sim::FrameKind::ReadConfig);
        QVERIFY(!reads.empty());
        QCOMPARE(reads.back().raw, QByteArray("RA\r"));
        QVERIFY(session.answers().errors.isEmpty());
    }

    void path_of_no_serial_line_fails_quietly_data() {
        QTest::addColumn<QString>("path"); // "log": a plain file, the simulator's log
        QTest::newRow("/dev/null") << QStringLiteral("/dev/null");
        QTest::newRow("/dev/tty") << QStringLiteral("/dev/tty");
        QTest::newRow("a plain file") << QStringLiteral("log");
        QTest::newRow("nothing there") << QStringLiteral("/dev/ttyUSB-none");
    }
    void path_of_no_serial_line_fails_quietly() {
        QFETCH(QString, path);
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();
        if (path == QLatin1String("log"))
            path = session.folder() + QStringLiteral("/sim.log");
        session.controller().clear_records();

        type_port(ui, path);
        QVERIFY(port_failed(ui));
        QVERIFY(session.answers().errors.isEmpty()); // no conversion error, no message at all
        QCOMPARE(device_connected, 0);
        QTRY_COMPARE_WITH_TIMEOUT(ui.lb_stato->text(), QStringLiteral("Centralina non collegata"), 5000);
        QVERIFY(session.controller().frames().empty()); // the controller's line was closed, nothing sent
    }

    void tips_are_read_again_at_every_drop_down() {
        QTemporaryDir links;
        sim::SimOptions options;
        options.link_path = links.filePath(QStringLiteral("adapter"));
        Session session(options);
        qputenv("TANKDEF_COM2", options.link_path.toLocal8Bit());
        session.start_program();
        QVERIFY(session.wait_connected());
        QComboBox* combo = session.ui().combo_porta;
        QCOMPARE(combo->itemText(1), QStringLiteral("2"));

        combo->showPopup();
        const QString tip = QStringLiteral("COM2 \u2014 %1").arg(options.link_path);
        QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), tip);
        QCOMPARE(combo->itemData(1, Qt::AccessibleDescriptionRole).toString(), tip);
        QVERIFY(combo->itemData(0, Qt::ToolTipRole).toString().startsWith(QStringLiteral("COM1 \u2014 ")));
        combo->hidePopup();

        // Set up anew meanwhile (as an adapter plugged in would be): the next drop-down says so.
        qputenv("TANKDEF_COM2", "/dev/pts/4242");
        combo->showPopup();
        QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("COM2 \u2014 /dev/pts/4242"));
        combo->hidePopup();
        qunsetenv("TANKDEF_COM2");
        QCOMPARE(combo->count(), 9); // the items themselves stay "1" to "9"
    }
};

QTEST_MAIN(TestE2ePorts)
#include "test_e2e_ports.moc"
