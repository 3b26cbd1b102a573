// tankdef-cli against controller simulators: backup, diff, restore with read-back, refusals, a device
// that vanishes, a stop signal, the table commands, usage and exit statuses.

#include "sim/controller.h"
#include "sim/sim_state.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace sim;

namespace {

const QString kProgram = QStringLiteral(TANKDEF_CLI_PROGRAM);
constexpr int kRunMs = 120000; // a run of the program, on a loaded machine

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run finish(QProcess& process) {
    Run run;
    if (!process.waitForFinished(kRunMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// A simulator whose memory lives in a state file and whose device is reached through a fixed link, so a
// replacement controller can take its place.
class Controller {
public:
    Controller(const QString& folder, const QString& name, SimOptions options = {}) {
        options.state_file = folder + "/" + name + ".json";
        options.link_path = folder + "/" + name + ".tty";
        m_options = options;
        start();
    }
    void start() {
        m_sim = std::make_unique<ControllerSimulator>(m_options);
        m_sim->start();
    }
    void stop() { m_sim->stop(); }
    ControllerSimulator& sim() { return *m_sim; }
    QString port() const { return m_options.link_path; }
    QString state_file() const { return m_options.state_file; }
    SimOptions& options() { return m_options; }

    int frames_of(FrameKind kind) const {
        int n = 0;
        for (const Frame& frame : m_sim->frames())
            n += frame.kind == kind ? 1 : 0;
        return n;
    }
    // Whether the program sent anything after the controller's reply to a table write had left whole:
    // the program goes on only once it has the reply.
    bool spoke_after_table_reply() const {
        qint64 replied_us = -1;
        for (const SentReply& reply : m_sim->replies())
            if (reply.answer_to == FrameKind::WriteTable && reply.done_us >= 0)
                replied_us = reply.done_us;
        if (replied_us < 0)
            return false;
        for (const ReceivedChunk& chunk : m_sim->chunks())
            if (chunk.at_us > replied_us)
                return true;
        return false;
    }
    int writes() const {
        return frames_of(FrameKind::WriteConfig) + frames_of(FrameKind::WriteTable) +
               frames_of(FrameKind::WriteSms);
    }

private:
    SimOptions m_options;
    std::unique_ptr<ControllerSimulator> m_sim;
};

// What a controller holds that a write can change, in the form it travels in (a description as its 16
// characters, an address as its 5), the read-only values set aside.
SimState writable_part(SimState state) {
    for (SimChannel& channel : state.channels) {
        channel.description = channel.description.leftJustified(sim_limits::kDescriptionWidth, ' ', true);
        channel.address = channel.address.rightJustified(sim_limits::kAddressWidth, '0', true);
        channel.tank_height = 0;
        channel.capacity = 0;
        channel.hidden_17 = 0;
        channel.hidden_18 = 0;
    }
    return state;
}

SimState state_in_file(const QString& path) {
    SimState state;
    if (!load_state_file(path, state))
        qWarning("no state file %s", qPrintable(path));
    return state;
}

// B differs from the sample controller A in channel 1's table, channel 2's alarm, the station name and a
// read-only value (channel 1's capacity).
SimState state_b() {
    SimState state = sample_state(2);
    state.channels[0].table[3].volume += 7;
    state.channels[1].numbers[kAlarmHH] = 2222;
    state.channels[0].capacity += 1000;
    state.sms.station = QStringLiteral("DEPOSITO VERDI");
    return state;
}

QJsonObject json_of(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QStringList item_names(const QJsonArray& items) {
    QStringList names;
    for (const QJsonValue& item : items)
        names << item.toObject().value("name").toString();
    return names;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void backup_diff_restore_between_two_controllers();
    void forgetful_controller_fails_verification();
    void unsuitable_controller_is_refused_before_writing_data();
    void unsuitable_controller_is_refused_before_writing();
    void bad_profile_value_is_refused_naming_its_path();
    void vanished_device_then_a_second_restore_completes();
    void stop_signal_finishes_the_table_write();
    void table_commands_and_the_traffic_log();
    void silent_controller_is_a_device_error();
    void progress_line_only_on_a_terminal_data();
    void progress_line_only_on_a_terminal();
    void usage_errors_data();
    void usage_errors();
    void version_is_the_project_version();

private:
    Run cli(const QString& port, const QStringList& arguments);
    void start(QProcess& process, const QString& port, const QStringList& arguments);
    // A's profile, backed up by the program.
    QString backup_of_a();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCli::start(QProcess& process, const QString& port, const QStringList& arguments) {
    process.setWorkingDirectory(m_dir->path());
    QStringList all;
    if (!port.isEmpty())
        all << "--port" << port;
    process.start(kProgram, all + arguments);
    QVERIFY(process.waitForStarted(kRunMs));
}

Run TestCli::cli(const QString& port, const QStringList& arguments) {
    QProcess process;
    start(process, port, arguments);
    return finish(process);
}

QString TestCli::backup_of_a() {
    Controller a(m_dir->path(), "a");
    const QString file = m_dir->filePath("a.profile");
    const Run run = cli(a.port(), {"backup", "-o", file});
    if (run.status != 0)
        qWarning("backup failed: %s", qPrintable(run.err));
    return run.status == 0 ? file : QString();
}

void TestCli::backup_diff_restore_between_two_controllers() {
    Controller a(m_dir->path(), "a");
    const QString file = m_dir->filePath("a.profile");
    Run run = cli(a.port(), {"--json", "backup", "-o", file});
    QCOMPARE(run.status, 0);
    QCOMPARE(json_of(run.out).value("tables").toInt(), 2);
    QCOMPARE(a.writes(), 0);
    // What the program wrote is a profile by the schema.
    QProcess validate;
    validate.start(QStringLiteral(TANKDEF_PYTHON3),
                   {"-c",
                    "import json, sys, jsonschema; "
                    "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))",
                    file, QStringLiteral(TANKDEF_PROFILE_SCHEMA)});
    QVERIFY(validate.waitForFinished(kRunMs));
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardError().constData());
    a.stop(); // saves A's state file

    Controller b(m_dir->path(), "b");
    b.sim().set_state(state_b());
    run = cli(b.port(), {"--json", "diff", file});
    QCOMPARE(run.status, 1);
    const QJsonObject diff = json_of(run.out);
    QCOMPARE(item_names(diff.value("items").toArray()),
             QStringList({"table of channel 1 (A)", "configuration of channel 2 (B)", "SMS record"}));
    QCOMPARE(diff.value("writable_differences").toInt(), 3);
    // The read-only capacity is listed, and does not count.
    const QJsonArray differences = diff.value("differences").toArray();
    QCOMPARE(differences.size(), 4);
    const auto read_only = std::find_if(differences.begin(), differences.end(), [](const QJsonValue& value) {
        return !value.toObject().value("writable").toBool();
    });
    QVERIFY(read_only != differences.end());
    QCOMPARE(read_only->toObject().value("field").toString(), QString("capacity"));
    QCOMPARE(b.writes(), 0);

    run = cli(b.port(), {"restore", file});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("table of channel 1 (A): written, confirmed, verified"), qPrintable(run.out));
    QVERIFY(run.out.contains("read-only on the controller"));
    // Only the differing items were written.
    QCOMPARE(b.frames_of(FrameKind::WriteTable), 1);
    QCOMPARE(b.frames_of(FrameKind::WriteConfig), 1);
    QCOMPARE(b.frames_of(FrameKind::WriteSms), 1);
    QVERIFY(b.sim().flags().empty());
    b.stop();
    QCOMPARE(writable_part(state_in_file(b.state_file())), writable_part(state_in_file(a.state_file())));
    // The read-only value was not claimed: B keeps its own.
    QCOMPARE(state_in_file(b.state_file()).channels[0].capacity, state_b().channels[0].capacity);

    b.start();
    run = cli(b.port(), {"diff", file});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("(read-only on the controller)"));
    QCOMPARE(b.writes(), 0);
    // Progress lines are for a terminal only.
    QVERIFY(!run.err.contains('\r'));
}

void TestCli::forgetful_controller_fails_verification() {
    const QString file = backup_of_a();
    QVERIFY(!file.isEmpty());
    SimOptions options;
    options.fault = FaultMode::Forgetful;
    Controller b(m_dir->path(), "b", options);
    b.sim().set_state(state_b());
    const Run run = cli(b.port(), {"--json", "restore", file});
    QCOMPARE(run.status, 1);
    QVERIFY2(
        run.err.contains("did not read back as written: table of channel 1 (A), configuration of channel "
                         "2 (B), SMS record"),
        qPrintable(run.err));
    const QJsonArray outcomes = json_of(run.out).value("outcomes").toArray();
    QCOMPARE(outcomes.size(), 3);
    for (const QJsonValue& value : outcomes) {
        const QJsonObject outcome = value.toObject();
        QVERIFY(outcome.value("written").toBool());
        QVERIFY(outcome.value("confirmed").toBool()); // it said NORMALE
        QVERIFY(!outcome.value("verified").toBool());
        QVERIFY(!outcome.value("mismatches").toArray().isEmpty());
    }
}

void TestCli::unsuitable_controller_is_refused_before_writing_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("relays");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fewer channels") << 1 << 16 << QStringList{"restore"} << "has 1 channels";
    QTest::newRow("four relays") << 2 << 4 << QStringList{"restore"} << "has 4 relays";
    QTest::newRow("fewer channels, dry run")
        << 1 << 16 << QStringList{"restore", "--dry-run"} << "has 1 channels";
    QTest::newRow("four relays, diff") << 2 << 4 << QStringList{"diff"} << "has 4 relays";
}

void TestCli::unsuitable_controller_is_refused_before_writing() {
    QFETCH(int, channels);
    QFETCH(int, relays);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const QString file = backup_of_a();
    QVERIFY(!file.isEmpty());
    SimOptions options;
    options.channels = channels;
    options.relays = relays;
    Controller b(m_dir->path(), "b", options);
    const Run run = cli(b.port(), arguments << file);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(b.writes(), 0);
    // Refused on the identification, before any channel was read.
    QCOMPARE(b.frames_of(FrameKind::ReadConfig), 0);
}

void TestCli::bad_profile_value_is_refused_naming_its_path() {
    const QString file = backup_of_a();
    QVERIFY(!file.isEmpty());
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QJsonObject profile = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    QJsonArray list = profile.value("channels").toArray();
    QJsonObject second = list[1].toObject();
    QJsonObject config = second.value("config").toObject();
    config.insert("alarm_hh", 50000);
    second.insert("config", config);
    list[1] = second;
    profile.insert("channels", list);
    const QString bad = m_dir->filePath("bad.profile");
    QFile out(bad);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(profile).toJson());
    out.close();

    Controller b(m_dir->path(), "b");
    for (const QString& command : {QString("restore"), QString("diff")}) {
        const Run run = cli(b.port(), {command, bad});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("channels[1].config.alarm_hh (channel 2)"), qPrintable(run.err));
    }
    // Nothing at all went on the line.
    QVERIFY(b.sim().chunks().empty());
}

