/*
 * Runs the simulator program as a child process and checks it from outside. It covers the path the
 * program prints on start, the answers on the line it serves, removal of its link on SIGTERM and
 * SIGINT, and the state and line log it writes at exit. It also covers exit code 2, with a message
 * on standard error, for bad options or bad state. Each test starts the program with start(),
 * which waits for the first printed line. It then talks to the printed path through LineClient and
 * stops the process with a signal before checking what the program left on disk.
 */
#include "sim/sim_state.h"
#include "tests/sim/line_client.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// Path of the program under test, taken from the TANKDEF_SIM_PROGRAM preprocessor macro.
const QString kProgram = QStringLiteral(TANKDEF_SIM_PROGRAM);

// Starts the program and reads the path it prints; empty when it printed none.
QString start(QProcess& process, const QStringList& arguments) {
    process.start(kProgram, arguments);
    if (!process.waitForStarted(10000))
        return {};
    QByteArray out;
    // Output is gathered until a newline arrives, so a path split across reads is joined. The loop
    // gives up after ten seconds without new output, so a program that exits before printing
    // yields an empty string.
    while (!out.contains('\n') && process.waitForReadyRead(10000))
        out += process.readAllStandardOutput();
    // trimmed() drops the newline, so the result compares directly with the path passed as --link.
    return QString::fromLocal8Bit(out).trimmed();
}

bool link_exists(const QString& path) {
    // QFileInfo::exists follows the link and is false for a link whose target is gone, so
    // isSymLink() is checked too; together they catch a leftover link whether or not it still
    // points anywhere.
    return QFileInfo(path).isSymLink() || QFileInfo::exists(path);
}

} // namespace

class TestSimProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serves_on_its_link_until_sigterm();
    void sigint_also_removes_the_link();
    void options_reach_the_controller();
    void unreadable_state_stops_the_start();
    void unsaved_state_is_reported_at_exit();
    void help_lists_options_and_faults();
    void bad_options_are_refused_data();
    void bad_options_are_refused();
};

void TestSimProgram::serves_on_its_link_until_sigterm() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("tankdef/com1"); // its folder does not exist yet
    const QString state = dir.filePath("state.json");
    const QString log = dir.filePath("line.log");
    QProcess process;
    // The program has to create the missing tankdef folder itself, and print exactly the link path
    // once it is serving.
    QCOMPARE(start(process, {"--link", link, "--state", state, "--log", log}), link);
    QVERIFY(QFileInfo(link).isSymLink());

    {
        // The braces make this client close the port when it leaves scope, before the second
        // client opens it.
        LineClient line(link);
        QVERIFY(line.is_open());
        line.send("$");
        QCOMPARE(line.read_line(), std::optional<QByteArray>("OK"));
    }
    // Closing and reopening the port is not the end of the line.
    LineClient again(link);
    QVERIFY(again.is_open());
    again.send("$");
    QCOMPARE(again.read_line(), std::optional<QByteArray>("OK"));
    again.close();

    // On Unix terminate() sends SIGTERM. A clean stop must exit 0, remove the link, write the
    // state file and write the line log.
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!link_exists(link));
    sim::SimState saved;
    QVERIFY(sim::load_state_file(state, saved));
    // No state file existed at start, so the program is expected to save sample_state(2); the two
    // "$" requests must not alter it.
    QCOMPARE(saved, sim::sample_state(2));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Each of the two exchanges is logged once per direction, with the reply's CR LF spelled out
    // as text.
    QCOMPARE(text.count(" RX $\n"), 2);
    QCOMPARE(text.count(" TX OK<CR><LF>\n"), 2);
}

void TestSimProgram::sigint_also_removes_the_link() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("com1");
    QProcess process;
    QCOMPARE(start(process, {"--link", link}), link);
    QVERIFY(QFileInfo(link).isSymLink());
    // QProcess can send only SIGTERM or SIGKILL, so SIGINT goes through kill() to the child's pid.
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!link_exists(link));
}

