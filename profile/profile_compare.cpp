/*
 * Compares a profile read from the controller with a profile file and turns the result into the
 * list of items to write. compare_profiles walks the file's channels that the selection covers.
 * Comparer appends one Difference per unequal field, tagged with its item and whether a restore
 * can change it. Text fields are first put into the form they would be sent in, so only
 * differences that survive sending count; tables are compared row by row. items_to_write then
 * collapses the writable differences into distinct items in first-seen order.
 */
#include "profile/profile_compare.h"

#include "link/protocol.h"

#include <algorithm>

namespace {

constexpr int kShownRows = 5; // differing rows a table difference names

// The form a description travels in: what the window would send for a text, and what the controller then
// holds (the address's is the link's sent_address).
QString sent_description(const QString& text) {
    // Cut to the width, then padded with blanks to it, so "abc" and "abc " compare equal and a
    // text past the width differs only in its kept part.
    return text.left(limits::kDescriptionWidth).leftJustified(limits::kDescriptionWidth, u' ');
}

bool selected(const Selection& selection, int channel) {
    // An absent list selects every channel; an empty list selects none.
    if (!selection.channels)
        return true;
    return std::find(selection.channels->begin(), selection.channels->end(), channel) !=
           selection.channels->end();
}

// Binds the output and the item so each field is a one-line call; numbers are compared through
// their decimal text.
struct Comparer {
    std::vector<Difference>& out;
    ProfileItem item;

    void text(const QString& field, const QString& device, const QString& file, bool writable = true) {
        if (device != file)
            out.push_back(Difference{item, field, device, file, writable, 0, {}});
    }
    void number(const QString& field, int device, int file, bool writable = true) {
        text(field, QString::number(device), QString::number(file), writable);
    }
};

void compare_config(std::vector<Difference>& out, int channel, const ProfileConfig* device,
                    const ProfileConfig& file, bool sixteen_relays) {
    Comparer compare{out, ProfileItem{ItemKind::Config, channel}};
    // A channel missing on the controller gives a single writable "channel" difference instead of
    // field-by-field ones.
    if (!device) {
        // The controller holds no such channel: everything of it is to be written, and nothing can be.
        compare.text(QStringLiteral("channel"), QString(), QString::number(channel));
        return;
    }
    compare.text(QStringLiteral("description"), sent_description(device->description),
                 sent_description(file.description));
    compare.text(QStringLiteral("address"), sent_address(device->address), sent_address(file.address));
    compare.number(QStringLiteral("product"), device->product, file.product);
    compare.number(QStringLiteral("unit"), device->unit, file.unit);
    compare.number(QStringLiteral("alarm_hh"), device->alarm_hh, file.alarm_hh);
    compare.number(QStringLiteral("alarm_h"), device->alarm_h, file.alarm_h);
    compare.number(QStringLiteral("alarm_l"), device->alarm_l, file.alarm_l);
    compare.number(QStringLiteral("alarm_ll"), device->alarm_ll, file.alarm_ll);
    compare.number(QStringLiteral("water_zero"), device->water_zero, file.water_zero);
    compare.number(QStringLiteral("water_alarm"), device->water_alarm, file.water_alarm);
    compare.number(QStringLiteral("offset"), device->offset, file.offset);
    compare.number(QStringLiteral("hidden_d13"), device->hidden_d13, file.hidden_d13);
    // Only the controller sets these; a restore cannot change them.
    compare.number(QStringLiteral("hidden_d23"), device->hidden_d23, file.hidden_d23, false);
    compare.number(QStringLiteral("hidden_d24"), device->hidden_d24, file.hidden_d24, false);
    compare.number(QStringLiteral("tank_height"), device->tank_height, file.tank_height, false);
    compare.number(QStringLiteral("capacity"), device->capacity, file.capacity, false);
    // With 4 relays only indices 0 to 3 are compared; the remaining entries are ignored.
    const int relays = sixteen_relays ? limits::kRelayCount : limits::kLowRelayCount;
    for (int r = 0; r < relays; ++r)
        compare.number(QStringLiteral("relays[%1]").arg(r), device->relays[size_t(r)],
                       file.relays[size_t(r)]);
}

// Rows are compared by both level and volume, position by position, and rows past the shorter
// table count as differing. Example: 10 held rows against 12 in the file, with row 3 unequal,
// gives 3 differing rows named 3, 11, 12.
void compare_table(std::vector<Difference>& out, int channel,
                   const std::optional<std::vector<ProfileRow>>* device,
                   const std::vector<ProfileRow>& file) {
    Difference difference;
    difference.item = ProfileItem{ItemKind::Table, channel};
    difference.field = QStringLiteral("table");
    difference.file_value = QString::number(file.size());
    // A table that was not read is no evidence that the controller holds the file's: it counts as
    // differing everywhere, so a restore writes it rather than skipping it.
    if (!device || !*device) {
        // Every file row counts as differing, and device_value stays empty to show nothing was
        // read.
        difference.differing_rows = int(file.size());
        for (int r = 0; r < std::min(int(file.size()), kShownRows); ++r)
            difference.first_rows.push_back(r + 1);
        out.push_back(difference);
        return;
    }
    const std::vector<ProfileRow>& rows = **device;
    difference.device_value = QString::number(rows.size());
    const size_t longest = std::max(rows.size(), file.size());
    for (size_t r = 0; r < longest; ++r) {
        const bool same = r < rows.size() && r < file.size() && rows[r] == file[r];
        if (same)
            continue;
        ++difference.differing_rows;
        if (difference.first_rows.size() < size_t(kShownRows))
            difference.first_rows.push_back(int(r) + 1);
    }
    // Only a table with at least one differing row is reported.
    if (difference.differing_rows > 0)
        out.push_back(difference);
}

} // namespace