void TestCli::vanished_device_then_a_second_restore_completes() {
    const QString file = backup_of_a();
    QVERIFY(!file.isEmpty());
    Controller b(m_dir->path(), "b");
    b.sim().set_state(state_b());
    QProcess process;
    start(process, b.port(), {"--reply-timeout", "2", "restore", file});
    // The controller goes away right after it confirmed the first write (the table of channel 1) and the
    // program, having taken the confirmation, went on to its next request.
    QTRY_VERIFY_WITH_TIMEOUT(b.spoke_after_table_reply() || process.state() == QProcess::NotRunning, kRunMs);
    QVERIFY2(process.state() != QProcess::NotRunning, qPrintable(process.readAllStandardError()));
    b.stop();
    const Run run = finish(process);
    QCOMPARE(run.status, 3);
    QVERIFY2(run.out.contains("table of channel 1 (A): written, confirmed, not verified"),
             qPrintable(run.out));
    QVERIFY(run.out.contains("configuration of channel 2 (B): not written"));
    QVERIFY2(run.err.contains("not written and verified: table of channel 1 (A), configuration of channel 2 "
                              "(B), SMS record"),
             qPrintable(run.err));

    // The controller is back with what it kept; the same restore writes only the rest.
    b.start();
    const Run again = cli(b.port(), {"restore", file});
    QCOMPARE(again.status, 0);
    QCOMPARE(b.frames_of(FrameKind::WriteTable), 0);
    QCOMPARE(b.frames_of(FrameKind::WriteConfig), 1);
    QCOMPARE(b.frames_of(FrameKind::WriteSms), 1);
    QCOMPARE(cli(b.port(), {"diff", file}).status, 0);
}

