#include "profile/device_workflows.h"

#include "core/tipi.h"
#include "profile/profile_wire.h"

#include <QDateTime>

#include <algorithm>

namespace {

QString letter_of(int channel) {
    return QString(QChar(u'@' + channel));
}

ProfileChannel read_channel_items(DeviceSession& session, int channel, bool config, bool table,
                                  int expected_rows) {
    ProfileChannel entry;
    entry.channel = channel;
    entry.letter = letter_of(channel);
    if (config)
        entry.config = profile_config_from(session.read_config(channel));
    if (table) {
        session.read_table(channel, expected_rows);
        entry.table = profile_rows_from(tank_tables[1]);
    }
    return entry;
}

void read_sms_into(DeviceSession& session, Profile& profile) {
    const auto fields = session.read_sms();
    for (int i = 0; i < kProfileSmsNumbers; ++i)
        profile.sms_numbers[size_t(i)] = fields[size_t(i)];
    profile.station = fields[size_t(kProfileSmsNumbers)];
}

Profile identified_profile(const Identification& identification, const QString& port) {
    Profile profile;
    const QDateTime now = QDateTime::currentDateTime();
    profile.saved_at = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    profile.port = port;
    profile.channels = identification.channels;
    profile.relays = relay_count(identification);
    return profile;
}

const ProfileChannel* file_channel(const Profile& file, int channel) {
    for (const ProfileChannel& entry : file.channel_list)
        if (entry.channel == channel)
            return &entry;
    return nullptr;
}

// The selection narrowed to one item, for reading it back.
Selection only(const ProfileItem& item) {
    Selection selection;
    selection.config = item.kind == ItemKind::Config;
    selection.table = item.kind == ItemKind::Table;
    selection.sms = item.kind == ItemKind::Sms;
    selection.channels = std::vector<int>{};
    if (item.kind != ItemKind::Sms)
        selection.channels->push_back(item.channel);
    return selection;
}

int expected_rows(const Profile& file, int channel) {
    const ProfileChannel* entry = file_channel(file, channel);
    return entry && entry->table ? int(entry->table->size()) : 0;
}

void write_item(DeviceSession& session, const Profile& file, const ProfileItem& item, bool sixteen,
                ItemOutcome& outcome) {
    switch (item.kind) {
    case ItemKind::Config: {
        const ProfileChannel* entry = file_channel(file, item.channel);
        outcome.confirmed =
            session.write_config(item.channel, profile_config_payload(entry->config, item.channel, sixteen));
        break;
    }
    case ItemKind::Table: {
        const ProfileChannel* entry = file_channel(file, item.channel);
        fill_table(tank_tables[1], *entry->table);
        outcome.confirmed = session.write_table(item.channel);
        break;
    }
    case ItemKind::Sms: {
        std::array<QString, limits::kSmsFieldCount> fields;
        for (int i = 0; i < kProfileSmsNumbers; ++i)
            fields[size_t(i)] = file.sms_numbers[size_t(i)];
        fields[size_t(kProfileSmsNumbers)] = file.station;
        outcome.confirmed = session.write_sms(fields);
        break;
    }
    }
    outcome.written = true;
}

std::vector<Difference> read_back(DeviceSession& session, const Profile& file, const ProfileItem& item,
                                  const Identification& identification) {
    Profile device = identified_profile(identification, file.port);
    if (item.kind == ItemKind::Sms) {
        read_sms_into(session, device);
    } else {
        device.channel_list.push_back(read_channel_items(session, item.channel, item.kind == ItemKind::Config,
                                                         item.kind == ItemKind::Table,
                                                         expected_rows(file, item.channel)));
    }
    std::vector<Difference> mismatches;
    for (const Difference& difference : compare_profiles(device, file, only(item)))
        if (difference.writable)
            mismatches.push_back(difference);
    return mismatches;
}

} // namespace

