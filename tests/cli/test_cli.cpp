// tankdef-cli against controller simulators: backup, diff, restore with read-back, refusals, a device
// that vanishes, a stop signal, the table commands, usage and exit statuses.

#include "sim/controller.h"
#include "sim/sim_state.h"
#include "tests/cli/cli_run.h"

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

// A simulator whose memory lives in a state file and whose device is reached through a fixed link, so a
// replacement controller can take its place.
class Controller {
public:
    // Derives the state file and the link path from the folder and the name, so a Controller built
    // again with the same folder and name uses the same file and link. The options are kept in
    // m_options before start(), so every later start() builds its simulator from them.
    Controller(const QString& folder, const QString& name, SimOptions options = {}) {
        options.state_file = folder + "/" + name + ".json";
        options.link_path = folder + "/" + name + ".tty";
        m_options = options;
        start();
    }
    // Builds a fresh simulator from m_options and drops the previous one. Tests call stop() and
    // then start() to bring a controller back on the same link path, with the state its state file
    // kept.
    void start() {
        m_sim = std::make_unique<ControllerSimulator>(m_options);
        m_sim->start();
    }
    void stop() { m_sim->stop(); }
    ControllerSimulator& sim() { return *m_sim; }
    QString port() const { return m_options.link_path; }
    QString state_file() const { return m_options.state_file; }
    // Returns a reference, so a change made through it takes effect only at the next start().
    SimOptions& options() { return m_options; }

    // Counts only what the present simulator recorded. After start() the count is taken from the
    // new simulator, and the restart tests expect it to begin from zero.
    int frames_of(FrameKind kind) const {
        int n = 0;
        for (const Frame& frame : m_sim->frames())
            n += frame.kind == kind ? 1 : 0;
        return n;
    }
    // Whether the program sent anything after the controller's reply to a table write had left whole:
    // the program goes on only once it has the reply.
    bool spoke_after_table_reply() const {
        // -1 stands for "no finished table reply yet". The loop keeps the time of the last
        // finished WriteTable reply, so with several table writes the check is made against the
        // latest.
        qint64 replied_us = -1;
        for (const SentReply& reply : m_sim->replies())
            if (reply.answer_to == FrameKind::WriteTable && reply.done_us >= 0)
                replied_us = reply.done_us;
        // Without a finished table reply the program cannot have gone on, so the answer is false.
        if (replied_us < 0)
            return false;
        // Only a chunk received strictly later counts; one stamped with the same microsecond does
        // not.
        for (const ReceivedChunk& chunk : m_sim->chunks())
            if (chunk.at_us > replied_us)
                return true;
        return false;
    }
    // Sums the three write kinds and leaves reads out. Tests compare it with 0 to show that a
    // command read the controller but changed nothing.
    int writes() const {
        return frames_of(FrameKind::WriteConfig) + frames_of(FrameKind::WriteTable) +
               frames_of(FrameKind::WriteSms);
    }

private:
    // Holds the link and state-file paths set in the constructor, which stay the same across
    // restarts.
    SimOptions m_options;
    // Owned through a pointer so that start() can swap in a new simulator while the Controller and
    // its paths stay in place.
    std::unique_ptr<ControllerSimulator> m_sim;
};

// What a controller holds that a write can change, in the form it travels in (a description as its 16
// characters, an address as its 5), the read-only values set aside.
SimState writable_part(SimState state) {
    // The state arrives by value, so the caller's copy is untouched. The description is padded
    // with spaces on the right, or cut, to kDescriptionWidth. The address is padded with zeros on
    // the left, or cut: with a width of 5, "12" becomes "00012".
    for (SimChannel& channel : state.channels) {
        channel.description = channel.description.leftJustified(sim_limits::kDescriptionWidth, ' ', true);
        channel.address = channel.address.rightJustified(sim_limits::kAddressWidth, '0', true);
        // Zeroing the read-only and hidden values makes two states compare equal when they differ
        // only in these.
        channel.tank_height = 0;
        channel.capacity = 0;
        channel.hidden_17 = 0;
        channel.hidden_18 = 0;
    }
    return state;
}

// A file that cannot be loaded gives a default SimState and only a warning, so the mismatch shows
// up in the caller's QCOMPARE rather than here.
SimState state_in_file(const QString& path) {
    SimState state;
    if (!load_state_file(path, state))
        qWarning("no state file %s", qPrintable(path));
    return state;
}

// B differs from the sample controller A in channel 1's table, channel 2's alarm, the station name and a
// read-only value (channel 1's capacity).
SimState state_b() {
    // Starts from sample_state(2), which the other tests compare with A's backup. Each change
    // below is one of the differences that backup_diff_restore expects to find.
    SimState state = sample_state(2);
    // Index 3 is the fourth row, which the program reports as row 4 (see
    // diff_names_table_rows_with_both_sides).
    state.channels[0].table[3].volume += 7;
    state.channels[1].numbers[kAlarmHH] = 2222;
    // The capacity is read-only on the controller: a diff lists it, but it is not counted and a
    // restore does not write it.
    state.channels[0].capacity += 1000;
    state.sms.station = QStringLiteral("DEPOSITO VERDI");
    return state;
}

// Text that does not parse gives an empty object, so the caller's value() lookups return defaults
// and its comparisons fail there.
QJsonObject json_of(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Keeps the items in their order, and an item without a name gives an empty string, so the
// comparison checks order and count as well.
QStringList item_names(const QJsonArray& items) {
    QStringList names;
    for (const QJsonValue& item : items)
        names << item.toObject().value("name").toString();
    return names;
}

} // namespace

