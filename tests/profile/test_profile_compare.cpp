/*
 * Checks compare_profiles and items_to_write. compare_profiles finds where a controller profile
 * and a profile file disagree, and items_to_write turns the result into the items that must be
 * written. Each data-driven test builds both sides from sample_profile through changed, with one
 * Change per side, so a row states only what it alters. The expected Difference lists are ordered
 * by channel, with configuration before table, and the SMS record comes last. item_name gives the
 * text shown for an item.
 */
#include "tests/profile/profile_samples.h"

#include <QTest>

// Comparing a controller with a file: values compare as they travel, read-only values are told apart,
// a 4-relay controller's last twelve relays and tables the file does not hold are left out, and the items
// to write come once each, in order.
namespace {

// Turns the vector into a QList, the type the expected columns use, so QCOMPARE compares like with
// like. An empty Selection takes every item, as the everything row of selection_data shows.
QList<Difference> found_differences(const Profile& device, const Profile& file,
                                    const Selection& selection = {}) {
    const std::vector<Difference> found = compare_profiles(device, file, selection);
    return QList<Difference>(found.begin(), found.end());
}

// Builds the record expected for one configuration field, with both values written as they are
// sent. The 0 and the empty list are the table-only members. writable is false for read-only
// fields such as capacity.
Difference config_difference(int channel, const QString& field, const QString& device, const QString& file,
                             bool writable = true) {
    return Difference{ProfileItem{ItemKind::Config, channel}, field, device, file, writable, 0, {}};
}

// Builds the record expected for a table: both row counts as text, how many rows differ, and the
// 1-based numbers of the first differing rows. For example, 40 rows on the controller against 3 in
// the file gives 37 differing and first {4, 5, 6, 7, 8}. In the rows below this list stops after
// five.
Difference table_difference(int channel, int device_rows, int file_rows, int differing,
                            std::vector<int> first) {
    return Difference{ProfileItem{ItemKind::Table, channel},
                      QStringLiteral("table"),
                      QString::number(device_rows),
                      QString::number(file_rows),
                      true,
                      differing,
                      std::move(first)};
}

using Change = std::function<void(Profile&)>;

} // namespace

// QTest data columns can hold only types registered with the meta-type system, so
// addColumn<Change> needs this declaration.
Q_DECLARE_METATYPE(Change)

