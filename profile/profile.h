#pragma once

#include "core/constants.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// A whole controller as a profile file holds it: identification, SMS record, and per channel its
// configuration (as the window shows it) and, optionally, its strapping table.

inline constexpr int kProfileVersion = 1;
inline constexpr int kProfileSmsNumbers = 3;

namespace limits {
// A profile of the largest controller (191 channels) with full tables takes some 10 MB; a file past this
// size is not one.
inline constexpr qint64 kProfileFileMaxBytes = 16 * 1024 * 1024;
// Folded configuration values read back unchanged only from kFoldedMin (core/constants.h) to kFoldAbove.
inline constexpr int kWordMax = kWordModulus - 1; // unfolded 16-bit fields
inline constexpr int kRelayNone = -1;             // a relay with no function chosen
} // namespace limits

// One channel's configuration, every value as the window shows it.
struct ProfileConfig {
    QString description; // d3, blanks kept
    QString address;     // d2
    int product = 0;     // d4 position
    int unit = 0;        // combo_u position
    int alarm_hh = 0;    // d16, folded
    int alarm_h = 0;     // d17
    int alarm_l = 0;     // d18
    int alarm_ll = 0;    // d19
    int water_zero = 0;  // d7_1
    int water_alarm = 0; // d20
    int offset = 0;      // d12
    int hidden_d13 = 0;  // d13
    int hidden_d23 = 0;  // d23, read-only on the controller
    int hidden_d24 = 0;  // d24, read-only on the controller
    int tank_height = 0; // d7, read-only on the controller
    int capacity = 0;    // d5, read-only on the controller
    // d25..d40 positions, -1 for none; with 4 relays the last twelve are kept as read and ignored.
    std::array<int, limits::kRelayCount> relays{};
    friend bool operator==(const ProfileConfig&, const ProfileConfig&) = default;
};

struct ProfileRow {
    int level = 0;
    int volume = 0;
    friend bool operator==(const ProfileRow&, const ProfileRow&) = default;
};

struct ProfileChannel {
    int channel = 0; // 1-based
    QString letter;  // chr(64 + channel)
    ProfileConfig config;
    std::optional<std::vector<ProfileRow>> table; // absent: the profile does not hold this table
    friend bool operator==(const ProfileChannel&, const ProfileChannel&) = default;
};

struct Profile {
    QString saved_at;                 // ISO 8601 with offset
    QString port;                     // what the controller was read through ("COM1", "/dev/ttyUSB0")
    int channels = 0;                 // identification: the controller's channel count
    int relays = limits::kRelayCount; // 4 or 16
    std::array<QString, kProfileSmsNumbers> sms_numbers;
    QString station;
    std::vector<ProfileChannel> channel_list; // in channel order, each channel at most once
    friend bool operator==(const Profile&, const Profile&) = default;
};
