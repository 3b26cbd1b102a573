/*
 * Turns diff and restore results and saved profiles into the command-line tool's text and JSON
 * output, and parses the --channels and --only arguments. A table difference is shown with its
 * rows' levels and volumes only when both the controller's profile and the file's profile are
 * given and both hold that channel's table; otherwise it falls back to row numbers and counts.
 * Restore reports pair the plan with the outcomes by index, and any plan item past the last
 * outcome counts as never started.
 */
#include "cli/cli_report.h"

#include "cli/cli_table_file.h"
#include "cli/cli_text.h"
#include "core/choice_names.h"
#include "core/errors.h"
#include "profile/profile_wire.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QString quoted(const QString& text) {
    return u'"' + visible_text(text) + u'"';
}

constexpr int kEnglish = 1;

// "Petrol (0,740  -  0,00110) (3)": an entry of a choice list by its English name and its code.
QString named_code(const QStringList& names, int code) {
    // A code outside the list shows as, for example, "unknown (7)" instead of indexing past its
    // end.
    if (code >= 0 && code < names.size())
        return u"%1 (%2)"_s.arg(names[code]).arg(code);
    return u"unknown (%1)"_s.arg(code);
}

// The rows of a table difference, as both sides hold them; null when a side is not at hand.
struct TableSides {
    std::vector<TStrapRow> device;
    std::vector<TStrapRow> file;
};
std::optional<TableSides> table_sides(const Difference& difference, Sides sides) {
    // Row values are only at hand for a table difference when both profiles are given, both
    // contain the channel and both saved its table.
    if (!sides.device || !sides.file || difference.field != u"table"_s)
        return std::nullopt;
    const ProfileChannel* device = find_channel(*sides.device, difference.item.channel);
    const ProfileChannel* file = find_channel(*sides.file, difference.item.channel);
    if (!device || !file || !device->table || !file->table)
        return std::nullopt;
    return TableSides{strap_rows_from(*device->table), strap_rows_from(*file->table)};
}

QJsonValue row_json(const std::vector<TStrapRow>& rows, int row) {
    // Row numbers are 1-based; a row past the end of one side, such as row 12 of an 11-row table,
    // gives null for that side.
    if (row < 1 || row > int(rows.size()))
        return QJsonValue::Null;
    const TStrapRow& r = rows[size_t(row - 1)];
    return QJsonObject{{u"level"_s, qint64(r.level)}, {u"volume"_s, qint64(r.volume)}};
}

QString kind_name(ItemKind kind) {
    switch (kind) {
    case ItemKind::Config:
        return u"config"_s;
    case ItemKind::Table:
        return u"table"_s;
    case ItemKind::Sms:
        return u"sms"_s;
    }
    return {};
}

QJsonObject item_json(const ProfileItem& item) {
    QJsonObject object{{u"item"_s, kind_name(item.kind)}, {u"name"_s, item_name(item)}};
    // The SMS record belongs to no channel, so its object has no channel key.
    if (item.kind != ItemKind::Sms)
        object.insert(u"channel"_s, item.channel);
    return object;
}

// An outcome carrying only the item, standing in for a plan entry the restore never reached.
ItemOutcome unstarted(const ProfileItem& item) {
    ItemOutcome outcome;
    outcome.item = item;
    return outcome;
}

bool is_written_and_verified(const ItemOutcome& outcome, bool verify) {
    // With verification on, the read-back must match; with it off, the controller's confirmation
    // is enough.
    return outcome.written && (verify ? outcome.verified : outcome.confirmed);
}

} // namespace