// Each private slot is one test function; a slot ending in _data supplies the rows for the slot of
// the same name, which reads them with QFETCH.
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

    // What the operator is told, and what a table write trusts.
    void table_write_refuses_malformed_files_data();
    void table_write_refuses_malformed_files();
    void table_write_lenient_and_empty_tables();
    void table_write_reads_the_table_back();
    void second_signal_stops_the_table_frame_at_once();
    void device_lost_during_a_table_write_is_a_failed_write_data();
    void device_lost_during_a_table_write_is_a_failed_write();
    void cut_controller_table_is_reported_data();
    void cut_controller_table_is_reported();
    void failing_traffic_log_is_switched_off();
    void unopenable_traffic_log_is_refused_before_sending();
    void texts_from_profile_and_controller_are_made_visible();
    void command_help_is_the_commands_own();
    void json_failure_is_one_document_data();
    void json_failure_is_one_document();
    void diff_names_table_rows_with_both_sides();

private:
    // Runs the program to its end and returns how it ended; start() only launches it, for tests
    // that act while it runs.
    Run cli(const QString& port, const QStringList& arguments);
    void start(QProcess& process, const QString& port, const QStringList& arguments);
    // A's profile, backed up by the program.
    QString backup_of_a();

    // A new temporary directory for each test. It serves as the program's working directory and
    // holds every file and simulator link that a test makes.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls init() before each test function. Resetting the pointer deletes the previous
// directory, so every test begins with an empty folder.
void TestCli::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The working directory is the temporary folder, so relative names such as "site.json" or "t.txt"
// in the data rows, and any default trace file, land inside it. An empty port adds no --port, for
// tests that need no controller or pass --port themselves.
void TestCli::start(QProcess& process, const QString& port, const QStringList& arguments) {
    process.setWorkingDirectory(m_dir->path());
    QStringList all;
    if (!port.isEmpty())
        all << "--port" << port;
    process.start(kProgram, all + arguments);
    // QVERIFY in this void helper returns only from the helper, so the caller goes on with a
    // process that may not have started.
    QVERIFY(process.waitForStarted(kRunMs));
}

// The QProcess lives only for this call; finish() waits for it, and kills it if it takes longer
// than kRunMs.
Run TestCli::cli(const QString& port, const QStringList& arguments) {
    QProcess process;
    start(process, port, arguments);
    return finish(process);
}

// Controller "a" exists only for this call, with its files named "a" in the temporary folder. An
// empty result on failure makes the callers' QVERIFY(!file.isEmpty()) stop the test.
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
    // A --json backup reports how many tables it saved (two for the sample's two channels) and
    // must not send any write.
    Run run = cli(a.port(), {"--json", "backup", "-o", file});
    QCOMPARE(run.status, 0);
    QCOMPARE(json_of(run.out).value("tables").toInt(), 2);
    QCOMPARE(a.writes(), 0);
    // What the program wrote is a profile by the schema.
    QProcess validate;
    // TANKDEF_PYTHON3 and TANKDEF_PROFILE_SCHEMA come from the build. The one-line script
    // validates the profile (argv[1]) against the schema (argv[2]) with jsonschema and exits
    // non-zero on the first violation.
    validate.start(QStringLiteral(TANKDEF_PYTHON3),
                   {"-c",
                    "import json, sys, jsonschema; "
                    "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))",
                    file, QStringLiteral(TANKDEF_PROFILE_SCHEMA)});
    QVERIFY(validate.waitForFinished(kRunMs));
    // On failure, the validator's standard error is printed as the message.
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardError().constData());
    a.stop(); // saves A's state file

    // B has its own link and state file, named "b", next to A's.
    Controller b(m_dir->path(), "b");
    b.sim().set_state(state_b());
    run = cli(b.port(), {"--json", "diff", file});
    // Exit status 1 from diff means that differences were found; 0, checked below after the
    // restore, means none were.
    QCOMPARE(run.status, 1);
    const QJsonObject diff = json_of(run.out);
    // Items come in this order: the table of channel 1, then the configuration of channel 2, then
    // the SMS record.
    QCOMPARE(item_names(diff.value("items").toArray()),
             QStringList({"table of channel 1 (A)", "configuration of channel 2 (B)", "SMS record"}));
    // Three writable differences among four listed: the fourth is channel 1's read-only capacity.
    QCOMPARE(diff.value("writable_differences").toInt(), 3);
    // The read-only capacity is listed, and does not count.
    const QJsonArray differences = diff.value("differences").toArray();
    QCOMPARE(differences.size(), 4);
    // Finds the first difference not marked writable; the count above allows only one.
    const auto read_only = std::find_if(differences.begin(), differences.end(), [](const QJsonValue& value) {
        return !value.toObject().value("writable").toBool();
    });
    QVERIFY(read_only != differences.end());
    QCOMPARE(read_only->toObject().value("field").toString(), QString("capacity"));
    QCOMPARE(b.writes(), 0);

    // The restore must name each item with its outcome and mention the read-only value that it
    // left alone.
    run = cli(b.port(), {"restore", file});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("table of channel 1 (A): written, confirmed, verified"), qPrintable(run.out));
    QVERIFY(run.out.contains("read-only on the controller"));
    // Only the differing items were written.
    QCOMPARE(b.frames_of(FrameKind::WriteTable), 1);
    QCOMPARE(b.frames_of(FrameKind::WriteConfig), 1);
    QCOMPARE(b.frames_of(FrameKind::WriteSms), 1);
    QVERIFY(b.sim().flags().empty());
    // Stopped first so that its state file holds what was written, as with A above.
    b.stop();
    // Compared through writable_part, so padded descriptions and addresses match and the read-only
    // values are left out.
    QCOMPARE(writable_part(state_in_file(b.state_file())), writable_part(state_in_file(a.state_file())));
    // The read-only value was not claimed: B keeps its own.
    QCOMPARE(state_in_file(b.state_file()).channels[0].capacity, state_b().channels[0].capacity);

    // Restarted on the same link, B should now match the file; the differing capacity is still
    // mentioned but does not make the status 1.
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
    // The forgetful controller takes each write and confirms it but keeps its old contents, so
    // each of the three items fails only at the read-back, and the exit status is 1.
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

