#pragma once

#include "profile/profile.h"

#include <optional>
#include <vector>

// What a comparison and a restore work with: a channel's configuration, a channel's table, the SMS record.
enum class ItemKind { Config, Table, Sms };
struct ProfileItem {
    ItemKind kind = ItemKind::Config;
    int channel = 0; // 1-based; 0 for the SMS record
    friend bool operator==(const ProfileItem&, const ProfileItem&) = default;
};

// One difference, with values in the form they travel in (a description as its 16 sent characters, an
// address as its 5 zero-filled characters, numbers folded).
struct Difference {
    ProfileItem item;
    QString field;        // "alarm_hh", "relays[3]", "table", "numbers[0]", "station"
    QString device_value; // as the controller holds it
    QString file_value;   // as the file holds it
    bool writable = true; // false: read-only on the controller (tank height, capacity, d23, d24)
    // For a table: how many rows differ (rows present on one side only count), and the first five of them
    // (1-based row numbers).
    int differing_rows = 0;
    std::vector<int> first_rows;
    friend bool operator==(const Difference&, const Difference&) = default;
};

// Which part of a profile a command looks at.
struct Selection {
    std::optional<std::vector<int>> channels; // nothing: every channel the file holds
    bool config = true;
    bool table = true;
    bool sms = true;
    friend bool operator==(const Selection&, const Selection&) = default;
};

// The differences between what the controller holds and what the file holds, in item order (channel by
// channel, configuration before table, then the SMS record). A table the file does not hold is not
// compared; with 4 relays the last twelve relay positions are ignored.
std::vector<Difference> compare_profiles(const Profile& device, const Profile& file,
                                         const Selection& selection);
// The items a restore writes: each item with at least one writable difference, once, in order.
std::vector<ProfileItem> items_to_write(const std::vector<Difference>& differences);
// The channel of that number the profile holds, or null.
const ProfileChannel* find_channel(const Profile& profile, int channel);
// "channel 2 (B)".
QString channel_name(int channel);
// "configuration of channel 2 (B)", "table of channel 1 (A)", "SMS record".
QString item_name(const ProfileItem& item);
