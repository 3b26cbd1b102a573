/*
 * Checks the profile_wire conversions in both directions. A decoded configuration reply becomes a
 * ProfileConfig and is compared with the profile it came from, with clamped or rejected values
 * where a field is out of range. A ProfileConfig becomes the "$"-separated payload text for one
 * channel, in the four-relay or sixteen-relay layout. ProfileRow lists are written into a
 * TTankTableRec and read back. Inputs come from the sample helpers, and the payload text is
 * spelled out only where its exact form matters.
 */
#include "tests/profile/profile_samples.h"
#include "tests/support/test_files.h"

#include "profile/profile_wire.h"

#include <QTest>

#include <memory>

// Between a profile and the line: a configuration reply becomes what the window would show, a profile's
// configuration becomes the payload the window would send, and tables move unchanged.
namespace {

// Expected payload for example_config on channel 1 with four relays. It starts with the channel
// letter, then the description blank-padded to 16 characters, then the product and unit pair as
// 080000, then five-character numbers, each field followed by "$". The address "123" goes out as
// "00123".
const QString kExamplePayload =
    QStringLiteral("A$Serbatoio 1     $080000$00123$01800$01700$00300$00150$00000$"
                   "00050$65516$00000$00002$00003$00000$00010$");

// Fixes the description, address and relays so the spelled-out payload does not hang on what
// sample_config picks for them; every other field still comes from sample_config(1).
ProfileConfig example_config() {
    ProfileConfig config = sample_config(1);
    config.description = QStringLiteral("Serbatoio 1");
    config.address = QStringLiteral("123");
    config.relays = {2, 3, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return config;
}

} // namespace

// Registers ChannelConfig with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(ChannelConfig)

class TestProfileWire : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A reply built from a profile by reply_of must decode back to that exact profile.
    void config_from_reply() {
        const ProfileConfig config = sample_config(2);
        QCOMPARE(profile_config_from(reply_of(config)), config);
    }

    // Positions outside their lists show as no entry chosen; numbers no int holds stay out of every range.
    void config_from_reply_limits_data() {
        QTest::addColumn<ChannelConfig>("reply");
        QTest::addColumn<ProfileConfig>("expected");
        const ProfileConfig base = sample_config(1);
        // Both helpers start from the same base, so each row differs from a clean round trip in
        // one field only.
        const auto with = [&](auto change) {
            ChannelConfig reply = reply_of(base);
            change(reply);
            return reply;
        };
        const auto expect = [&](auto change) {
            ProfileConfig config = base;
            change(config);
            return config;
        };
        // The edge lies between 24 and 25: 24 is kept as a product code, 25 becomes -1.
        QTest::newRow("product 25") << with([](ChannelConfig& r) { r.product = 25; })
                                    << expect([](ProfileConfig& c) { c.product = -1; });
        QTest::newRow("product 24") << with([](ChannelConfig& r) { r.product = 24; })
                                    << expect([](ProfileConfig& c) { c.product = 24; });
        QTest::newRow("unit 2") << with([](ChannelConfig& r) { r.unit = 2; })
                                << expect([](ProfileConfig& c) { c.unit = -1; });
        QTest::newRow("unit -5") << with([](ChannelConfig& r) { r.unit = -5; })
                                 << expect([](ProfileConfig& c) { c.unit = -1; });
        QTest::newRow("relay 11") << with([](ChannelConfig& r) { r.relays[15] = 11; })
                                  << expect([](ProfileConfig& c) { c.relays[15] = -1; });
        QTest::newRow("relay 10") << with([](ChannelConfig& r) { r.relays[0] = 10; })
                                  << expect([](ProfileConfig& c) { c.relays[0] = 10; });
        // 2^40 does not fit in an int, so capacity clamps to INT_MAX; the negative case gives
        // INT_MIN. A 32-bit wrap would give 0 in both cases.
        QTest::newRow("huge capacity") << with([](ChannelConfig& r) { r.capacity = qint64(1) << 40; })
                                       << expect([](ProfileConfig& c) { c.capacity = INT_MAX; });
        QTest::newRow("huge negative alarm")
            << with([](ChannelConfig& r) { r.alarm_hh = -(qint64(1) << 40); })
            << expect([](ProfileConfig& c) { c.alarm_hh = INT_MIN; });
    }
    void config_from_reply_limits() {
        QFETCH(ChannelConfig, reply);
        QFETCH(ProfileConfig, expected);
        QCOMPARE(profile_config_from(reply), expected);
    }