QString difference_text(const Difference& difference, Sides sides) {
    QString text = item_name(difference.item) + u": "_s;
    if (difference.field == u"table"_s) {
        text += difference.differing_rows == 1 ? u"1 row differs"_s
                                               : u"%1 rows differ"_s.arg(difference.differing_rows);
        if (const std::optional<TableSides> rows = table_sides(difference, sides)) {
            text += u" (%1 on the controller, %2 in the file; first: %3)"_s
                        .arg(rows_text(qsizetype(rows->device.size())))
                        .arg(rows->file.size())
                        .arg(mismatch_rows_text(difference.first_rows, rows->device, rows->file));
        } else {
            // Without the rows at hand, device_value and file_value are printed as the two sides'
            // row counts.
            QStringList numbers;
            for (int row : difference.first_rows)
                numbers << QString::number(row);
            text += u" (first: row %1; %2 rows on the controller, %3 in the file)"_s.arg(
                numbers.join(u", "_s), visible_text(difference.device_value),
                visible_text(difference.file_value));
        }
    } else {
        // Other fields quote both values with visible_text, so blanks and unprintable characters
        // can be seen.
        text += u"%1: controller %2, file %3"_s.arg(difference.field, quoted(difference.device_value),
                                                    quoted(difference.file_value));
    }
    if (!difference.writable)
        text += u" (read-only on the controller)"_s;
    return text;
}

QJsonObject difference_json(const Difference& difference, Sides sides) {
    QJsonObject object = item_json(difference.item);
    object.insert(u"field"_s, difference.field);
    object.insert(u"controller"_s, difference.device_value);
    object.insert(u"file"_s, difference.file_value);
    object.insert(u"writable"_s, difference.writable);
    if (difference.field == u"table"_s) {
        object.insert(u"differing_rows"_s, difference.differing_rows);
        QJsonArray rows;
        for (int row : difference.first_rows)
            rows.append(row);
        object.insert(u"first_rows"_s, rows);
        // first_rows_values is present only when both sides' rows are at hand, so JSON readers
        // must allow for its absence.
        if (const std::optional<TableSides> both = table_sides(difference, sides)) {
            QJsonArray values;
            for (int row : difference.first_rows)
                values.append(QJsonObject{{u"row"_s, row},
                                          {u"controller"_s, row_json(both->device, row)},
                                          {u"file"_s, row_json(both->file, row)}});
            object.insert(u"first_rows_values"_s, values);
        }
    }
    return object;
}

QString profile_text(const Profile& profile) {
    QStringList lines;
    lines << u"Saved %1 from %2"_s.arg(visible_text(profile.saved_at), visible_text(profile.port));
    lines << u"Controller: %1 channels, %2 relays"_s.arg(profile.channels).arg(profile.relays);
    QStringList numbers;
    for (const QString& number : profile.sms_numbers)
        numbers << quoted(number);
    lines << u"SMS numbers %1; station %2"_s.arg(numbers.join(u", "_s), quoted(profile.station));
    for (const ProfileChannel& channel : profile.channel_list) {
        const ProfileConfig& c = channel.config;
        lines << u"Channel %1 (%2)"_s.arg(channel.channel).arg(channel.letter);
        lines << u"  description %1, address %2, product %3, unit %4"_s.arg(
            quoted(c.description), quoted(c.address), named_code(product_names(), c.product),
            named_code(unit_names(kEnglish), c.unit));
        lines << u"  alarms HH %1, H %2, L %3, LL %4; water zero %5, water alarm %6; offset %7"_s
                     .arg(c.alarm_hh)
                     .arg(c.alarm_h)
                     .arg(c.alarm_l)
                     .arg(c.alarm_ll)
                     .arg(c.water_zero)
                     .arg(c.water_alarm)
                     .arg(c.offset);
        lines << u"  hidden d13 %1; read-only on the controller: d23 %2, d24 %3, tank height %4, "
                 u"capacity %5"_s.arg(c.hidden_d13)
                     .arg(c.hidden_d23)
                     .arg(c.hidden_d24)
                     .arg(c.tank_height)
                     .arg(c.capacity);
        QStringList relays;
        // Only a controller with exactly the low relay count shows that many; every other count
        // shows all kRelayCount relays.
        const int shown =
            profile.relays == limits::kLowRelayCount ? limits::kLowRelayCount : limits::kRelayCount;
        const QStringList functions = relay_function_names(kEnglish);
        for (int r = 0; r < shown; ++r)
            relays << u"%1 %2"_s.arg(r + 1).arg(
                c.relays[size_t(r)] < 0 ? u"-"_s : named_code(functions, c.relays[size_t(r)]));
        lines << u"  relays: %1"_s.arg(relays.join(u", "_s));
        // Three cases: no table saved, a saved empty table, or the range given by the first and
        // last rows.
        if (!channel.table) {
            lines << u"  table not saved"_s;
        } else if (channel.table->empty()) {
            lines << u"  table empty"_s;
        } else {
            const auto& rows = *channel.table;
            lines << u"  table %1, level %2 to %3, volume %4 to %5"_s.arg(rows_text(qsizetype(rows.size())))
                         .arg(rows.front().level)
                         .arg(rows.back().level)
                         .arg(rows.front().volume)
                         .arg(rows.back().volume);
        }
    }
    return lines.join(u'\n') + u'\n';
}

