// Backup, compare and restore against a controller held in memory: every outcome at every step, a stop
// between requests, and what a restore that ended half-way reports. No port, no pseudo-terminal.

#include "profile/device_workflows.h"
#include "profile/profile_wire.h"
#include "tests/profile/profile_samples.h"
#include "tests/support/test_files.h"

#include <QTest>

#include <map>

namespace {

// A controller in memory that answers the requests a workflow makes, keeps what is written (unless told
// that writes do not stick), and fails or stops at the request numbered `fail_at` or `stop_at` (from 1).
class MemoryController final : public DeviceRequests {
public:
    // Each channel's configuration becomes its reply_of, and a channel with no table gets an empty
    // strap table. The controller reports sixteen relays only when the profile's relay count
    // equals limits::kRelayCount.
    explicit MemoryController(const Profile& holds) {
        for (const ProfileChannel& channel : holds.channel_list) {
            configs[channel.channel] = reply_of(channel.config);
            tables[channel.channel] = strap_rows_from(channel.table.value_or(std::vector<ProfileRow>{}));
        }
        // The SMS record takes the first three numbers plus the station, so the seeding profile
        // needs at least three sms_numbers; sample_profile has exactly three.
        sms = {holds.sms_numbers[0], holds.sms_numbers[1], holds.sms_numbers[2], holds.station};
        identification = Identification{holds.channels, holds.relays == limits::kRelayCount};
    }

    Identification identification;
    std::map<int, ChannelConfig> configs;
    std::map<int, std::vector<TStrapRow>> tables;
    SmsRecord sms;
    // What a configuration write leaves on the controller: the written profile's configuration, set by the
    // test, since the payload is the wire's business.
    std::map<int, ChannelConfig> written_configs;
    // Request numbers count from 1, so 0 leaves fail_at and stop_at without effect.
    int fail_at = 0;
    DeviceFailure failure = DeviceFailure::NoAnswer;
    int stop_at = 0;
    // confirms is what every write returns. sticks decides whether a write changes what later
    // reads return, so a write can be confirmed yet not take, or unconfirmed yet take.
    bool confirms = true;
    bool sticks = true;
    QStringList log; // every request, in order
    // Progress calls as (item, total) pairs, in the order they arrive.
    QList<QPair<int, int>> items;

    Identification identify() override {
        step(QStringLiteral("identify"), DeviceRequest::Identify, 0);
        return identification;
    }
    ChannelConfig read_config(int channel) override {
        step(QStringLiteral("read config %1").arg(channel), DeviceRequest::ReadConfig, channel);
        return configs.at(channel);
    }
    std::vector<TStrapRow> read_table(int channel, int) override {
        step(QStringLiteral("read table %1").arg(channel), DeviceRequest::ReadTable, channel);
        return tables.at(channel);
    }
    // With sticks set, the new configuration comes from written_configs. at() throws for a channel
    // that was never filled, and restore_controller_of fills every channel of the file.
    bool write_config(int channel, const QString&) override {
        step(QStringLiteral("write config %1").arg(channel), DeviceRequest::WriteConfig, channel);
        if (sticks)
            configs[channel] = written_configs.at(channel);
        return confirms;
    }
    bool write_table(int channel, const std::vector<TStrapRow>& rows) override {
        step(QStringLiteral("write table %1").arg(channel), DeviceRequest::WriteTable, channel);
        if (sticks)
            tables[channel] = rows;
        return confirms;
    }
    SmsRecord read_sms() override {
        step(QStringLiteral("read sms"), DeviceRequest::ReadSms, 0);
        return sms;
    }
    bool write_sms(const SmsRecord& record) override {
        step(QStringLiteral("write sms"), DeviceRequest::WriteSms, 0);
        if (sticks)
            sms = record;
        return confirms;
    }
    void set_item(int item, int items_total) override { items << qMakePair(item, items_total); }
    // Stops come only from stop_at inside step, never from here.
    void check_stop() const override {}

private:
    // The stop check runs before the request is logged and the failure check after it. So a
    // stopped request never appears in log while a failed one does, which is why tests compare log
    // with mid(0, step - 1) for stops and mid(0, step) for failures. For example, stop_at = 3
    // leaves log as identify, read config 1.
    void step(const QString& what, DeviceRequest kind, int channel) {
        const int number = log.size() + 1;
        if (number == stop_at)
            throw StopRequested(QStringLiteral("stopped on request"));
        log << what;
        if (number == fail_at)
            throw DeviceError(QStringLiteral("failed: ") + what, failure, kind, channel,
                              QStringLiteral("detail"));
    }
};

// The controller holds the sample; the file differs in channel 1's configuration, channel 2's table and
// the SMS record.
Profile restore_file() {
    return changed(sample_profile(), [](Profile& p) {
        p.channel_list[0].config.alarm_hh = 1900;
        (*p.channel_list[1].table)[5].volume += 1;
        p.station = QStringLiteral("Deposito Sud");
    });
}

// The order of a full reading: identification, then each channel's configuration and table, then
// the SMS record.
const QStringList kReading{"identify",      "read config 1", "read table 1",
                           "read config 2", "read table 2",  "read sms"};
// For restore_file's three differences, each write is followed by the read that verifies it, in
// configuration, table, SMS order.
const QStringList kWrites{"write config 1", "read config 1", "write table 2",
                          "read table 2",   "write sms",     "read sms"};

// The controller holds the sample, and a configuration write leaves the file's configuration for
// that channel.
MemoryController restore_controller_of(const Profile& file) {
    MemoryController device(sample_profile());
    for (const ProfileChannel& channel : file.channel_list)
        device.written_configs[channel.channel] = reply_of(channel.config);
    return device;
}

} // namespace

