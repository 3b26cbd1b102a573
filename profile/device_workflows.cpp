/*
 * Builds whole-controller operations on the DeviceRequests interface. backup_controller identifies
 * the controller and reads the chosen channels and the SMS record into a Profile.
 * restore_controller reads what the controller holds for a selection, compares it with the file
 * through compare_profiles, and hands the differences to write_plan. write_plan writes each item
 * that has writable differences and, when verifying, reads it back and compares again. read_into
 * is the shared reader; it numbers requests for progress through set_item and resets them to 0, 0
 * afterwards. Errors from the device leave backup and the comparison read, but write_plan records
 * them in its report.
 */
#include "profile/device_workflows.h"

#include "profile/profile_wire.h"

#include <QDateTime>

#include <algorithm>

namespace {

// One channel's part of a reading: its configuration, its table, or both.
struct ChannelRead {
    int channel = 0;
    // By default a part covers only the configuration; the table is read only when asked.
    bool config = true;
    bool table = false;
    int expected_rows = 0; // 0: not known
};

Profile identified_profile(const Identification& identification, const QString& port) {
    Profile profile;
    const QDateTime now = QDateTime::currentDateTime();
    // Converting to the current UTC offset makes the ISO string carry that offset explicitly, as
    // saved_at expects.
    profile.saved_at = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    profile.port = port;
    profile.channels = identification.channels;
    profile.relays = relay_count(identification);
    return profile;
}

void read_sms_into(DeviceRequests& device, Profile& profile) {
    const SmsRecord fields = device.read_sms();
    // The SMS record holds the kProfileSmsNumbers phone numbers first, then the station name at
    // index kProfileSmsNumbers (3).
    for (int i = 0; i < kProfileSmsNumbers; ++i)
        profile.sms_numbers[size_t(i)] = fields[size_t(i)];
    profile.station = fields[size_t(kProfileSmsNumbers)];
}

// Reads the listed parts, then the SMS record when `sms`, into `profile`. With `count`, each request is an
// item of the operation's progress.
void read_into(DeviceRequests& device, Profile& profile, const std::vector<ChannelRead>& reads, bool sms,
               bool count) {
    // The item count is fixed before any request so progress reads "n of items"; two channels with
    // config and table plus SMS give 5 items.
    int items = sms ? 1 : 0;
    for (const ChannelRead& read : reads)
        items += (read.config ? 1 : 0) + (read.table ? 1 : 0);
    int item = 0;
    const auto next_item = [&] {
        if (count)
            device.set_item(++item, items);
    };
    for (const ChannelRead& read : reads) {
        ProfileChannel entry;
        entry.channel = read.channel;
        entry.letter = QString(channel_letter(read.channel));
        if (read.config) {
            next_item();
            entry.config = profile_config_from(device.read_config(read.channel));
        }
        if (read.table) {
            next_item();
            entry.table = profile_rows_from(device.read_table(read.channel, read.expected_rows));
        }
        // A channel's entry is added only after all its reads succeed, so a thrown error leaves
        // the profile without a partial entry for it.
        profile.channel_list.push_back(std::move(entry));
    }
    if (sms) {
        next_item();
        read_sms_into(device, profile);
    }
    // Cleared so later requests of the caller are not shown as items of this operation.
    if (count)
        device.set_item(0, 0);
}

// The selection narrowed to one item, for reading it back.
Selection only(const ProfileItem& item) {
    Selection selection;
    selection.config = item.kind == ItemKind::Config;
    selection.table = item.kind == ItemKind::Table;
    selection.sms = item.kind == ItemKind::Sms;
    // An empty list selects no channel, unlike an absent list, which selects all; the SMS case
    // relies on this.
    selection.channels = std::vector<int>{};
    if (item.kind != ItemKind::Sms)
        selection.channels->push_back(item.channel);
    return selection;
}

int expected_rows(const Profile& file, int channel) {
    const ProfileChannel* entry = find_channel(file, channel);
    // The file's table length serves as the expected row count for progress; it is 0 when the file
    // holds no table for the channel.
    return entry && entry->table ? int(entry->table->size()) : 0;
}

bool write_item(DeviceRequests& device, const Profile& file, const ProfileItem& item, bool sixteen) {
    // Expects the item's channel in `file` and, for tables, a table there; items from
    // compare_profiles satisfy this because they come from the file's channels, and tables only
    // where the file holds one.
    switch (item.kind) {
    case ItemKind::Config:
        return device.write_config(
            item.channel,
            profile_config_payload(find_channel(file, item.channel)->config, item.channel, sixteen));
    case ItemKind::Table:
        return device.write_table(item.channel, strap_rows_from(*find_channel(file, item.channel)->table));
    case ItemKind::Sms:
        break;
    }
    SmsRecord fields;
    for (int i = 0; i < kProfileSmsNumbers; ++i)
        fields[size_t(i)] = file.sms_numbers[size_t(i)];
    fields[size_t(kProfileSmsNumbers)] = file.station;
    return device.write_sms(fields);
}

std::vector<Difference> read_back(DeviceRequests& device, const Profile& file, const ProfileItem& item,
                                  const Identification& identification) {
    // The read-back goes into a fresh profile holding just this item, so the comparison under
    // only(item) sees nothing else.
    Profile held = identified_profile(identification, file.port);
    if (item.kind == ItemKind::Sms)
        read_into(device, held, {}, true, false);
    else
        read_into(device, held,
                  {ChannelRead{item.channel, item.kind == ItemKind::Config, item.kind == ItemKind::Table,
                               expected_rows(file, item.channel)}},
                  false, false);
    std::vector<Difference> mismatches;
    // Only writable differences count, so read-only fields such as tank_height never fail
    // verification.
    for (const Difference& difference : compare_profiles(held, file, only(item)))
        if (difference.writable)
            mismatches.push_back(difference);
    return mismatches;
}

} // namespace