class TestProfileCompare : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Different spellings of what travels as the same characters are no difference.
    void equal_as_sent_data() {
        QTest::addColumn<Change>("device");
        QTest::addColumn<Change>("file");
        // Addresses travel as five digits with leading zeros, so 123 and 00123 both go out as
        // 00123.
        QTest::newRow("address 123 and 00123")
            << Change([](Profile& p) { p.channel_list[0].config.address = QStringLiteral("00123"); })
            << Change([](Profile& p) { p.channel_list[0].config.address = QStringLiteral("123"); });
        // An empty address pads to the same five zeros.
        QTest::newRow("empty address and 00000")
            << Change([](Profile& p) { p.channel_list[0].config.address = QStringLiteral("00000"); })
            << Change([](Profile& p) { p.channel_list[0].config.address.clear(); });
        // Descriptions are padded with blanks to sixteen characters, so trailing blanks alone make
        // no difference.
        QTest::newRow("description with and without its blanks") << Change([](Profile& p) {
            p.channel_list[1].config.description = QStringLiteral("Gasolio         ");
        }) << Change([](Profile& p) { p.channel_list[1].config.description = QStringLiteral("Gasolio"); });
        QTest::newRow("empty description and 16 blanks")
            << Change([](Profile& p) { p.channel_list[1].config.description = QString(16, u' '); })
            << Change([](Profile& p) { p.channel_list[1].config.description.clear(); });
        // Both sides have four relays, so positions 4 to 15 are left out even though they differ,
        // 0 against 9 and 0 against -1.
        QTest::newRow("last twelve relays of a 4-relay controller") << Change([](Profile& p) {
            p.relays = 4;
            p.channel_list[0].config.relays[4] = 0;
            p.channel_list[0].config.relays[15] = 0;
        }) << Change([](Profile& p) {
            p.relays = 4;
            p.channel_list[0].config.relays[4] = 9;
            p.channel_list[0].config.relays[15] = -1;
        });
        // The controller keeps sixteen relays and the file says four. The row holds that the
        // file's relay count alone narrows the comparison to the first four positions.
        QTest::newRow("file of 4 relays on a 16-relay controller")
            << Change([](Profile&) {}) << Change([](Profile& p) {
                   p.relays = 4;
                   p.channel_list[1].config.relays[11] = 0;
               });
        // A table absent from the file is not compared, so the controller's 3-row table raises
        // nothing.
        QTest::newRow("file without tables")
            << Change([](Profile& p) { p.channel_list[0].table = sample_table(3); })
            << Change([](Profile& p) {
                   for (ProfileChannel& channel : p.channel_list)
                       channel.table.reset();
               });
        // Port and save time are not compared.
        QTest::newRow("other time and port")
            << Change([](Profile& p) { p.port = QStringLiteral("/dev/ttyS0"); })
            << Change([](Profile& p) { p.saved_at = QStringLiteral("2020-01-01T00:00:00Z"); });
    }
    // Both sides start from the same sample_profile, so any difference found can only come from
    // the row's two Changes.
    void equal_as_sent() {
        QFETCH(Change, device);
        QFETCH(Change, file);
        QCOMPARE(found_differences(changed(sample_profile(), device), changed(sample_profile(), file)), {});
    }

    void differences_data() {
        QTest::addColumn<Change>("device");
        QTest::addColumn<Change>("file");
        QTest::addColumn<QList<Difference>>("expected");
        // none leaves one side as the sample, so each expected list names only what the other
        // Change made.
        const auto none = Change([](Profile&) {});
        // Channel 2 is channel_list[1]. The file's 7 is shown as sent, 00007, against the
        // controller's 00122.
        QTest::newRow("address") << none << Change([](Profile& p) {
            p.channel_list[1].config.address = QStringLiteral("7");
        }) << QList{config_difference(2, "address", "00122", "00007")};
        QTest::newRow("description, as sent") << none << Change([](Profile& p) {
            p.channel_list[0].config.description = QStringLiteral("Gasolio");
        }) << QList{config_difference(1, "description", "Serbatoio 1     ", "Gasolio         ")};
        // Values are reported as the text of the number. Configuration records come in the
        // layout's field order, so alarm_hh precedes offset even though offset was changed first.
        QTest::newRow("numbers folded") << none << Change([](Profile& p) {
            p.channel_list[0].config.offset = -21;
            p.channel_list[0].config.alarm_hh = 40000;
        })
                                        << QList{config_difference(1, "alarm_hh", "1800", "40000"),
                                                 config_difference(1, "offset", "-20", "-21")};
        // Each writable configuration field, in layout order. Relays appear by position as
        // relays[n].
        QTest::newRow("every writable field") << none << Change([](Profile& p) {
            ProfileConfig& c = p.channel_list[1].config;
            c.product = 1;
            c.unit = 1;
            c.alarm_h = 1;
            c.alarm_l = 2;
            c.alarm_ll = 3;
            c.water_zero = 4;
            c.water_alarm = 5;
            c.hidden_d13 = 6;
            c.relays[0] = 0;
            c.relays[15] = 10;
        }) << QList{config_difference(2, "product", "8", "1"),
                    config_difference(2, "unit", "0", "1"),
                    config_difference(2, "alarm_h", "1700", "1"),
                    config_difference(2, "alarm_l", "300", "2"),
                    config_difference(2, "alarm_ll", "150", "3"),
                    config_difference(2, "water_zero", "0", "4"),
                    config_difference(2, "water_alarm", "50", "5"),
                    config_difference(2, "hidden_d13", "0", "6"),
                    config_difference(2, "relays[0]", "2", "0"),
                    config_difference(2, "relays[15]", "-1", "10")};
        // These four fields are reported with writable false, so items_to_write will not count
        // them.
        QTest::newRow("read-only values") << none << Change([](Profile& p) {
            ProfileConfig& c = p.channel_list[0].config;
            c.hidden_d23 = 1;
            c.hidden_d24 = 2;
            c.tank_height = 3;
            c.capacity = 4;
        })
                                          << QList{config_difference(1, "hidden_d23", "7", "1", false),
                                                   config_difference(1, "hidden_d24", "-3", "2", false),
                                                   config_difference(1, "tank_height", "2500", "3", false),
                                                   config_difference(1, "capacity", "30000", "4", false)};
        // With four relays only relays[0..3] count: relays[3] is reported, while relays[4] set to
        // 9 is not.
        QTest::newRow("first four relays of a 4-relay controller")
            << Change([](Profile& p) { p.relays = 4; }) << Change([](Profile& p) {
                   p.relays = 4;
                   p.channel_list[0].config.relays[3] = 1;
                   p.channel_list[0].config.relays[4] = 9;
               })
            << QList{config_difference(1, "relays[3]", "10", "1")};
        // The controller's " 444 " equals the file's 444, so blanks around a number are not a
        // difference and only numbers[0] and station remain. All SMS records belong to the single
        // item Sms 0, and a cleared station shows as an empty value.
        QTest::newRow("SMS record")
            << Change([](Profile& p) { p.sms_numbers[2] = QStringLiteral(" 444 "); })
            << Change([](Profile& p) {
                   p.sms_numbers[2] = QStringLiteral("444");
                   p.sms_numbers[0] = QStringLiteral("333");
                   p.station.clear();
               })
            << QList{
                   Difference{ProfileItem{ItemKind::Sms, 0}, "numbers[0]", "3331234567", "333", true, 0, {}},
                   Difference{ProfileItem{ItemKind::Sms, 0}, "station", "Deposito Nord", "", true, 0, {}}};
        // Rows are numbered from 1 in the result, so index 7 is row 8.
        QTest::newRow("one table row")
            << none << Change([](Profile& p) { (*p.channel_list[1].table)[7].volume += 1; })
            << QList{table_difference(2, 40, 40, 1, {8})};
        // Extra rows in the file count as differing: 42 against 40 gives 2, which are rows 41 and
        // 42.
        QTest::newRow("table longer in the file")
            << none << Change([](Profile& p) { p.channel_list[0].table = sample_table(42); })
            << QList{table_difference(1, 40, 42, 2, {41, 42})};
        QTest::newRow("table shorter in the file")
            << none << Change([](Profile& p) { p.channel_list[0].table = sample_table(3); })
            << QList{table_difference(1, 40, 3, 37, {4, 5, 6, 7, 8})};
        // Here every row but the first differs, 39 of 40, yet only the first five are listed.
        QTest::newRow("first five of many rows")
            << none << Change([](Profile& p) { p.channel_list[0].table = sample_table(40, 11); })
            << QList{table_difference(1, 40, 40, 39, {2, 3, 4, 5, 6})};
        // A row compares as an ordered pair, so swapping level and volume is a difference.
        QTest::newRow("level and volume swapped") << none << Change([](Profile& p) {
            auto& row = (*p.channel_list[0].table)[39];
            std::swap(row.level, row.volume);
        }) << QList{table_difference(1, 40, 40, 1, {40})};
        // An empty table in the file against 40 rows on the controller makes all 40 rows differ.
        QTest::newRow("empty table in the file")
            << none << Change([](Profile& p) { p.channel_list[1].table->clear(); })
            << QList{table_difference(2, 40, 0, 40, {1, 2, 3, 4, 5})};
        // A table missing from the file is skipped, but a table missing on the controller is
        // reported, with a null device value and every file row differing.
        QTest::newRow("table not read from the controller")
            << Change([](Profile& p) { p.channel_list[1].table.reset(); }) << none
            << QList{Difference{
                   ProfileItem{ItemKind::Table, 2}, "table", QString(), "40", true, 40, {1, 2, 3, 4, 5}}};
        // A channel that only the file holds yields one configuration record for the field
        // channel, not one record per field, followed by its table record.
        QTest::newRow("channel the controller does not hold")
            << Change([](Profile& p) { p.channel_list.pop_back(); }) << none
            << QList{
                   config_difference(2, "channel", QString(), "2"),
                   Difference{
                       ProfileItem{ItemKind::Table, 2}, "table", QString(), "40", true, 40, {1, 2, 3, 4, 5}}};
        // The result follows item order, not the order of the changes: channel 1 configuration,
        // channel 2 configuration, channel 2 table, then the SMS record. The read-only capacity
        // record stays in the list.
        QTest::newRow("channel, table and SMS in item order")
            << none << Change([](Profile& p) {
                   p.station = QStringLiteral("Sud");
                   (*p.channel_list[1].table)[0].level = 1;
                   p.channel_list[1].config.alarm_l = 301;
                   p.channel_list[0].config.capacity = 1;
               })
            << QList{
                   config_difference(1, "capacity", "30000", "1", false),
                   config_difference(2, "alarm_l", "300", "301"), table_difference(2, 40, 40, 1, {1}),
                   Difference{ProfileItem{ItemKind::Sms, 0}, "station", "Deposito Nord", "Sud", true, 0, {}}};
    }
    // The whole list is compared, so both the order of the records and every member of each
    // Difference must match.
    void differences() {
        QFETCH(Change, device);
        QFETCH(Change, file);
        QFETCH(QList<Difference>, expected);
        QCOMPARE(found_differences(changed(sample_profile(), device), changed(sample_profile(), file)),
                 expected);
    }

    void selection_data() {
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QList<ProfileItem>>("items");
        const ProfileItem config1{ItemKind::Config, 1};
        const ProfileItem table1{ItemKind::Table, 1};
        const ProfileItem config2{ItemKind::Config, 2};
        const ProfileItem table2{ItemKind::Table, 2};
        const ProfileItem sms{ItemKind::Sms, 0};
        // A Selection gives the channel numbers, or nullopt for every channel, then whether
        // configuration, tables and the SMS record are taken.
        QTest::newRow("everything") << Selection{} << QList{config1, table1, config2, table2, sms};
        QTest::newRow("channel 2") << Selection{std::vector<int>{2}, true, true, true}
                                   << QList{config2, table2, sms};
        // Channels chosen as 2, 1 still come out in channel order.
        QTest::newRow("channels 2 and 1") << Selection{std::vector<int>{2, 1}, true, true, false}
                                          << QList{config1, table1, config2, table2};
        // Choosing a channel that neither profile holds yields an empty list.
        QTest::newRow("a channel the file lacks")
            << Selection{std::vector<int>{3}, true, true, false} << QList<ProfileItem>{};
        QTest::newRow("tables only") << Selection{std::nullopt, false, true, false} << QList{table1, table2};
        QTest::newRow("configuration and SMS")
            << Selection{std::nullopt, true, false, true} << QList{config1, config2, sms};
    }
    void selection() {
        QFETCH(Selection, selection);
        QFETCH(QList<ProfileItem>, items);
        // The file differs in every item: a configuration field and a table row on each channel,
        // plus the station. So every item the selection allows shows up.
        const Profile file = changed(sample_profile(), [](Profile& p) {
            for (ProfileChannel& channel : p.channel_list) {
                channel.config.alarm_hh = 1;
                (*channel.table)[0].volume = 1;
            }
            p.station = QStringLiteral("Sud");
        });
        // The selection is applied when comparing, so items_to_write only sees the differences the
        // selection let through.
        const std::vector<ProfileItem> found =
            items_to_write(compare_profiles(sample_profile(), file, selection));
        QCOMPARE(QList<ProfileItem>(found.begin(), found.end()), items);
    }

    // Each item once, in the order its first difference comes; items with only read-only differences not
    // at all.
    void items_to_write_order() {
        const ProfileItem config1{ItemKind::Config, 1};
        const ProfileItem table1{ItemKind::Table, 1};
        const ProfileItem config2{ItemKind::Config, 2};
        const ProfileItem sms{ItemKind::Sms, 0};
        // config1's first record, tank_height, is read-only, so config1 takes its place only at
        // unit, the last record. config2 enters through alarm_hh and is not repeated for
        // relays[0].
        const std::vector<Difference> found{
            config_difference(1, "tank_height", "1", "2", false),
            config_difference(2, "alarm_hh", "1", "2"),
            config_difference(2, "capacity", "1", "2", false),
            config_difference(2, "relays[0]", "1", "2"),
            table_difference(1, 1, 2, 1, {2}),
            Difference{sms, "station", "a", "b", true, 0, {}},
            config_difference(1, "hidden_d24", "1", "2", false),
            config_difference(1, "unit", "0", "1"),
        };
        const std::vector<ProfileItem> items = items_to_write(found);
        QCOMPARE(QList<ProfileItem>(items.begin(), items.end()), (QList{config2, table1, sms, config1}));
        // Read-only differences alone give nothing to write.
        QVERIFY(items_to_write({config_difference(1, "capacity", "1", "2", false)}).empty());
    }

    // An item name carries the channel number and its letter: channel 1 is A and channel 2 is B.
    void item_names() {
        QCOMPARE(item_name(ProfileItem{ItemKind::Config, 2}),
                 QStringLiteral("configuration of channel 2 (B)"));
        QCOMPARE(item_name(ProfileItem{ItemKind::Table, 1}), QStringLiteral("table of channel 1 (A)"));
        QCOMPARE(item_name(ProfileItem{ItemKind::Sms, 0}), QStringLiteral("SMS record"));
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProfileCompare)
#include "test_profile_compare.moc"