    void payload_data() {
        QTest::addColumn<ProfileConfig>("config");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("sixteen");
        QTest::addColumn<QString>("payload");
        QTest::newRow("window's worked example") << example_config() << 1 << false << kExamplePayload;
        // Only the leading channel letter changes: channel 2 sends "B" where channel 1 sends "A".
        QTest::newRow("second channel") << example_config() << 2 << false << "B" + kExamplePayload.mid(1);
        ProfileConfig sixteen = example_config();
        // With sixteen relays the twelve extra codes follow the first four, five characters each;
        // -1 is written "000-1", with the zero padding placed before the sign.
        sixteen.relays = {2, 3, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, -1};
        QTest::newRow("sixteen relays")
            << sixteen << 1 << true
            << kExamplePayload + "00001$00002$00003$00004$00005$00006$00007$00008$00009$00010$00000$000-1$";
        // In the four-relay layout the same config sends only its first four relays, so the
        // payload equals the plain example.
        QTest::newRow("last twelve not sent with four") << sixteen << 1 << false << kExamplePayload;
        ProfileConfig limits = example_config();
        // A negative limit goes out as value + 65536: -25535 becomes 40001, while 40000 is sent
        // unchanged.
        limits.alarm_hh = -25535;
        limits.alarm_h = 40000;
        QTest::newRow("folded limits")
            << limits << 1 << false
            << QString(kExamplePayload)
                   .replace(QStringLiteral("$01800$01700$"), QStringLiteral("$40001$40000$"));
    }
    void payload() {
        QFETCH(ProfileConfig, config);
        QFETCH(int, channel);
        QFETCH(bool, sixteen);
        QFETCH(QString, payload);
        QCOMPARE(profile_config_payload(config, channel, sixteen), payload);
    }

    // Because "$" separates payload fields, an address holding one must be refused with an error
    // whose text starts as below.
    void payload_refuses_what_would_shift_fields() {
        ProfileConfig config = example_config();
        config.address = QStringLiteral("1$");
        QVERIFY(raised_text([&] {
                    profile_config_payload(config, 1, false);
                }).startsWith("The address must not contain \"$\""));
    }

    void tables_round_trip_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("forty") << 40;
        QTest::newRow("full") << 2000;
    }
    void tables_round_trip() {
        QFETCH(int, rows);
        auto table = std::make_unique<TTankTableRec>();
        // What a longer earlier table left behind must not survive.
        fill_table(*table, sample_table(2000, 3));
        const std::vector<ProfileRow> wanted = sample_table(rows);
        fill_table(*table, wanted);
        QCOMPARE(table->row_count, rows);
        // Table slots are numbered from 1, so the slots after the last written row run from rows +
        // 1 through kTableRows. Each of them must be reset to {-1, -1}.
        for (int r = rows + 1; r <= limits::kTableRows; ++r)
            QVERIFY(table->rows[r] == (TStrapRow{-1, -1}));
        QVERIFY(profile_rows_from(*table) == wanted);
    }

    void rows_from_a_device_table() {
        auto table = std::make_unique<TTankTableRec>();
        clear_table_rows(*table);
        // The fraction is dropped when read into a profile row, so volume 20.9 comes back as 20.
        table->rows[1] = TStrapRow{10, 20.9};
        table->rows[2] = TStrapRow{-1, -1}; // a line the decoder could not read
        table->row_count = 2;
        QVERIFY(profile_rows_from(*table) == (std::vector<ProfileRow>{{10, 20}, {-1, -1}}));
        // A negative row count yields an empty list, not an error.
        table->row_count = -3;
        QVERIFY(profile_rows_from(*table).empty());
    }

    void fill_table_refuses_more_than_it_holds() {
        auto table = std::make_unique<TTankTableRec>();
        fill_table(*table, sample_table(3));
        // 2001 is one past the 2000-row limit. The checks after the refusal confirm the earlier
        // three rows and their count are untouched.
        QCOMPARE(raised_text([&] { fill_table(*table, sample_table(2001)); }),
                 QStringLiteral(
                     "A table of 2001 rows is more than the 2000 a controller holds. Nothing was changed."));
        QCOMPARE(table->row_count, 3);
        QVERIFY(profile_rows_from(*table) == sample_table(3));
    }
};

QTEST_GUILESS_MAIN(TestProfileWire)
#include "test_profile_wire.moc"