int relay_count(const Identification& identification) {
    return identification.sixteen_relays ? limits::kRelayCount : limits::kLowRelayCount;
}

Profile backup_controller(DeviceSession& session, const std::optional<std::vector<int>>& channels,
                          bool tables, const QString& port) {
    const Identification identification = session.identify();
    std::vector<int> list;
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
    Profile profile = identified_profile(identification, port);
    const int items = int(list.size()) * (tables ? 2 : 1) + 1;
    int item = 0;
    for (int channel : list) {
        session.set_item(++item, items);
        ProfileChannel entry = read_channel_items(session, channel, true, false, 0);
        if (tables) {
            session.set_item(++item, items);
            session.read_table(channel);
            entry.table = profile_rows_from(tank_tables[1]);
        }
        profile.channel_list.push_back(std::move(entry));
    }
    session.set_item(++item, items);
    read_sms_into(session, profile);
    session.set_item(0, 0);
    return profile;
}

std::vector<int> selected_channels(const Profile& file, const Selection& selection) {
    std::vector<int> list;
    if (selection.channels) {
        for (int channel : *selection.channels) {
            if (!file_channel(file, channel))
                raise_error(QStringLiteral("the profile holds no channel %1").arg(channel));
        }
    }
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

DeviceReading read_for_comparison(DeviceSession& session, const Profile& file, const Selection& selection,
                                  const QString& port) {
    DeviceReading reading;
    reading.identification = session.identify();
    check_suitable(reading.identification, file, selection);
    reading.device = identified_profile(reading.identification, port);
    const std::vector<int> list = selected_channels(file, selection);
    int items = selection.sms ? 1 : 0;
    for (int channel : list)
        items += (selection.config ? 1 : 0) + (selection.table && file_channel(file, channel)->table ? 1 : 0);
    int item = 0;
    for (int channel : list) {
        const bool table = selection.table && file_channel(file, channel)->table.has_value();
        ProfileChannel entry;
        entry.channel = channel;
        entry.letter = letter_of(channel);
        if (selection.config) {
            session.set_item(++item, items);
            entry.config = profile_config_from(session.read_config(channel));
        }
        if (table) {
            session.set_item(++item, items);
            session.read_table(channel, expected_rows(file, channel));
            entry.table = profile_rows_from(tank_tables[1]);
        }
        reading.device.channel_list.push_back(std::move(entry));
    }
    if (selection.sms) {
        session.set_item(++item, items);
        read_sms_into(session, reading.device);
    }
    session.set_item(0, 0);
    return reading;
}

bool RestoreReport::complete() const {
    if (interruption != Interruption::None || outcomes.size() != plan.size())
        return false;
    return std::all_of(outcomes.begin(), outcomes.end(), [this](const ItemOutcome& outcome) {
        return outcome.written && (verify ? outcome.verified : outcome.confirmed);
    });
}

RestoreReport restore_controller(DeviceSession& session, const Profile& file, const Selection& selection,
                                 bool dry_run, bool verify, const QString& port) {
    RestoreReport report;
    report.dry_run = dry_run;
    report.verify = verify;
    const DeviceReading reading = read_for_comparison(session, file, selection, port);
    report.differences = compare_profiles(reading.device, file, selection);
    report.plan = items_to_write(report.differences);
    if (dry_run)
        return report;
    const bool sixteen = reading.identification.sixteen_relays;
    const int items = int(report.plan.size());
    try {
        for (int i = 0; i < items; ++i) {
            const ProfileItem& item = report.plan[size_t(i)];
            ItemOutcome started;
            started.item = item;
            report.outcomes.push_back(started);
            ItemOutcome& outcome = report.outcomes.back();
            session.set_item(i + 1, items);
            write_item(session, file, item, sixteen, outcome);
            if (verify) {
                outcome.mismatches = read_back(session, file, item, reading.identification);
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
    session.set_item(0, 0);
    return report;
}