// Each row gives the channel count, the relay count, the command with its options and the text the
// refusal must contain. A dry run and a diff are refused too.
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
    // `arguments << file` appends to the fetched copy. Exit status 2 is the refusal, with no
    // write.
    const Run run = cli(b.port(), arguments << file);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(b.writes(), 0);
    // Refused on the identification, before any channel was read.
    QCOMPARE(b.frames_of(FrameKind::ReadConfig), 0);
}

// Sets alarm_hh of the second channel in the profile to 50000, which both commands must refuse.
// The message gives the JSON path with its zero-based index, next to the one-based channel number.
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
    // B is running, yet both commands must refuse the file before sending a single byte.
    for (const QString& command : {QString("restore"), QString("diff")}) {
        const Run run = cli(b.port(), {command, bad});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("channels[1].config.alarm_hh (channel 2)"), qPrintable(run.err));
    }
    // Nothing at all went on the line.
    QVERIFY(b.sim().chunks().empty());
}

// A short reply timeout lets the program give up soon after the controller goes away.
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
    // If the program ended before the controller was stopped, the test fails here, with the
    // program's standard error as the reason.
    QVERIFY2(process.state() != QProcess::NotRunning, qPrintable(process.readAllStandardError()));
    // Stopped only after the program sent something that followed the table reply, so the table is
    // written and confirmed but its read-back cannot happen.
    b.stop();
    const Run run = finish(process);
    // Exit status 3 is a device error. The table counts as written and confirmed but not verified,
    // the configuration of channel 2 as not written, and all three items are named as unfinished.
    QCOMPARE(run.status, 3);
    QVERIFY2(run.out.contains("table of channel 1 (A): written, confirmed, not verified"),
             qPrintable(run.out));
    QVERIFY(run.out.contains("configuration of channel 2 (B): not written"));
    QVERIFY2(run.err.contains("not written and verified: table of channel 1 (A), configuration of channel 2 "
                              "(B), SMS record"),
             qPrintable(run.err));

    // The controller is back with what it kept; the same restore writes only the rest.
    b.start();
    // B's table now matches the file, so the second restore sends no table write and one each of
    // the configuration and SMS writes; the diff that follows finds nothing.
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
    // B's channel 1 gets a 100-row table (level 10 × row, volume 30 × row), so it differs from the
    // file's and the restore has to write it.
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
    // Fails here if the program ended before the test saw the table frame begin.
    QVERIFY2(process.state() != QProcess::NotRunning, qPrintable(process.readAllStandardError()));
    ::kill(pid_t(process.processId()), SIGINT);
    // After SIGINT the program finishes the frame it is sending and then stops, with exit status
    // 4.
    const Run run = finish(process);
    QCOMPARE(run.status, 4);
    // The frame was not cut: the controller took the whole table and keeps the file's.
    QCOMPARE(b.frames_of(FrameKind::WriteTable), 1);
    QVERIFY(b.sim().flags().empty());
    // channel(1) is the first channel, channels[0]: it now holds the file's table, written whole.
    QCOMPARE(b.sim().channel(1).table, sample_state(2).channels[0].table);
    QVERIFY2(run.out.contains("table of channel 1 (A): written, confirmed, not verified"),
             qPrintable(run.out));
    QVERIFY(run.err.contains("not written and verified: table of channel 1 (A)"));
    // No configuration write followed: the program stopped after the table, before the next item.
    QCOMPARE(b.frames_of(FrameKind::WriteConfig), 0);
}