int relay_count(const Identification& identification) {
    return identification.sixteen_relays ? limits::kRelayCount : limits::kLowRelayCount;
}

Profile backup_controller(DeviceRequests& device, const std::optional<std::vector<int>>& channels,
                          bool tables, const QString& port) {
    const Identification identification = device.identify();
    std::vector<int> list;
    // Requested channels are all checked before any read, so a controller with 4 channels and the
    // list {2, 5} raises for channel 5 with nothing read.
    if (channels) {
        list = *channels;
        for (int channel : list)
            if (channel < 1 || channel > identification.channels)
                raise_error(QStringLiteral("the controller has %1 channels; there is no channel %2")
                                .arg(identification.channels)
                                .arg(channel));
    } else {
        for (int channel = 1; channel <= identification.channels; ++channel)
            list.push_back(channel);
    }
    std::vector<ChannelRead> reads;
    for (int channel : list)
        reads.push_back(ChannelRead{channel, true, tables, 0});
    Profile profile = identified_profile(identification, port);
    read_into(device, profile, reads, true, true);
    return profile;
}

std::vector<int> selected_channels(const Profile& file, const Selection& selection) {
    std::vector<int> list;
    if (selection.channels) {
        // Validation runs first, so one unknown channel raises even when others are present.
        for (int channel : *selection.channels) {
            if (!find_channel(file, channel))
                raise_error(QStringLiteral("the profile holds no channel %1").arg(channel));
        }
    }
    // The result follows file order, not selection order: selection {3, 1} over file channels 1,
    // 2, 3 gives {1, 3}.
    for (const ProfileChannel& entry : file.channel_list) {
        if (!selection.channels || std::find(selection.channels->begin(), selection.channels->end(),
                                             entry.channel) != selection.channels->end())
            list.push_back(entry.channel);
    }
    return list;
}