void TestSimProgram::options_reach_the_controller() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("com1");
    QProcess process;
    QCOMPARE(start(process, {"--link", link, "--channels", "3", "--relays", "4", "--no-closing-dollar",
                             "--fault", "wrong-kind"}),
             link);
    LineClient line(link);
    QVERIFY(line.is_open());
    line.send("$");
    QCOMPARE(line.read_line(), std::optional<QByteArray>("OK"));
    QThread::msleep(120);
    line.send("N\r");
    // "IC" is the identification for three channels and four relays, as the protocol tests spell
    // it out, so both --channels and --relays reached the controller.
    QCOMPARE(line.read_line(), std::optional<QByteArray>("IC"));
    line.send("$");
    QCOMPARE(line.read_line(), std::optional<QByteArray>("OK"));
    QThread::msleep(120);
    line.send("RC\r");
    // Channel C exists with three channels, yet the test expects ERR for this read while --fault
    // wrong-kind is set.
    QCOMPARE(line.read_line(), std::optional<QByteArray>("ERR"));
    process.terminate();
    QVERIFY(process.waitForFinished(10000));

    // Without a link the device itself is printed.
    QProcess plain;
    const QString device = start(plain, {"--relays", "4", "--no-closing-dollar"});
    QVERIFY2(device.startsWith("/dev/"), qPrintable(device));
    LineClient direct(device);
    QVERIFY(direct.is_open());
    direct.send("$");
    QCOMPARE(direct.read_line(), std::optional<QByteArray>("OK"));
    QThread::msleep(120);
    direct.send("RA\r");
    const auto reply = direct.read_line();
    QVERIFY(reply);
    // With four relays and no closing dollar the reply has 20 separators and ends on a value, the
    // open layout of config_line.
    QCOMPARE(int(reply->count('$')), 20);
    QVERIFY(!reply->endsWith('$'));
    plain.terminate();
    QVERIFY(plain.waitForFinished(10000));
}

void TestSimProgram::unreadable_state_stops_the_start() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString state = dir.filePath("state.json");
    QFile file(state);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    const QString link = dir.filePath("com1");
    QProcess process;
    // Unreadable state must stop the program before it prints anything, so start() returns an
    // empty string.
    QCOMPARE(start(process, {"--link", link, "--state", state}), QString());
    // The process may already have exited while start() waited, so waiting is needed only if it is
    // still running.
    QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    // The error message must name the state file.
    QVERIFY(process.readAllStandardError().contains("state.json"));
    QVERIFY(!link_exists(link));
    // The file that could not be read is left as it was, not replaced by a fresh state.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{ not json"));
}

void TestSimProgram::unsaved_state_is_reported_at_exit() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("com1");
    QProcess process;
    // The state path's folders do not exist. The program still starts and serves, and the failed
    // save shows only at exit, as code 2 and a message.
    QCOMPARE(start(process, {"--link", link, "--state", dir.filePath("missing/folder/state.json")}), link);
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("the state was not saved"));
    QVERIFY(!link_exists(link));
}

void TestSimProgram::help_lists_options_and_faults() {
    QProcess process;
    process.start(kProgram, {"--help"});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    for (const char* option : {"--link", "--channels", "--relays", "--no-closing-dollar", "--state", "--log",
                               "--line-rate", "--fault"})
        QVERIFY2(help.contains(option), option);
    // Each fault name must appear with two spaces before it and one after, as an entry in a list,
    // not merely somewhere inside other text.
    for (const char* fault : {"silent", "silent-followup", "garbage", "split", "overlong", "table-2500",
                              "hangup-mid-table", "wrong-kind"})
        QVERIFY2(help.contains(QStringLiteral("  %1 ").arg(fault)), fault);
}

// Each row is one command line that must be refused. Accepted runs use only 4 and 16 relays, so 8
// is refused.
void TestSimProgram::bad_options_are_refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("relay count") << QStringList{"--relays", "8"};
    QTest::newRow("no channels") << QStringList{"--channels", "0"};
    QTest::newRow("too many channels") << QStringList{"--channels", "64"};
    QTest::newRow("channels not a number") << QStringList{"--channels", "two"};
    QTest::newRow("unknown fault") << QStringList{"--fault", "smoke"};
    QTest::newRow("stray argument") << QStringList{"extra"};
}

// Refusal means exit code 2, nothing on standard output, and a message that starts with the
// program name on standard error.
void TestSimProgram::bad_options_are_refused() {
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(kProgram, arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(process.readAllStandardError().startsWith("tankdef-sim: "));
}

QTEST_GUILESS_MAIN(TestSimProgram)
#include "test_sim_program.moc"