// Linear search returning the first match; the pointer points into the profile's list and is only
// valid while that list is unchanged.
const ProfileChannel* find_channel(const Profile& profile, int channel) {
    for (const ProfileChannel& candidate : profile.channel_list) {
        if (candidate.channel == channel)
            return &candidate;
    }
    return nullptr;
}

QString channel_name(int channel) {
    return QStringLiteral("channel %1 (%2)").arg(channel).arg(channel_letter(channel));
}

// Only channels of the file are visited, so channels the controller holds that the file lacks are
// never reported.
std::vector<Difference> compare_profiles(const Profile& device, const Profile& file,
                                         const Selection& selection) {
    std::vector<Difference> out;
    // Both sides must have sixteen relays for the last twelve to mean anything.
    const bool sixteen_relays = device.relays == limits::kRelayCount && file.relays == limits::kRelayCount;
    for (const ProfileChannel& channel : file.channel_list) {
        if (!selected(selection, channel.channel))
            continue;
        const ProfileChannel* held = find_channel(device, channel.channel);
        if (selection.config)
            compare_config(out, channel.channel, held ? &held->config : nullptr, channel.config,
                           sixteen_relays);
        if (selection.table && channel.table)
            compare_table(out, channel.channel, held ? &held->table : nullptr, *channel.table);
    }
    if (selection.sms) {
        Comparer compare{out, ProfileItem{ItemKind::Sms, 0}};
        // Both sides go through the sending form, so values that would be sent identically do not
        // differ.
        for (size_t i = 0; i < file.sms_numbers.size(); ++i)
            compare.text(QStringLiteral("numbers[%1]").arg(i), sms_field_for_sending(device.sms_numbers[i]),
                         sms_field_for_sending(file.sms_numbers[i]));
        compare.text(QStringLiteral("station"), sms_field_for_sending(device.station),
                     sms_field_for_sending(file.station));
    }
    return out;
}

// Read-only differences never plan a write; each item appears once, in the order of its first
// writable difference.
std::vector<ProfileItem> items_to_write(const std::vector<Difference>& differences) {
    std::vector<ProfileItem> items;
    for (const Difference& difference : differences) {
        if (!difference.writable)
            continue;
        if (std::find(items.begin(), items.end(), difference.item) == items.end())
            items.push_back(difference.item);
    }
    return items;
}

QString item_name(const ProfileItem& item) {
    // The channel name is built even for the SMS record, whose text does not use it.
    const QString channel = channel_name(item.channel);
    switch (item.kind) {
    case ItemKind::Config:
        return QStringLiteral("configuration of %1").arg(channel);
    case ItemKind::Table:
        return QStringLiteral("table of %1").arg(channel);
    case ItemKind::Sms:
        break;
    }
    return QStringLiteral("SMS record");
}