void TestCli::table_commands_and_the_traffic_log() {
    Controller a(m_dir->path(), "a");
    const QString table = m_dir->filePath("table.txt");
    const QString log = m_dir->filePath("traffic.log");
    const QString trace = m_dir->filePath("a.trc");
    // Reads channel 2's table into a file while logging the traffic to one file and the trace to
    // another, chosen path.
    Run run = cli(a.port(), {"--log", log, "--trace", trace, "table", "read", "2", "-o", table});
    QCOMPARE(run.status, 0);
    QFile file(table);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // Splitting on '\n' gives the 40 rows and one empty piece after the last line feed; each row
    // keeps its '\r'.
    QCOMPARE(lines.size(), 41); // 40 rows, each ended by CR LF
    QCOMPARE(lines[1], QByteArray("00077;00346\r"));
    QVERIFY(QFile::exists(trace));
    // Given --trace, the program writes no trace file under the default name in the working
    // directory.
    QVERIFY(!QFile::exists(m_dir->filePath("APRO.TRC")));

    QFile traffic(log);
    QVERIFY(traffic.open(QIODevice::ReadOnly));
    QList<QByteArray> logged = traffic.readAll().split('\n');
    // The log ends with a line feed, so the last split piece must be empty; takeLast() removes it
    // and checks it.
    QCOMPARE(logged.takeLast(), QByteArray());
    // The prefix is HH:MM:SS.mmm and a space, 13 characters: colons at 2 and 5, the point at 8,
    // the space at 12. mid(13) removes it.
    for (QByteArray& line : logged) {
        // Each line begins with its time of day, to the millisecond.
        QVERIFY2(line.size() > 13 && line[2] == ':' && line[5] == ':' && line[8] == '.' && line[12] == ' ',
                 line.constData());
        line = line.mid(13);
    }
    // Control characters appear in the log by name, such as <CR> and <TAB>, so each entry stays on
    // one line.
    QCOMPARE(logged.mid(0, 4), QList<QByteArray>({"D - $", "R - OK", "D - N<CR>", "R - IBH"}));
    QCOMPARE(logged.count("D - GB<CR>"), 1);
    // Every table line once, the closing line too.
    const qsizetype first = logged.indexOf("R - 00000<TAB>00000");
    QVERIFY(first > 0);
    QCOMPARE(logged.count("R - 00000<TAB>00000"), 1);
    const qsizetype closing = logged.indexOf("R - 65000<TAB>65000");
    // The closing line comes 40 entries after the first row, and each of the two appears once:
    // every row was logged exactly once.
    QCOMPARE(closing, first + 40); // 40 rows, then the closing line
    QCOMPARE(logged.count("R - 65000<TAB>65000"), 1);

    // Written back to channel 1, it is channel 1's table.
    run = cli(a.port(), {"--json", "table", "write", "1", table});
    QCOMPARE(run.status, 0);
    QCOMPARE(json_of(run.out).value("confirmed").toBool(), true);
    QCOMPARE(a.sim().channel(1).table, a.sim().channel(2).table);

    run = cli(a.port(), {"--json", "identify"});
    QCOMPARE(run.status, 0);
    // identify prints exactly the channel and relay counts, nothing more.
    QCOMPARE(json_of(run.out), QJsonObject({{"channels", 2}, {"relays", 16}}));

    // A file the import refuses is not sent.
    QFile rows(m_dir->filePath("big.txt"));
    QVERIFY(rows.open(QIODevice::WriteOnly));
    // A volume of 70000, above 65000, which the import refuses.
    rows.write("100;70000\r\n");
    rows.close();
    // The frame count taken before the command shows that the refused file added no frame.
    const int before = int(a.sim().frames().size());
    run = cli(a.port(), {"table", "write", "1", rows.fileName()});
    QCOMPARE(run.status, 2);
    QCOMPARE(int(a.sim().frames().size()), before);
}

void TestCli::silent_controller_is_a_device_error() {
    SimOptions options;
    // The SilentFollowup fault leaves the identification without an answer; a short timeout makes
    // the program give up soon, with a device error (3).
    options.fault = FaultMode::SilentFollowup;
    Controller a(m_dir->path(), "a", options);
    Run run = cli(a.port(), {"--reply-timeout", "0.5", "identify"});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains("no answer to the identification"), qPrintable(run.err));
    a.sim().set_fault(FaultMode::None);
    // With WrongKind, the backup fails at the first channel's configuration read and creates no
    // profile file.
    a.sim().set_fault(FaultMode::WrongKind);
    run = cli(a.port(), {"--reply-timeout", "0.5", "backup", "-o", m_dir->filePath("x.profile")});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains("configuration read of channel 1 (A)"), qPrintable(run.err));
    QVERIFY(!QFile::exists(m_dir->filePath("x.profile")));
    // A port path with nothing behind it is also a device error (3), not a usage error.
    run = cli(m_dir->filePath("nothing-here"), {"identify"});
    QCOMPARE(run.status, 3);
}

void TestCli::progress_line_only_on_a_terminal_data() {
    QTest::addColumn<bool>("quiet");
    // Both rows run on a terminal; quiet alone decides whether the progress line is drawn.
    QTest::newRow("terminal") << false;
    QTest::newRow("terminal, --quiet") << true;
}

void TestCli::progress_line_only_on_a_terminal() {
    QFETCH(bool, quiet);
    Controller a(m_dir->path(), "a");
    const QString table = m_dir->filePath("table.txt");
    // A table read first gives a 40-row file to write back.
    QCOMPARE(cli(a.port(), {"table", "read", "1", "-o", table}).status, 0);
    // script(1) gives the program a terminal for its standard error (and output).
    const QString command =
        QStringLiteral("%1 --port %2 %3 table write 1 %4")
            .arg(kProgram, a.port(), quiet ? QStringLiteral("--quiet") : QString(), table);
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // script runs the command under a pseudo-terminal: -q without its own messages, -e passing on
    // the program's exit code, -f flushing as output comes, -c with the command line. The
    // typescript goes to /dev/null, and what the program printed reaches run.out.
    process.start(QStringLiteral("script"), {"-qefc", command, "/dev/null"});
    QVERIFY(process.waitForStarted(kRunMs));
    const Run run = finish(process);
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("Wrote 40 rows"));
    const bool shown =
        run.out.contains(QRegularExpression("table write of channel 1 \\(A\\): \\d+ of \\d+ bytes"));
    QCOMPARE(shown, !quiet);
    // A carriage return followed by ESC [K clears the line; it appears only when the progress line
    // was drawn.
    QCOMPARE(run.out.contains('\r' + QStringLiteral("\033[K")), !quiet);
    // The progress line is cleared before the result, which then starts its own line.
    if (!quiet)
        QVERIFY2(run.out.contains(QStringLiteral("\r\033[KWrote 40 rows")), qPrintable(run.out));
}

// Each row is a command line that must fail as a usage error, with the expected part of the
// message; no controller is started and no --port is added.
void TestCli::usage_errors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << "no command";
    QTest::newRow("unknown command") << QStringList{"erase"} << "unknown command";
    QTest::newRow("unknown option") << QStringList{"--fast", "identify"} << "fast";
    QTest::newRow("backup without -o") << QStringList{"backup"} << "needs -o";
    // "3-1" is a range written backwards; channel 0 is outside the one-based numbering.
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