void TestCli::stop_signal_finishes_the_table_write() {
    const QString file = backup_of_a();
    QVERIFY(!file.isEmpty());
    Controller b(m_dir->path(), "b");
    SimState state = sample_state(2);
    // A table long enough that the signal surely lands inside its frame.
    state.channels[0].table.clear();
    for (int row = 0; row < 100; ++row)
        state.channels[0].table.push_back({row * 10, row * 30});
    b.sim().set_state(state);
    QProcess process;
    start(process, b.port(), {"restore", file});
    // The table frame is under way once its first characters reached the controller, in one read or in
    // several (the program sends a character at a time, so a loaded machine may deliver them apart).
    QTRY_VERIFY_WITH_TIMEOUT(b.sim().received().contains("CA\r\n") || process.state() == QProcess::NotRunning,
                             kRunMs);
    QVERIFY2(process.state() != QProcess::NotRunning, qPrintable(process.readAllStandardError()));
    ::kill(pid_t(process.processId()), SIGINT);
    const Run run = finish(process);
    QCOMPARE(run.status, 4);
    // The frame was not cut: the controller took the whole table and keeps the file's.
    QCOMPARE(b.frames_of(FrameKind::WriteTable), 1);
    QVERIFY(b.sim().flags().empty());
    QCOMPARE(b.sim().channel(1).table, sample_state(2).channels[0].table);
    QVERIFY2(run.out.contains("table of channel 1 (A): written, confirmed, not verified"),
             qPrintable(run.out));
    QVERIFY(run.err.contains("not written and verified: table of channel 1 (A)"));
    QCOMPARE(b.frames_of(FrameKind::WriteConfig), 0);
}