QString diff_text(const std::vector<Difference>& differences, Sides sides) {
    QString text;
    for (const Difference& difference : differences)
        text += difference_text(difference, sides) + u'\n';
    return text;
}

QJsonObject diff_json(const std::vector<Difference>& differences, Sides sides) {
    QJsonArray list;
    int writable = 0;
    for (const Difference& difference : differences) {
        list.append(difference_json(difference, sides));
        // Read-only differences are listed but counted apart from the writable ones.
        writable += difference.writable ? 1 : 0;
    }
    QJsonArray items;
    for (const ProfileItem& item : items_to_write(differences))
        items.append(item_json(item));
    return QJsonObject{{u"differences"_s, list}, {u"writable_differences"_s, writable}, {u"items"_s, items}};
}

QString outcome_text(const ItemOutcome& outcome, bool verify) {
    QStringList parts;
    if (!outcome.written) {
        parts << u"not written"_s;
    } else {
        parts << u"written"_s;
        parts << (outcome.confirmed ? u"confirmed"_s : u"not confirmed with NORMALE"_s);
        if (!verify)
            parts << u"not verified"_s;
        else if (outcome.verified)
            parts << u"verified"_s;
        else if (outcome.mismatches.empty())
            parts << u"not verified"_s;
        else
            parts << u"did not read back as written"_s;
    }
    QString text = item_name(outcome.item) + u": "_s + parts.join(u", "_s);
    for (const Difference& mismatch : outcome.mismatches)
        text += u"\n    "_s + difference_text(mismatch);
    return text;
}

std::vector<ProfileItem> unfinished_items(const RestoreReport& report) {
    std::vector<ProfileItem> items;
    for (size_t i = 0; i < report.plan.size(); ++i) {
        // A plan item counts as unfinished when it has no outcome yet or was not written and
        // checked as is_written_and_verified requires.
        if (i >= report.outcomes.size() || !is_written_and_verified(report.outcomes[i], report.verify))
            items.push_back(report.plan[i]);
    }
    return items;
}

QString restore_text(const RestoreReport& report, Sides sides) {
    QStringList lines;
    if (report.plan.empty())
        lines << u"Nothing to write: the controller holds what the file holds."_s;
    else
        lines << u"%1 item(s) to write:"_s.arg(report.plan.size());
    for (const ProfileItem& item : report.plan) {
        lines << u"  "_s + item_name(item);
        for (const Difference& difference : report.differences)
            if (difference.writable && difference.item == item)
                lines << u"    "_s + difference_text(difference, sides).mid(item_name(item).size() + 2);
    }
    QStringList read_only;
    for (const Difference& difference : report.differences)
        if (!difference.writable)
            read_only << u"  "_s + difference_text(difference, sides);
    if (!read_only.isEmpty()) {
        lines << u"Not written (the controller's protocol does not carry them):"_s;
        lines << read_only;
    }
    // A dry run writes nothing, so it prints the plan without any outcome lines.
    if (!report.dry_run) {
        for (size_t i = 0; i < report.plan.size(); ++i) {
            if (i < report.outcomes.size())
                lines << outcome_text(report.outcomes[i], report.verify);
            else
                lines << item_name(report.plan[i]) + u": not written"_s;
        }
    }
    return lines.join(u'\n') + u'\n';
}