// Exit status 2, the reason on standard error and nothing at all on standard output.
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
    // TANKDEF_VERSION is a string literal from the build, joined to the program's name at compile
    // time.
    QCOMPARE(run.out.trimmed(), QStringLiteral("tankdef-cli " TANKDEF_VERSION));
}

namespace {

// Returns the path even when writing failed, after a warning, so it can be used inline. A short
// write counts as a failure.
QString write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// A table file of `rows` rows, level 10 * row, volume 30 * row.
QByteArray table_rows(int rows) {
    QByteArray text;
    for (int row = 0; row < rows; ++row)
        text += QByteArray::number(row * 10) + ';' + QByteArray::number(row * 30) + "\r\n";
    return text;
}

// Standard error read as it comes, for a process still running.
struct ErrReader {
    QProcess& process;
    QString text;
    bool contains(const QString& part) {
        text += QString::fromLocal8Bit(process.readAllStandardError());
        return text.contains(part);
    }
};

} // namespace

void TestCli::table_write_refuses_malformed_files_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("options");
    // Each row holds the file, the text the refusal must contain and any extra options. Rows using
    // --lenient show what stays refused even then.
    QTest::newRow("negative level") << QByteArray("0;0\r\n-5;10\r\n") << "line 2 \"-5;10\": a sign"
                                    << QStringList{};
    QTest::newRow("decimal comma") << QByteArray("00385;2705,5\r\n") << "line 1 \"00385;2705,5\": a decimal"
                                   << QStringList{};
    QTest::newRow("exponent") << QByteArray("1e3;10\n") << "an exponent" << QStringList{};
    QTest::newRow("csv with commas") << QByteArray("100,200\n300,400\n") << "line 1" << QStringList{};
    QTest::newRow("blank separated") << QByteArray("100 200\n") << "line 1" << QStringList{};
    QTest::newRow("third field") << QByteArray("1;2;3\n") << "a third field" << QStringList{};
    // The literal is split so that the '0' after "\0" stays a digit instead of joining an octal
    // escape. The explicit length 6 keeps the NUL and the bytes after it.
    QTest::newRow("NUL among digits") << QByteArray("1\0"
                                                    "0;5\n",
                                                    6)
                                      << "a NUL" << QStringList{};
    // A level of 65000 ends a table, so a row after it is refused at the line that holds it.
    QTest::newRow("level 65000 mid-table")
        << QByteArray("0;0\n65000;10\n70;20\n") << "line 2" << QStringList{};
    QTest::newRow("empty file") << QByteArray() << "--allow-empty" << QStringList{};
    QTest::newRow("header only") << QByteArray("Livello;Volume\r\n") << "no table rows" << QStringList{};
    // One row above the 2000 a table holds, refused with or without --lenient.
    QTest::newRow("2001 rows") << table_rows(2001) << "more than the 2000 rows" << QStringList{};
    QTest::newRow("lenient, 2001 rows") << table_rows(2001) << "2000" << QStringList{"--lenient"};
    QTest::newRow("lenient, above 65000")
        << QByteArray("10;70000\n") << "above 65000" << QStringList{"--lenient"};
}

void TestCli::table_write_refuses_malformed_files() {
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QFETCH(QStringList, options);
    Controller a(m_dir->path(), "a");
    // A snapshot taken before, to show afterwards that the channel kept its table.
    const SimState before = a.sim().state();
    const QString path = write_file(m_dir->filePath("t.txt"), file);
    const Run run = cli(a.port(), QStringList{"table", "write", "1", path} + options);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    // Every refusal must say that nothing was sent, print nothing on standard output and leave the
    // link untouched.
    QVERIFY2(run.err.contains("nothing was sent"), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // Nothing at all went on the line, and the controller keeps its table.
    QVERIFY(a.sim().chunks().empty());
    QCOMPARE(a.sim().channel(1).table, before.channels[0].table);
}

void TestCli::table_write_lenient_and_empty_tables() {
    Controller a(m_dir->path(), "a");
    // The window's rules read 2,5 as 25 and skip the sign: asked for, they apply.
    const QString lenient = write_file(m_dir->filePath("lenient.txt"), "0;0\r\n10;2,5\r\n-20;40\r\n");
    Run run = cli(a.port(), {"table", "write", "1", lenient, "--lenient"});
    QCOMPARE(run.status, 0);
    QCOMPARE(a.sim().channel(1).table, (std::vector<SimRow>{{0, 0}, {10, 25}, {20, 40}}));
    QVERIFY2(run.out.contains("Wrote 3 rows to channel 1 (A), confirmed, read back as written"),
             qPrintable(run.out));
    // A table of one row is told as one.
    const QString one = write_file(m_dir->filePath("one.txt"), "0;0\r\n");
    run = cli(a.port(), {"table", "write", "1", one});
    QVERIFY2(run.out.contains("Wrote 1 row to channel 1 (A), confirmed"), qPrintable(run.out));
    run = cli(a.port(), {"table", "read", "1", "-o", m_dir->filePath("back.txt")});
    QVERIFY2(run.out.contains("Read 1 row of channel 1 (A)"), qPrintable(run.out));
    // An empty table erases the channel's table only when asked to.
    const QString empty = write_file(m_dir->filePath("empty.txt"), "Livello;Volume\r\n");
    run = cli(a.port(), {"table", "write", "1", empty, "--allow-empty"});
    QCOMPARE(run.status, 0);
    QVERIFY(a.sim().channel(1).table.empty());
    // The table options belong to table write alone.
    run = cli(a.port(), {"table", "read", "1", "-o", m_dir->filePath("x.txt"), "--lenient"});
    QCOMPARE(run.status, 2);
    run = cli(a.port(), {"restore", empty, "--allow-empty"});
    QCOMPARE(run.status, 2);
}

void TestCli::table_write_reads_the_table_back() {
    const QString path = write_file(m_dir->filePath("t.txt"), table_rows(12));
    SimOptions options;
    options.fault = FaultMode::Forgetful;
    Controller a(m_dir->path(), "a", options);
    // The forgetful controller confirms the write but keeps its table, so the read-back fails:
    // confirmed is true, verified is false and the exit status is 1.
    Run run = cli(a.port(), {"--json", "table", "write", "2", path});
    QCOMPARE(run.status, 1);
    const QJsonObject result = json_of(run.out);
    QCOMPARE(result.value("confirmed").toBool(), true);
    QCOMPARE(result.value("verified").toBool(), false);
    QCOMPARE(result.value("exit").toInt(), 1);
    QVERIFY2(run.err.contains("the table of channel 2 (B) did not read back as written"),
             qPrintable(run.err));
    // Both sides' rows are named: the forgetful controller kept its own table.
    const std::vector<SimRow> kept = a.sim().channel(2).table;
    QVERIFY(!kept.empty());
    // kept[1] is the controller's second row, and the file's second row is 10;30 from table_rows.
    QVERIFY2(
        run.err.contains(
            QStringLiteral("row 2: controller %1;%2, file 10;30").arg(kept[1].level).arg(kept[1].volume)),
        qPrintable(run.err));
    // Exactly one table read: the read-back of the verified write.
    QCOMPARE(a.frames_of(FrameKind::ReadTable), 1);

    // --no-verify skips the read-back: no new ReadTable, a second WriteTable and exit status 0.
    run = cli(a.port(), {"table", "write", "2", path, "--no-verify"});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("confirmed, not read back"), qPrintable(run.out));
    QCOMPARE(a.frames_of(FrameKind::ReadTable), 1); // none more
    QCOMPARE(a.frames_of(FrameKind::WriteTable), 2);
}