void TestCli::table_commands_and_the_traffic_log() {
    Controller a(m_dir->path(), "a");
    const QString table = m_dir->filePath("table.txt");
    const QString log = m_dir->filePath("traffic.log");
    const QString trace = m_dir->filePath("a.trc");
    Run run = cli(a.port(), {"--log", log, "--trace", trace, "table", "read", "2", "-o", table});
    QCOMPARE(run.status, 0);
    QFile file(table);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QCOMPARE(lines.size(), 41); // 40 rows, each ended by CR LF
    QCOMPARE(lines[1], QByteArray("00077;00346\r"));
    QVERIFY(QFile::exists(trace));
    QVERIFY(!QFile::exists(m_dir->filePath("APRO.TRC")));

    QFile traffic(log);
    QVERIFY(traffic.open(QIODevice::ReadOnly));
    QList<QByteArray> logged = traffic.readAll().split('\n');
    QCOMPARE(logged.takeLast(), QByteArray());
    for (QByteArray& line : logged) {
        // Each line begins with its time of day, to the millisecond.
        QVERIFY2(line.size() > 13 && line[2] == ':' && line[5] == ':' && line[8] == '.' && line[12] == ' ',
                 line.constData());
        line = line.mid(13);
    }
    QCOMPARE(logged.mid(0, 4), QList<QByteArray>({"D - $", "R - OK", "D - N<CR>", "R - IBH"}));
    QCOMPARE(logged.count("D - GB<CR>"), 1);
    // Every table line once, the closing line too.
    const qsizetype first = logged.indexOf("R - 00000<TAB>00000");
    QVERIFY(first > 0);
    QCOMPARE(logged.count("R - 00000<TAB>00000"), 1);
    const qsizetype closing = logged.indexOf("R - 65000<TAB>65000");
    QCOMPARE(closing, first + 40); // 40 rows, then the closing line
    QCOMPARE(logged.count("R - 65000<TAB>65000"), 1);

    // Written back to channel 1, it is channel 1's table.
    run = cli(a.port(), {"--json", "table", "write", "1", table});
    QCOMPARE(run.status, 0);
    QCOMPARE(json_of(run.out).value("confirmed").toBool(), true);
    QCOMPARE(a.sim().channel(1).table, a.sim().channel(2).table);

    run = cli(a.port(), {"--json", "identify"});
    QCOMPARE(run.status, 0);
    QCOMPARE(json_of(run.out), QJsonObject({{"channels", 2}, {"relays", 16}}));

    // A file the import refuses is not sent.
    QFile rows(m_dir->filePath("big.txt"));
    QVERIFY(rows.open(QIODevice::WriteOnly));
    rows.write("100;70000\r\n");
    rows.close();
    const int before = int(a.sim().frames().size());
    run = cli(a.port(), {"table", "write", "1", rows.fileName()});
    QCOMPARE(run.status, 2);
    QCOMPARE(int(a.sim().frames().size()), before);
}