QJsonObject restore_json(const RestoreReport& report, Sides sides) {
    QJsonObject object = diff_json(report.differences, sides);
    object.insert(u"dry_run"_s, report.dry_run);
    object.insert(u"verify"_s, report.verify);
    QJsonArray outcomes;
    for (size_t i = 0; i < report.plan.size(); ++i) {
        QJsonObject entry = item_json(report.plan[i]);
        const bool started = i < report.outcomes.size();
        // Plan items past the last outcome are reported with an unstarted outcome, so every plan
        // item gets an entry.
        const ItemOutcome outcome = started ? report.outcomes[i] : unstarted(report.plan[i]);
        entry.insert(u"written"_s, outcome.written);
        entry.insert(u"confirmed"_s, outcome.confirmed);
        entry.insert(u"verified"_s, outcome.verified);
        QJsonArray mismatches;
        for (const Difference& mismatch : outcome.mismatches)
            mismatches.append(difference_json(mismatch));
        entry.insert(u"mismatches"_s, mismatches);
        outcomes.append(entry);
    }
    // The outcomes are built in every case but only added when the run was not a dry run.
    if (!report.dry_run)
        object.insert(u"outcomes"_s, outcomes);
    switch (report.interruption) {
    case Interruption::None:
        break;
    case Interruption::Device:
        object.insert(u"interrupted"_s, u"device"_s);
        break;
    case Interruption::Stop:
        object.insert(u"interrupted"_s, u"stopped"_s);
        break;
    }
    // The interruption text is added only together with the interrupted kind.
    if (report.interruption != Interruption::None)
        object.insert(u"interruption"_s, report.interruption_text);
    return object;
}

// Example: "1,3-4,3" gives 1, 3, 4; duplicates are kept once, in the order first seen.
std::vector<int> parse_channel_list(const QString& text) {
    std::vector<int> channels;
    const auto number = [&text](const QString& part) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        // A blank part, as in "1," or "2-", fails toInt and is refused like any number outside 1
        // to kMaxChannels.
        if (!ok || value < 1 || value > limits::kMaxChannels)
            raise_error(
                u"bad channel list \"%1\": channels are numbers from 1 to %2, as in 1,3 or 1-4"_s.arg(text)
                    .arg(limits::kMaxChannels));
        return value;
    };
    const auto add = [&channels](int channel) {
        if (std::find(channels.begin(), channels.end(), channel) == channels.end())
            channels.push_back(channel);
    };
    for (const QString& part : text.split(u',')) {
        const qsizetype dash = part.indexOf(u'-');
        if (dash < 0) {
            add(number(part));
            continue;
        }
        const int first = number(part.left(dash));
        const int last = number(part.mid(dash + 1));
        // A range such as "4-2" is refused instead of being read as empty.
        if (last < first)
            raise_error(u"bad channel list \"%1\": the range %2 runs backwards"_s.arg(text, part));
        for (int channel = first; channel <= last; ++channel)
            add(channel);
    }
    return channels;
}

Selection parse_only(const QString& text, Selection selection) {
    // Clears the three item flags and sets only those named; any other field of `selection` passes
    // through unchanged. An empty text splits into one empty name and is refused.
    selection.config = selection.table = selection.sms = false;
    for (const QString& part : text.split(u',')) {
        const QString name = part.trimmed();
        if (name == u"config"_s)
            selection.config = true;
        else if (name == u"table"_s)
            selection.table = true;
        else if (name == u"sms"_s)
            selection.sms = true;
        else
            raise_error(
                u"bad --only \"%1\": it takes config, table and sms, separated by commas"_s.arg(text));
    }
    return selection;
}
