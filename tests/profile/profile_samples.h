/*
 * Shared fixtures for the profile tests. sample_config and sample_table fill one channel,
 * sample_profile joins two such channels, and changed returns an altered copy of a profile through
 * a callable. reply_of turns a profile configuration into the ChannelConfig a controller would
 * answer, so a fake controller can be seeded from a profile. The toString overloads give QCOMPARE
 * readable failure text, and the metatype declarations let these types go in test data columns.
 */
#pragma once

#include "link/protocol.h"
#include "profile/profile.h"
#include "profile/profile_compare.h"
#include "profile/profile_json.h"

#include <QTest>

// Profiles the profile suites start from, and readable QCOMPARE failures for the profile types.

inline ProfileConfig sample_config(int channel) {
    ProfileConfig config;
    // The description is padded with blanks to 16 characters: "Serbatoio 1" has 11, so it gets 5
    // blanks.
    config.description = QStringLiteral("Serbatoio %1").arg(channel).leftJustified(16, u' ');
    // Channel 1 gets the address "00121" and channel 2 gets "00122".
    config.address = QStringLiteral("0012%1").arg(channel);
    config.product = 8;
    config.unit = 0;
    config.alarm_hh = 1800;
    config.alarm_h = 1700;
    config.alarm_l = 300;
    config.alarm_ll = 150;
    config.water_zero = 0;
    config.water_alarm = 50;
    config.offset = -20;
    config.hidden_d13 = 0;
    config.hidden_d23 = 7;
    config.hidden_d24 = -3;
    config.tank_height = 2500;
    config.capacity = 30000;
    // Sixteen relay entries, ending with 0 and -1.
    config.relays = {2, 3, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, -1};
    return config;
}

// The configuration reply a controller holding `c` sends, decoded.
inline ChannelConfig reply_of(const ProfileConfig& c) {
    ChannelConfig reply;
    reply.description = c.description;
    reply.address = c.address;
    reply.product = c.product;
    reply.unit = c.unit;
    reply.alarm_hh = c.alarm_hh;
    reply.alarm_h = c.alarm_h;
    reply.alarm_l = c.alarm_l;
    reply.alarm_ll = c.alarm_ll;
    reply.water_zero = c.water_zero;
    reply.water_alarm = c.water_alarm;
    reply.offset = c.offset;
    reply.hidden_d13 = c.hidden_d13;
    reply.hidden_d23 = c.hidden_d23;
    reply.hidden_d24 = c.hidden_d24;
    reply.tank_height = c.tank_height;
    reply.capacity = c.capacity;
    // Copies index by index over c.relays, so reply.relays needs at least as many entries.
    for (size_t r = 0; r < c.relays.size(); ++r)
        reply.relays[r] = c.relays[r];
    return reply;
}

inline std::vector<ProfileRow> sample_table(int rows, int step = 10) {
    std::vector<ProfileRow> table;
    // Row r holds r*step and five times that: with the default step of 10, row 3 is {30, 150}.
    for (int r = 0; r < rows; ++r)
        table.push_back(ProfileRow{r * step, r * step * 5});
    return table;
}

// A two-channel, 16-relay controller with a 40-row table on each channel.
inline Profile sample_profile() {
    Profile profile;
    profile.saved_at = QStringLiteral("2026-12-11T15:04:05+01:00");
    profile.port = QStringLiteral("COM1");
    profile.channels = 2;
    profile.relays = 16;
    profile.sms_numbers = {QStringLiteral("3331234567"), QStringLiteral("+39 02 555"), QString()};
    profile.station = QStringLiteral("Deposito Nord");
    for (int c = 1; c <= 2; ++c)
        profile.channel_list.push_back(
            ProfileChannel{c, QString(QChar(char16_t(64 + c))), sample_config(c), sample_table(40)});
    return profile;
}

// The profile is taken by value, so the change applies to a copy and the caller's profile is
// untouched.
template <typename F> Profile changed(Profile profile, F change) {
    change(profile);
    return profile;
}

// QTest frees the returned string with delete[], which is why the text is copied with qstrdup.
inline char* toString(const Profile& profile) {
    return qstrdup(profile_to_json(profile).constData());
}

inline char* toString(const Difference& d) {
    QStringList rows;
    for (int row : d.first_rows)
        rows << QString::number(row);
    // Prints the item, the field, the device value and the file value, then " read-only" when the
    // field is not writable, then the count of differing rows and the first row numbers.
    const QString text = QStringLiteral("{%1 %2: '%3' -> '%4'%5 rows=%6 first=[%7]}")
                             .arg(item_name(d.item), d.field, d.device_value, d.file_value,
                                  d.writable ? QString() : QStringLiteral(" read-only"))
                             .arg(d.differing_rows)
                             .arg(rows.join(u','));
    return qstrdup(text.toUtf8().constData());
}

inline char* toString(const ProfileItem& item) {
    return qstrdup(item_name(item).toUtf8().constData());
}

Q_DECLARE_METATYPE(Profile)
Q_DECLARE_METATYPE(ProfileConfig)
Q_DECLARE_METATYPE(Difference)
Q_DECLARE_METATYPE(ProfileItem)
Q_DECLARE_METATYPE(Selection)