void check_suitable(const Identification& identification, const Profile& file, const Selection& selection) {
    const std::vector<int> list = selected_channels(file, selection);
    const int highest = list.empty() ? 0 : *std::max_element(list.begin(), list.end());
    // The channel bound applies only when configurations or tables are selected; the relay variant
    // check below applies to every selection, SMS-only included.
    if ((selection.config || selection.table) && highest > identification.channels)
        raise_error(QStringLiteral("the controller has %1 channels and the profile names channel %2; "
                                   "nothing was written")
                        .arg(identification.channels)
                        .arg(highest));
    if (relay_count(identification) != file.relays)
        raise_error(QStringLiteral("the controller has %1 relays and the profile was saved from one with "
                                   "%2; nothing was written")
                        .arg(relay_count(identification))
                        .arg(file.relays));
}

DeviceReading read_for_comparison(DeviceRequests& device, const Profile& file, const Selection& selection,
                                  const QString& port) {
    DeviceReading reading;
    reading.identification = device.identify();
    check_suitable(reading.identification, file, selection);
    reading.device = identified_profile(reading.identification, port);
    std::vector<ChannelRead> reads;
    // Tables are read only where the file holds one, since only those are compared; the file's row
    // count guides progress.
    for (int channel : selected_channels(file, selection))
        reads.push_back(ChannelRead{channel, selection.config,
                                    selection.table && find_channel(file, channel)->table.has_value(),
                                    expected_rows(file, channel)});
    read_into(device, reading.device, reads, selection.sms, true);
    return reading;
}

bool RestoreReport::complete() const {
    // An empty plan with no interruption counts as complete; a dry run, which has no outcomes, is
    // complete only when its plan is empty.
    if (interruption != Interruption::None || outcomes.size() != plan.size())
        return false;
    return std::all_of(outcomes.begin(), outcomes.end(), [this](const ItemOutcome& outcome) {
        return outcome.written && (verify ? outcome.verified : outcome.confirmed);
    });
}

RestoreReport write_plan(DeviceRequests& device, const Profile& file, const DeviceReading& reading,
                         const std::vector<Difference>& differences, bool verify) {
    RestoreReport report;
    report.verify = verify;
    report.differences = differences;
    report.plan = items_to_write(differences);
    const bool sixteen = reading.identification.sixteen_relays;
    const int items = int(report.plan.size());
    try {
        for (int i = 0; i < items; ++i) {
            const ProfileItem& item = report.plan[size_t(i)];
            ItemOutcome started;
            started.item = item;
            // The outcome is stored before the write, so an item interrupted mid-way shows as
            // started but not written. The reference stays valid because nothing more is pushed
            // until the next iteration.
            report.outcomes.push_back(started);
            ItemOutcome& outcome = report.outcomes.back();
            device.set_item(i + 1, items);
            outcome.confirmed = write_item(device, file, item, sixteen);
            outcome.written = true;
            if (verify) {
                outcome.mismatches = read_back(device, file, item, reading.identification);
                outcome.verified = outcome.mismatches.empty();
            }
        }
    } catch (const StopRequested& stop) {
        report.interruption = Interruption::Stop;
        report.interruption_text = stop.text();
    } catch (const DeviceError& error) {
        report.interruption = Interruption::Device;
        report.interruption_text = error.text();
        report.device_error = error;
    }
    // Reached after a caught interruption too, so progress never keeps a stale item number.
    device.set_item(0, 0);
    return report;
}

RestoreReport restore_controller(DeviceRequests& device, const Profile& file, const Selection& selection,
                                 bool dry_run, bool verify, const QString& port) {
    const DeviceReading reading = read_for_comparison(device, file, selection, port);
    const std::vector<Difference> differences = compare_profiles(reading.device, file, selection);
    // A dry run plans exactly as a real run would but writes nothing and records no outcomes.
    if (dry_run) {
        RestoreReport report;
        report.dry_run = true;
        report.verify = verify;
        report.differences = differences;
        report.plan = items_to_write(differences);
        return report;
    }
    return write_plan(device, file, reading, differences, verify);
}