void TestCli::silent_controller_is_a_device_error() {
    SimOptions options;
    options.fault = FaultMode::SilentFollowup;
    Controller a(m_dir->path(), "a", options);
    Run run = cli(a.port(), {"--reply-timeout", "0.5", "identify"});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains("no answer to the identification"), qPrintable(run.err));
    a.sim().set_fault(FaultMode::None);
    a.sim().set_fault(FaultMode::WrongKind);
    run = cli(a.port(), {"--reply-timeout", "0.5", "backup", "-o", m_dir->filePath("x.profile")});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains("configuration read of channel 1 (A)"), qPrintable(run.err));
    QVERIFY(!QFile::exists(m_dir->filePath("x.profile")));
    run = cli(m_dir->filePath("nothing-here"), {"identify"});
    QCOMPARE(run.status, 3);
}

void TestCli::progress_line_only_on_a_terminal_data() {
    QTest::addColumn<bool>("quiet");
    QTest::newRow("terminal") << false;
    QTest::newRow("terminal, --quiet") << true;
}

void TestCli::progress_line_only_on_a_terminal() {
    QFETCH(bool, quiet);
    Controller a(m_dir->path(), "a");
    const QString table = m_dir->filePath("table.txt");
    QCOMPARE(cli(a.port(), {"table", "read", "1", "-o", table}).status, 0);
    // script(1) gives the program a terminal for its standard error (and output).
    const QString command =
        QStringLiteral("%1 --port %2 %3 table write 1 %4")
            .arg(kProgram, a.port(), quiet ? QStringLiteral("--quiet") : QString(), table);
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral("script"), {"-qefc", command, "/dev/null"});
    QVERIFY(process.waitForStarted(kRunMs));
    const Run run = finish(process);
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("Wrote 40 rows"));
    const bool shown =
        run.out.contains(QRegularExpression("table write of channel 1 \\(A\\): \\d+ of \\d+ bytes"));
    QCOMPARE(shown, !quiet);
    QCOMPARE(run.out.contains('\r' + QStringLiteral("\033[K")), !quiet);
}

void TestCli::usage_errors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << "no command";
    QTest::newRow("unknown command") << QStringList{"erase"} << "unknown command";
    QTest::newRow("unknown option") << QStringList{"--fast", "identify"} << "fast";
    QTest::newRow("backup without -o") << QStringList{"backup"} << "needs -o";
    QTest::newRow("bad channel list") << QStringList{"backup", "-o", "x", "--channels", "3-1"} << "backwards";
    QTest::newRow("channel zero") << QStringList{"backup", "-o", "x", "--channels", "0"}
                                  << "bad channel list";
    QTest::newRow("bad --only") << QStringList{"diff", "f", "--only", "relays"} << "bad --only";
    QTest::newRow("dry run of a diff") << QStringList{"diff", "f", "--dry-run"} << "does not apply";
    QTest::newRow("bad port") << QStringList{"--port", "COMx", "identify"} << "bad --port";
    QTest::newRow("bad timeout") << QStringList{"--reply-timeout", "0", "identify"} << "reply-timeout";
    QTest::newRow("missing profile") << QStringList{"diff", "/nonexistent/p.json"} << "p.json";
    QTest::newRow("unwritable backup") << QStringList{"backup", "-o", "/nonexistent/p.json"} << "p.json";
    QTest::newRow("unwritable log") << QStringList{"--log", "/nonexistent/t.log", "identify"} << "t.log";
    QTest::newRow("unwritable table file")
        << QStringList{"table", "read", "1", "-o", "/nonexistent/t.txt"} << "t.txt";
    QTest::newRow("table channel") << QStringList{"table", "read", "x", "-o", "t"} << "CHANNEL";
}

void TestCli::usage_errors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = cli(QString(), arguments);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

void TestCli::version_is_the_project_version() {
    const Run run = cli(QString(), {"--version"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.trimmed(), QStringLiteral("tankdef-cli " TANKDEF_VERSION));
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
