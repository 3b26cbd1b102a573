#include "core/quit_signals.h"
#include "core/tipi.h"
#include "core/widgets/form_avanzamento.h"
#include "link/com_form.h"
#include "link/protocol.h"
#include "tests/e2e/session.h"
#include "tests/support/prober.h"
#include "window/f_defs_ui.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

using sim::FrameKind;

namespace {

constexpr std::chrono::milliseconds kProbeInterval(20); // between one answer and the next question

constexpr int kRows = 300;
const char* const kChildFlag = "--write-table-and-wait";

void fill_table(int rows) {
    TTankTableRec& table = tank_tables[1];
    clear_table_rows(table);
    for (int r = 1; r <= rows; ++r)
        table.rows[r] = TStrapRow{double(r * 10), double(r * 100)};
    table.row_count = rows;
}

// The "C" frame the program sends for channel 1 and the table in tank_tables[1].
QByteArray expected_table_frame() {
    return "CA\r\n" + to_byte_text(build_table_payload(tank_tables[1]).payload);
}

std::optional<sim::Frame> table_frame(const sim::ControllerSimulator& controller) {
    for (const sim::Frame& frame : controller.frames())
        if (frame.kind == FrameKind::WriteTable)
            return frame;
    return std::nullopt;
}

// Every byte the controller received from the table frame's first on: with nothing sent after the frame,
// exactly the frame, its last line feed included.
QByteArray line_from_table_frame(const sim::ControllerSimulator& controller) {
    const QByteArray line = controller.received();
    const qsizetype at = line.indexOf("CA\r\n");
    return at < 0 ? QByteArray() : line.mid(at);
}

// The table frame is under way once its first characters reached the controller (in one read or several).
bool frame_started(const sim::ControllerSimulator& controller) {
    return !line_from_table_frame(controller).isEmpty();
}

bool no_burst_flags(const sim::ControllerSimulator& controller) {
    for (const sim::LogFlag& flag : controller.flags())
        if (flag.kind == sim::FlagKind::Burst)
            return false;
    return true;
}

// The program as tankdef runs it (quit signals close the window), which writes a table of kRows rows as soon
// as the controller is connected and prints the progress window's text when the quit signal is served.
int run_child(int argc, char* argv[]) {
    QApplication app(argc, argv);
    reset_shared_state();
    WindowSet windows;
    on_quit_signals(&windows.window, [&windows] {
        std::printf("quit served; progress window: %s\n", qPrintable(f_avanz->label()));
        std::fflush(stdout);
        windows.window.close();
    });
    windows.window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &windows.window, [&] {
        if (device_connected == 0 || cf->com_state != com_states::kFinal)
            return;
        poll.stop();
        fill_table(kRows);
        windows.window.refresh_grid();
        windows.window.ui()->butt10->click();
    });
    poll.start(50);
    return app.exec();
}

} // namespace

// Long frames through the real window and the real waits: the window answers all the while, the controller
// hears the same bytes, and a quit signal waits for the frame.
class TestE2eResponsive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window_answers_while_a_table_is_written() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        fill_table(kRows);
        session.window().refresh_grid();
        const QByteArray expected = expected_table_frame();
        session.controller().clear_records();

        Prober prober(&session.window(), kProbeInterval);
        session.ui().butt10->click();
        // The frame is under way once the controller has its first characters.
        QTRY_VERIFY_WITH_TIMEOUT(frame_started(session.controller()), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(cf->com_state, com_states::kNormale, 120000);
        prober.stop();

        QVERIFY2(prober.answered() > 100, qPrintable(QString::number(prober.answered())));
        QVERIFY2(prober.longest() < std::chrono::milliseconds(500),
                 qPrintable(QStringLiteral("longest unanswered %1 ms").arg(prober.longest().count() / 1000)));
        const std::optional<sim::Frame> frame = table_frame(session.controller());
        QVERIFY(frame.has_value());
        QVERIFY(frame->complete);
        QCOMPARE(line_from_table_frame(session.controller()), expected);
        QCOMPARE(frame->lines.size(), kRows);
        QVERIFY(no_burst_flags(session.controller()));
    }

    void progress_bar_follows_the_table_frame() {
        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        fill_table(60);
        session.window().refresh_grid();
        // The bar as the operator sees it, sampled on the user-interface thread while the frame goes out.
        QList<int> shares;
        Prober prober(&session.window(), kProbeInterval, [&] {
            if (!f_avanz->pb1->isHidden() && (shares.isEmpty() || shares.back() != f_avanz->pb1->value()))
                shares << f_avanz->pb1->value();
        });
        session.ui().butt10->click();
        QTRY_COMPARE_WITH_TIMEOUT(cf->com_state, com_states::kNormale, 60000);
        prober.stop();
        QVERIFY2(shares.size() >= 5, qPrintable(QString::number(shares.size())));
        QVERIFY(shares.front() < 50);
        QVERIFY(std::is_sorted(shares.begin(), shares.end()));
        QCOMPARE(shares.back(), 100);
        QCOMPARE(f_avanz->label(), QStringLiteral("#Attendere. Scarico tabella in corso!!#"));
        // A table read shows the line count, without the bar.
        QTest::mouseClick(session.ui().butt9, Qt::LeftButton);
        QVERIFY(f_avanz->pb1->isHidden());
    }

    void quit_signal_waits_for_the_table_frame() {
        Session session;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TANKDEF_COM1"), session.controller().device_path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(session.folder());
        program.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
        QVERIFY(program.waitForStarted(10000));
        // The table frame is under way when its first characters have reached the controller.
        QTRY_VERIFY_WITH_TIMEOUT(frame_started(session.controller()), 60000);
        program.terminate();
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray out = program.readAllStandardOutput();
        QVERIFY2(
            out.contains("progress window: Attendere: il programma si chiude al termine della trasmissione."),
            out.constData());

        fill_table(kRows);
        const std::optional<sim::Frame> frame = table_frame(session.controller());
        QVERIFY(frame.has_value());
        QVERIFY(frame->complete);
        QCOMPARE(line_from_table_frame(session.controller()), expected_table_frame());
        QFile trace(session.folder() + QStringLiteral("/APRO.TRC"));
        QVERIFY(trace.open(QIODevice::ReadOnly));
        // The ring keeps the last 10000 bytes; the table's end line, the last thing sent, is in it.
        const QByteArray text = trace.readAll().replace("\r\n", "");
        QVERIFY(text.contains("65000[09]65000[0D][0A]"));
    }
};

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0)
        return run_child(argc, argv);
    QApplication app(argc, argv);
    TestE2eResponsive test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_e2e_responsive.moc"