void TestCli::second_signal_stops_the_table_frame_at_once() {
    Controller a(m_dir->path(), "a");
    const SimState before = a.sim().state();
    // Some 20 seconds of frame at the controller's pace: both signals land inside it.
    const QString path = write_file(m_dir->filePath("long.txt"), table_rows(300));
    QProcess process;
    // --json, so that standard output can be checked to hold one document even after a cut.
    start(process, a.port(), {"--json", "table", "write", "1", path});
    QTRY_VERIFY_WITH_TIMEOUT(a.sim().received().contains("CA\r\n") || process.state() == QProcess::NotRunning,
                             kRunMs);
    QVERIFY2(process.state() != QProcess::NotRunning, qPrintable(process.readAllStandardError()));
    ::kill(pid_t(process.processId()), SIGTERM);
    // The first one is answered within the frame: it is being finished, and how long that takes.
    ErrReader err{process, {}};
    QTRY_VERIFY_WITH_TIMEOUT(
        err.contains("stopping: finishing the table write of channel 1 (A) first, about ") ||
            process.state() == QProcess::NotRunning,
        kRunMs);
    QVERIFY2(err.text.contains(QRegularExpression(" about \\d+ s left; a second signal stops at once")),
             qPrintable(err.text));
    QVERIFY(process.state() != QProcess::NotRunning);
    ::kill(pid_t(process.processId()), SIGINT);
    Run run = finish(process);
    // ErrReader has already taken part of standard error, so it is put back in front before the
    // message is searched.
    run.err.prepend(err.text);
    QCOMPARE(run.status, 4);
    QVERIFY2(
        run.err.contains("stopped at once by a second signal during the table write of channel 1 (A): the "
                         "controller's table of channel 1 (A) is incomplete"),
        qPrintable(run.err));
    // The frame was cut: the controller never had the table's end line.
    QVERIFY(!a.sim().received().contains("65000\t65000"));
    // The cut frame never reached its end line, and the controller kept its earlier table.
    QCOMPARE(a.sim().channel(1).table, before.channels[0].table);
    // Standard output holds one document that says so.
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.value("exit").toInt(), 4);
    QVERIFY(document.value("error").toString().contains("incomplete"));
}

void TestCli::device_lost_during_a_table_write_is_a_failed_write_data() {
    QTest::addColumn<bool>("restore");
    QTest::newRow("table write") << false;
    QTest::newRow("restore") << true;
}

void TestCli::device_lost_during_a_table_write_is_a_failed_write() {
    QFETCH(bool, restore);
    // A 300-row table, so the frame is still being sent when the controller is stopped.
    const QString path = write_file(m_dir->filePath("long.txt"), table_rows(300));
    QStringList arguments{"table", "write", "1", path};
    // For the restore row, controller b is given the long table on channel 1 and backed up. b
    // exists only inside this block, and A, still holding the sample table, must then receive that
    // table.
    if (restore) {
        // A profile whose channel 1 holds the long table, restored to a controller holding the sample's.
        Controller b(m_dir->path(), "b");
        QCOMPARE(cli(b.port(), {"table", "write", "1", path, "--no-verify"}).status, 0);
        const QString profile = m_dir->filePath("long.json");
        QCOMPARE(cli(b.port(), {"backup", "-o", profile}).status, 0);
        arguments = QStringList{"restore", profile};
    }
    Controller a(m_dir->path(), "a");
    QProcess process;
    start(process, a.port(), arguments);
    QTRY_VERIFY_WITH_TIMEOUT(a.sim().received().contains("CA\r\n") || process.state() == QProcess::NotRunning,
                             kRunMs);
    QVERIFY2(process.state() != QProcess::NotRunning, qPrintable(process.readAllStandardError()));
    // Stopping the controller during the table frame must make it a failed write (3), with advice
    // to write the table again, and with no claim that the table could not be read.
    a.stop();
    const Run run = finish(process);
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains("the table write of channel 1 (A) failed"), qPrintable(run.err));
    QVERIFY2(
        run.err.contains("the controller's table of channel 1 (A) may now be incomplete; writing the table "
                         "again completes it"),
        qPrintable(run.err));
    QVERIFY2(!run.err.contains("could not be read"), qPrintable(run.err));
    if (restore)
        QVERIFY2(run.out.contains("table of channel 1 (A): not written"), qPrintable(run.out));
}