Q_DECLARE_METATYPE(DeviceFailure)

class TestDeviceWorkflows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backup_reads_every_item() {
        MemoryController device(sample_profile());
        // The port passed in is stored in the result. saved_at is set by the backup, so the
        // expectation copies it before comparing.
        const Profile saved = backup_controller(device, std::nullopt, true, QStringLiteral("COM3"));
        QCOMPARE(device.log, kReading);
        Profile expected = sample_profile();
        expected.saved_at = saved.saved_at;
        expected.port = QStringLiteral("COM3");
        QCOMPARE(saved, expected);
        // Each read is an item of the progress: 5 of them after the identification.
        QCOMPARE(device.items.first(), qMakePair(1, 5));
        QCOMPARE(device.items[4], qMakePair(5, 5));
        // The last progress call, (0, 0), clears the progress once every read is done.
        QCOMPARE(device.items.last(), qMakePair(0, 0));
    }

    void backup_ends_at_a_failed_or_stopped_step_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("stop");
        // Six requests, each as a failure and as a stop, make twelve rows named after the request.
        for (int step = 1; step <= kReading.size(); ++step) {
            QTest::addRow("%s fails", qPrintable(kReading[step - 1])) << step << false;
            QTest::addRow("stop before %s", qPrintable(kReading[step - 1])) << step << true;
        }
    }
    void backup_ends_at_a_failed_or_stopped_step() {
        QFETCH(int, step);
        QFETCH(bool, stop);
        MemoryController device(sample_profile());
        (stop ? device.stop_at : device.fail_at) = step;
        if (stop) {
            QVERIFY_THROWS_EXCEPTION(StopRequested, backup_controller(device, std::nullopt, true, {}));
            QCOMPARE(device.log, kReading.mid(0, step - 1));
        } else {
            try {
                backup_controller(device, std::nullopt, true, {});
                QFAIL("the backup went on past a failed request");
            } catch (const DeviceError& error) {
                // The error text, built in step, shows that the failing request is the expected
                // one.
                QCOMPARE(error.text(), QStringLiteral("failed: ") + kReading[step - 1]);
            }
            QCOMPARE(device.log, kReading.mid(0, step));
        }
    }

    void backup_of_a_channel_the_controller_lacks_is_refused() {
        MemoryController device(sample_profile());
        // Only identify is asked before channel 3 is refused, since the controller answers with 2
        // channels.
        QCOMPARE(raised_text([&] { backup_controller(device, std::vector<int>{3}, true, {}); }),
                 QStringLiteral("the controller has 2 channels; there is no channel 3"));
        QCOMPARE(device.log, QStringList{"identify"});
    }

    void comparison_reads_only_what_the_file_holds() {
        // Dropping channel 1's table from the file means the comparison skips read table 1 but
        // still reads channel 1's configuration. The three differences remain to write, because
        // the table difference is in channel 2.
        Profile file = restore_file();
        file.channel_list[0].table.reset();
        MemoryController device(sample_profile());
        const DeviceReading reading = read_for_comparison(device, file, Selection{}, QStringLiteral("COM1"));
        QCOMPARE(device.log,
                 (QStringList{"identify", "read config 1", "read config 2", "read table 2", "read sms"}));
        const std::vector<ProfileItem> items = items_to_write(compare_profiles(reading.device, file, {}));
        QCOMPARE(items,
                 (std::vector<ProfileItem>{{ItemKind::Config, 1}, {ItemKind::Table, 2}, {ItemKind::Sms, 0}}));
    }

    void unsuitable_controller_is_refused_before_anything_is_written() {
        MemoryController device(sample_profile());
        // The sample has 16 relays, so a controller without sixteen relays does not fit. The
        // refusal comes right after identify, before any write.
        device.identification.sixteen_relays = false;
        QVERIFY(raised_text([&] {
                    restore_controller(device, restore_file(), {}, false, true, {});
                }).contains(QStringLiteral("nothing was written")));
        QCOMPARE(device.log, QStringList{"identify"});
    }

    void restore_writes_each_difference_and_reads_it_back() {
        const Profile file = restore_file();
        MemoryController device = restore_controller_of(file);
        // False in fourth place asks for real writes and true in fifth asks for read-back, as the
        // dry-run and outcome tests below show by changing them.
        const RestoreReport report = restore_controller(device, file, {}, false, true, {});
        QCOMPARE(device.log, kReading + kWrites);
        QVERIFY(report.complete());
        QCOMPARE(report.outcomes.size(), size_t(3));
        for (const ItemOutcome& outcome : report.outcomes)
            QVERIFY(outcome.written && outcome.confirmed && outcome.verified);
        // The controller now holds the file.
        MemoryController check = device;
        // Clearing the copy's log lets its second reading count requests from 1 again.
        check.log.clear();
        const DeviceReading after = read_for_comparison(check, file, {}, {});
        QVERIFY(items_to_write(compare_profiles(after.device, file, {})).empty());
    }

    void dry_run_writes_nothing() {
        const Profile file = restore_file();
        MemoryController device = restore_controller_of(file);
        // True in fourth place makes a dry run. The full reading and the three-item plan still
        // happen, but nothing is written and no outcome is recorded.
        const RestoreReport report = restore_controller(device, file, {}, true, true, {});
        QCOMPARE(device.log, kReading);
        QCOMPARE(report.plan.size(), size_t(3));
        QVERIFY(report.outcomes.empty());
    }

    // write_plan takes an earlier reading and its differences, so it asks only the writes and
    // their read-backs.
    void write_plan_writes_the_approved_plan_without_reading_first() {
        const Profile file = restore_file();
        MemoryController device = restore_controller_of(file);
        const DeviceReading reading = read_for_comparison(device, file, {}, {});
        const std::vector<Difference> differences = compare_profiles(reading.device, file, {});
        // The log is cleared so the comparison below sees only write_plan's requests.
        device.log.clear();
        const RestoreReport report = write_plan(device, file, reading, differences, true);
        QCOMPARE(device.log, kWrites);
        QVERIFY(report.complete());
    }

    // Each request of the writing part fails in turn: the report says what was written and verified, and
    // what was not.
    void restore_interrupted_at_each_step_data() {
        QTest::addColumn<int>("step"); // of the writes, from 1
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QList<int>>("written");  // per item: 1 written, 0 not
        QTest::addColumn<QList<int>>("verified"); // per item
        // Each row runs once as a failure and once as a stop with the same expected lists. A
        // failed write counts as not written, just like a write stopped before it was sent.
        for (bool stop : {false, true}) {
            const char* how = stop ? "stop before" : "failure of";
            QTest::addRow("%s %s", how, "write config 1") << 1 << stop << QList<int>{0} << QList<int>{0};
            QTest::addRow("%s %s", how, "read-back config 1") << 2 << stop << QList<int>{1} << QList<int>{0};
            // Outcomes gain one entry per item started. For example, at write table 2,
            // configuration 1 is written and verified and table 2 is neither.
            QTest::addRow("%s %s", how, "write table 2") << 3 << stop << QList<int>{1, 0} << QList<int>{1, 0};
            QTest::addRow("%s %s", how, "read-back table 2")
                << 4 << stop << QList<int>{1, 1} << QList<int>{1, 0};
            QTest::addRow("%s %s", how, "write sms")
                << 5 << stop << QList<int>{1, 1, 0} << QList<int>{1, 1, 0};
            QTest::addRow("%s %s", how, "read-back sms")
                << 6 << stop << QList<int>{1, 1, 1} << QList<int>{1, 1, 0};
        }
    }
    void restore_interrupted_at_each_step() {
        QFETCH(int, step);
        QFETCH(bool, stop);
        QFETCH(QList<int>, written);
        QFETCH(QList<int>, verified);
        const Profile file = restore_file();
        MemoryController device = restore_controller_of(file);
        (stop ? device.stop_at : device.fail_at) = int(kReading.size()) + step;
        const RestoreReport report = restore_controller(device, file, {}, false, true, {});
        // Unlike the backup, an interruption while writing is reported rather than thrown.
        QCOMPARE(report.interruption, stop ? Interruption::Stop : Interruption::Device);
        QVERIFY(!report.complete());
        QCOMPARE(report.plan.size(), size_t(3));
        QCOMPARE(report.outcomes.size(), size_t(written.size()));
        for (int i = 0; i < written.size(); ++i) {
            QCOMPARE(report.outcomes[size_t(i)].written, written[i] == 1);
            QCOMPARE(report.outcomes[size_t(i)].verified, verified[i] == 1);
        }
        // Only a failure keeps its DeviceError in the report; a stop leaves none.
        QCOMPARE(report.device_error.has_value(), !stop);
        if (!stop)
            QCOMPARE(report.device_error->text(), QStringLiteral("failed: ") + kWrites[step - 1]);
        // Nothing is asked after the interruption.
        QCOMPARE(device.log, kReading + kWrites.mid(0, stop ? step - 1 : step));
    }

    void restore_failing_while_reading_writes_nothing_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<DeviceFailure>("failure");
        for (int step = 1; step <= kReading.size(); ++step) {
            QTest::addRow("no answer to %s", qPrintable(kReading[step - 1]))
                << step << DeviceFailure::NoAnswer;
            QTest::addRow("device lost in %s", qPrintable(kReading[step - 1]))
                << step << DeviceFailure::DeviceLost;
        }
    }
    // A failure while reading is not turned into a report. It propagates as DeviceError with the
    // failure kind set on the controller, and the log ends at the failing read with no write
    // asked.
    void restore_failing_while_reading_writes_nothing() {
        QFETCH(int, step);
        QFETCH(DeviceFailure, failure);
        const Profile file = restore_file();
        MemoryController device = restore_controller_of(file);
        device.fail_at = step;
        device.failure = failure;
        try {
            restore_controller(device, file, {}, false, true, {});
            QFAIL("the restore went on past a failed reading");
        } catch (const DeviceError& error) {
            QCOMPARE(error.failure(), failure);
        }
        QCOMPARE(device.log, kReading.mid(0, step));
    }

    // With read-back, what is read back decides completion, so an unconfirmed write that reads
    // back as written still completes. Without read-back, the confirmation decides.
    void write_outcomes_data() {
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<bool>("sticks");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("complete");
        QTest::newRow("confirmed and read back") << true << true << true << true;
        QTest::newRow("not confirmed, read back as written") << false << true << true << true;
        QTest::newRow("confirmed, not read back as written") << true << false << true << false;
        QTest::newRow("confirmed, no read-back") << true << false << false << true;
        QTest::newRow("not confirmed, no read-back") << false << true << false << false;
    }
    void write_outcomes() {
        QFETCH(bool, confirms);
        QFETCH(bool, sticks);
        QFETCH(bool, verify);
        QFETCH(bool, complete);
        const Profile file = restore_file();
        MemoryController device = restore_controller_of(file);
        device.confirms = confirms;
        device.sticks = sticks;
        const RestoreReport report = restore_controller(device, file, {}, false, verify, {});
        QCOMPARE(report.complete(), complete);
        QCOMPARE(report.interruption, Interruption::None);
        for (const ItemOutcome& outcome : report.outcomes) {
            QCOMPARE(outcome.confirmed, confirms);
            // A write is verified only when read-back is asked and the write took. Mismatches
            // appear only when read-back is asked and the write did not take.
            QCOMPARE(outcome.verified, verify && sticks);
            QCOMPARE(outcome.mismatches.empty(), !verify || sticks);
        }
    }
};

QTEST_GUILESS_MAIN(TestDeviceWorkflows)
#include "test_device_workflows.moc"