void TestCli::cut_controller_table_is_reported_data() {
    QTest::addColumn<QStringList>("arguments");
    // Relative output names land in the temporary folder through the working directory.
    QTest::newRow("backup") << QStringList{"backup", "-o", "site.json"};
    QTest::newRow("table read") << QStringList{"table", "read", "1", "-o", "t.txt"};
    QTest::newRow("diff") << QStringList{"diff"};
    QTest::newRow("restore") << QStringList{"restore"};
}

void TestCli::cut_controller_table_is_reported() {
    QFETCH(QStringList, arguments);
    // The one-word rows (diff, restore) take a profile with tables, taken here from A's backup.
    if (arguments.size() == 1) {
        // A comparison with a profile holding tables: a table read cut is no ground to compare or write on.
        const QString file = backup_of_a();
        QVERIFY(!file.isEmpty());
        arguments << file;
    }
    SimOptions options;
    // With the Table2500 fault, channel 1 sends 2500 table lines. Every command must stop with a
    // device error (3) that names the cut, and write nothing.
    options.fault = FaultMode::Table2500;
    Controller a(m_dir->path(), "a", options);
    const Run run = cli(a.port(), arguments);
    QCOMPARE(run.status, 3);
    QCOMPARE(a.writes(), 0);
    QVERIFY2(
        run.err.contains("the controller sent 2500 table lines for channel 1 (A), more than the 2000 rows a "
                         "table holds: the table is cut"),
        qPrintable(run.err));
}

void TestCli::failing_traffic_log_is_switched_off() {
    // Every write to /dev/full fails, which the test relies on; without it the test is skipped.
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    const QString file = backup_of_a();
    QVERIFY(!file.isEmpty());
    Controller b(m_dir->path(), "b");
    b.sim().set_state(state_b());
    // Every line of the log fails: the restore goes on, and what it wrote is reported as written.
    const Run run = cli(b.port(), {"--log", "/dev/full", "restore", file});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains("warning: the traffic log /dev/full could not be written"),
             qPrintable(run.err));
    QCOMPARE(run.err.count("traffic log"), 1);
    QVERIFY2(run.out.contains("table of channel 1 (A): written, confirmed, verified"), qPrintable(run.out));
    QVERIFY2(run.out.contains("SMS record: written, confirmed, verified"), qPrintable(run.out));
    b.stop();
    QCOMPARE(writable_part(state_in_file(b.state_file())), writable_part(sample_state(2)));
}

void TestCli::unopenable_traffic_log_is_refused_before_sending() {
    Controller a(m_dir->path(), "a");
    // The log sits in a folder that does not exist: refused with status 2 before a byte reaches
    // the controller.
    const Run run = cli(a.port(), {"--log", m_dir->filePath("no/such/folder/t.log"), "identify"});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("t.log cannot be written"), qPrintable(run.err));
    QVERIFY(a.sim().chunks().empty());
}

void TestCli::texts_from_profile_and_controller_are_made_visible() {
    const QString file = backup_of_a();
    QVERIFY(!file.isEmpty());
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QJsonObject profile = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    // Escape and bell characters planted in the profile's "port" text. show must print them as
    // <1B> and <07>, so that no ESC byte reaches the terminal.
    profile.insert("port", "COM1\u001b[2J\u001b]0;owned\u0007");
    const QString planted = write_file(m_dir->filePath("planted.json"), QJsonDocument(profile).toJson());
    Run run = cli(QString(), {"show", planted});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("from COM1<1B>[2J<1B>]0;owned<07>"), qPrintable(run.out));
    QVERIFY(!run.out.contains(QChar(0x1b)));
    // Product, unit and relay functions by their names, with their codes.
    QVERIFY2(run.out.contains(QRegularExpression("product .+ \\(\\d+\\), unit (liter|decaliter) \\(\\d\\)")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QRegularExpression("relays: 1 [A-Za-z -]+ \\(\\d+\\), 2 ")),
             qPrintable(run.out));
    // As JSON, the profile as it stands in the file, one document.
    run = cli(QString(), {"--json", "show", planted});
    QCOMPARE(run.status, 0);
    // As JSON, show must give back the edited profile object unchanged, escapes included.
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object(), profile);

    // A station name from the controller with an escape sequence in it.
    Controller b(m_dir->path(), "b");
    SimState state = sample_state(2);
    // A station name on the controller with an escape sequence, which the diff of the SMS record
    // must show in the same visible form, on both output streams.
    state.sms.station = QStringLiteral("ST\x1b[31mX");
    b.sim().set_state(state);
    run = cli(b.port(), {"diff", file, "--only", "sms"});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains("station: controller \"ST<1B>[31mX"), qPrintable(run.out));
    QVERIFY(!run.out.contains(QChar(0x1b)));
    QVERIFY(!run.err.contains(QChar(0x1b)));
}

void TestCli::command_help_is_the_commands_own() {
    // backup --help prints the command's own usage, options and exit statuses, and none of the
    // other commands' options.
    Run run = cli(QString(), {"backup", "--help"});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith("Usage: tankdef-cli backup -o FILE"), qPrintable(run.out));
    for (const char* part : {"-o, --output <file>", "--channels <list>", "--no-tables", "--port <port>",
                             "Exit status:", "  0  saved", "  3  "})
        QVERIFY2(run.out.contains(part), part);
    QVERIFY(!run.out.contains("--dry-run"));
    QVERIFY(!run.out.contains("table write"));
    run = cli(QString(), {"table", "write", "--help"});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("--allow-empty"));
    // Help for an unknown command is a usage error (2), not help.
    run = cli(QString(), {"erase", "--help"});
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains("unknown command \"erase\""));
    // Without a command, the program's own help.
    run = cli(QString(), {"--help"});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("COMMAND --help"));
}

void TestCli::json_failure_is_one_document_data() {
    QTest::addColumn<QStringList>("arguments");
    // Each row gives the arguments, whether a controller is needed, the expected exit status and a
    // text that the document's "error" holds; the success row has no error text.
    QTest::addColumn<bool>("controller");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("bad port") << QStringList{"--port", "foo", "identify"} << false << 2 << "bad --port";
    QTest::newRow("unknown option") << QStringList{"--fast", "identify"} << false << 2 << "fast";
    QTest::newRow("missing profile") << QStringList{"diff", "/nonexistent/p.json"} << false << 2 << "p.json";
    QTest::newRow("port that does not open")
        << QStringList{"--port", "/nonexistent/tty", "identify"} << false << 3 << "cannot be opened";
    QTest::newRow("malformed table") << QStringList{"table", "write", "1", "bad.txt"} << true << 2
                                     << "line 1";
    QTest::newRow("a table written") << QStringList{"table", "write", "1", "good.txt"} << true << 0 << "";
}

void TestCli::json_failure_is_one_document() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, controller);
    QFETCH(int, status);
    QFETCH(QString, error);
    // Both files are written for every row under relative names, resolved in the working
    // directory. "1.5;2" uses a decimal point, which the import refuses.
    write_file(m_dir->filePath("bad.txt"), "1.5;2\n");
    write_file(m_dir->filePath("good.txt"), table_rows(5));
    std::unique_ptr<Controller> a;
    if (controller) {
        a = std::make_unique<Controller>(m_dir->path(), "a");
        // The controller's --port goes before the row's arguments, and cli() gets an empty port so
        // that it adds no second --port.
        arguments = QStringList{"--port", a->port()} + arguments;
    }
    const Run run = cli(QString(), QStringList{"--json"} + arguments);
    QCOMPARE(run.status, status);
    QJsonParseError parse;
    // Standard output must parse as exactly one JSON object, on failure as well as on success.
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &parse);
    QVERIFY2(parse.error == QJsonParseError::NoError, qPrintable(run.out));
    QVERIFY(document.isObject());
    // A success carries neither "exit" nor "error".
    if (status == 0) {
        QVERIFY(!document.object().contains("exit"));
        QVERIFY(!document.object().contains("error"));
        return;
    }
    QCOMPARE(document.object().value("exit").toInt(), status);
    QVERIFY2(document.object().value("error").toString().contains(error), qPrintable(run.out));
    // The text still goes to standard error.
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
}

void TestCli::diff_names_table_rows_with_both_sides() {
    const QString file = backup_of_a();
    QVERIFY(!file.isEmpty());
    Controller b(m_dir->path(), "b");
    SimState state = sample_state(2);
    // Index 3 is row 4 (its volume changed) and index 5 is row 6 (its level changed), so two rows
    // differ in one item.
    state.channels[0].table[3].volume += 7;
    state.channels[0].table[5].level += 1;
    b.sim().set_state(state);
    const SimRow row4 = state.channels[0].table[3];
    const SimRow file_row4 = sample_state(2).channels[0].table[3];
    Run run = cli(b.port(), {"diff", file});
    QCOMPARE(run.status, 1);
    // The first differing row is given with the controller's values and then the file's, as
    // level;volume.
    QVERIFY2(
        run.out.contains(QStringLiteral("table of channel 1 (A): 2 rows differ (40 rows on the controller, "
                                        "40 in the file; first: row 4: controller %1;%2, file %3;%4; row 6: ")
                             .arg(row4.level)
                             .arg(row4.volume)
                             .arg(file_row4.level)
                             .arg(file_row4.volume)),
        qPrintable(run.out));
    QVERIFY2(run.out.contains("1 item(s) differ between " + b.port()), qPrintable(run.out));

    // The dry run shows each item's controller value and file value.
    run = cli(b.port(), {"restore", "--dry-run", file});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QStringLiteral("  table of channel 1 (A)\n    2 rows differ")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("row 4: controller %1;%2, file %3;%4")
                                  .arg(row4.level)
                                  .arg(row4.volume)
                                  .arg(file_row4.level)
                                  .arg(file_row4.volume)),
             qPrintable(run.out));
    QVERIFY2(run.out.contains("Dry run: 1 item(s) would be written"), qPrintable(run.out));
    QCOMPARE(b.writes(), 0);

    // Nothing different: a result line all the same.
    b.sim().set_state(sample_state(2));
    run = cli(b.port(), {"diff", file});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("No differences: " + b.port() + " matches " + file), qPrintable(run.out));

    // A controller of the other variant: a diff never says what it did not write.
    SimOptions options;
    // A controller with 4 relays is refused (2), and since a diff never writes, the refusal does
    // not say that nothing was written.
    options.relays = 4;
    Controller c(m_dir->path(), "c", options);
    run = cli(c.port(), {"diff", file});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("has 4 relays"), qPrintable(run.err));
    QVERIFY2(!run.err.contains("nothing was written"), qPrintable(run.err));
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
