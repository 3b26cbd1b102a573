/*
 * Converts a Profile to and from one fixed JSON layout, and saves it to or loads it from a file.
 * Reading parses with Qt, then scans the raw bytes for keys given twice. It checks "format" and
 * "version" before it refuses unknown keys, then reads each object through ObjectReader, which
 * refuses missing and unknown keys. Values are checked with the same range and text rules that
 * validate_profile applies to a profile in memory. Each refusal goes through refuse, which names
 * the JSON path and, inside a channel, the channel's number. Writing builds the text by hand with
 * fixed indentation, and save_profile validates the profile before anything is written.
 */
#include "profile/profile_json.h"

#include "core/tipi.h"

#include "core/errors.h"
#include "core/file_io.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The value the "format" key must hold: profile_to_json writes it first, and profile_from_json
// compares it before anything else.
const QString kFormat = QStringLiteral("tankdef-profile");

// Where a value sits in the document: its JSON path and, inside a channel, the channel's number.
struct Where {
    // Empty at the document's top level; text() then calls the place "profile".
    QString path;
    // read_channel fills this in once the channel's number has been read, so later errors in that
    // channel can name it.
    int channel = 0; // 0: not inside a channel, or its number is not known yet

    // Joins with a dot except at the top, so Where{}.key("sms").key("station") gives
    // "sms.station"; the channel number is carried along unchanged.
    Where key(const QString& name) const { return {path.isEmpty() ? name : path + u'.' + name, channel}; }
    // Appends a subscript, so "relays" with i = 3 becomes "relays[3]".
    Where index(qsizetype i) const { return {path + u'[' + QString::number(i) + u']', channel}; }
    // For example, path "channels[1].config.alarm_h" with channel 2 gives
    // "channels[1].config.alarm_h (channel 2)".
    QString text() const {
        const QString where = path.isEmpty() ? QStringLiteral("profile") : path;
        return channel > 0 ? QStringLiteral("%1 (channel %2)").arg(where).arg(channel) : where;
    }
};

// Marked as never returning, so the read_* helpers need no value after a refusal; the text is
// "<where>: <problem>".
[[noreturn]] void refuse(const Where& where, const QString& problem) {
    raise_error(QStringLiteral("%1: %2").arg(where.text(), problem));
}

QString channel_path(qsizetype index) {
    return QStringLiteral("channels[%1]").arg(index);
}

// ---- Value rules, shared by the reader and validate_profile ----

enum class IntRule { Product, Unit, Folded, Word, Relay, Channels, RelayCount, Channel, Level, Volume };

// Inclusive bounds plus the note quoted in the refusal, which names where the bounds come from.
struct Range {
    int min;
    int max;
    QString note;
};

Range range_of(IntRule rule) {
    switch (rule) {
    case IntRule::Product:
        return {0, limits::kProductCount - 1, QStringLiteral("the product list")};
    case IntRule::Unit:
        return {0, limits::kUnitCount - 1, QStringLiteral("the unit list")};
    // The bounds stop at kFoldAbove because a larger value would not come back from the controller
    // as written, so it could never compare equal after a restore.
    case IntRule::Folded:
        return {limits::kFoldedMin, limits::kFoldAbove,
                QStringLiteral("what the controller gives back unchanged (a value above %1 comes back as the "
                               "value - %2)")
                    .arg(limits::kFoldAbove)
                    .arg(limits::kWordModulus)};
    case IntRule::Word:
        return {0, limits::kWordMax, QStringLiteral("the controller's 16-bit field")};
    case IntRule::Relay:
        return {limits::kRelayNone, limits::kRelayFunctionCount - 1,
                QStringLiteral("the relay function list (-1 for none)")};
    case IntRule::Channels:
        return {0, limits::kMaxChannels, QStringLiteral("the channel counts a controller reports")};
    case IntRule::RelayCount:
        return {limits::kLowRelayCount, limits::kRelayCount, QStringLiteral("the relay variants")};
    case IntRule::Channel:
        return {1, limits::kMaxChannels, QStringLiteral("the channel numbers")};
    // Level and Volume share one range; check_int refuses kTableEndValue for a level only, so a
    // volume may hold it.
    case IntRule::Level:
    case IntRule::Volume:
        return {0, limits::kTableEndValue, QStringLiteral("the values a table holds")};
    }
    // Reached only for a value outside the enum; the empty range then refuses every number except
    // 0.
    return {0, 0, QString()};
}

// A JSON number as an error text quotes it: whole numbers in full, others shortest.
QString number_text(double value) {
    // The 1e15 bound keeps the cast within qint64. For example, 7.0 prints as "7", while 2.5 and
    // NaN fall through to the 'g' form.
    if (std::trunc(value) == value && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

// Takes the JSON double before any cast, so a number far outside int is refused here rather than
// wrapped by read_int's static_cast. The range test comes first, then the two rules that forbid
// single values inside the range.
void check_int(double value, const Where& where, IntRule rule) {
    const Range range = range_of(rule);
    if (value < range.min || value > range.max)
        refuse(where, QStringLiteral("%1 is outside %2..%3, %4.")
                          .arg(number_text(value))
                          .arg(range.min)
                          .arg(range.max)
                          .arg(range.note));
    // The range alone admits every count between the two variants; only its two ends are accepted.
    if (rule == IntRule::RelayCount && value != limits::kLowRelayCount && value != limits::kRelayCount)
        refuse(where, QStringLiteral("%1 is not a relay variant: a controller has %2 or %3 relays.")
                          .arg(number_text(value))
                          .arg(limits::kLowRelayCount)
                          .arg(limits::kRelayCount));
    // A level equal to the end value lies inside the range but would cut the table short when the
    // controller returns it.
    if (rule == IntRule::Level && value == limits::kTableEndValue)
        refuse(where, QStringLiteral("a level of %1 would end the table when it is read back.")
                          .arg(limits::kTableEndValue));
}

enum class TextRule { Description, Address, Sms };

QString code_point(QChar c) {
    return QStringLiteral("U+%1").arg(uint(c.unicode()), 4, 16, QChar(u'0')).toUpper();
}

// Length is checked before the characters, and it counts UTF-16 units. The character loop stops at
// the first offending character in text order.
void check_text(const QString& text, const Where& where, TextRule rule) {
    const int width = rule == TextRule::Description ? limits::kDescriptionWidth
                      : rule == TextRule::Address   ? limits::kAddressWidth
                                                    : limits::kSmsFieldWidth;
    if (text.size() > width)
        refuse(where, QStringLiteral("%1 characters are more than the %2 the controller holds.")
                          .arg(text.size())
                          .arg(width));
    // SMS fields are separated by ';' and the other fields by '$', so each rule refuses only its
    // own separator.
    const QChar separator = rule == TextRule::Sms ? QChar(u';') : QChar(u'$');
    for (const QChar c : text) {
        // Tested before the general control-character check so that CR and LF get their own
        // message.
        if (c == u'\r' || c == u'\n')
            refuse(where, QStringLiteral("holds a line break, which would end the frame on the controller."));
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            refuse(where, QStringLiteral("holds the control character %1, which the controller cannot hold.")
                              .arg(code_point(c)));
        // Catches every unit from 0x80 upward, including both halves of a surrogate pair.
        if (c.unicode() >= 0x80)
            refuse(where, QStringLiteral("holds %1, a character outside 7-bit ASCII, which the controller's "
                                         "replies cannot carry.")
                              .arg(code_point(c)));
        if (c == separator)
            refuse(where,
                   QStringLiteral("holds \"%1\", which would shift every later field on the controller.")
                       .arg(separator));
    }
    // The controller trims its SMS fields, so blanks at either end would not come back.
    if (rule == TextRule::Sms && !text.isEmpty() && (text.front() == u' ' || text.back() == u' '))
        refuse(where, QStringLiteral("starts or ends with a blank, which the controller does not keep."));
}

// The quoted text is cut to 40 characters so that a long value cannot flood the message.
void check_saved_at(const QString& text, const Where& where) {
    if (!QDateTime::fromString(text, Qt::ISODateWithMs).isValid())
        refuse(where, QStringLiteral("\"%1\" is not an ISO 8601 date and time.").arg(text.left(40)));
}

// The configuration's whole-number fields, in the order the file writes them.
struct IntField {
    // The JSON key, written as-is by append_key and turned into a QString through key_text.
    const char* key;
    // A pointer to member, applied with config.*member by the reader, the writer and
    // validate_profile.
    int ProfileConfig::*member;
    IntRule rule;
};
// The one list behind config_keys, read_config, validate_profile and profile_to_json, so an entry
// added here is read, checked and written in the same order.
constexpr IntField kIntFields[] = {
    {"product", &ProfileConfig::product, IntRule::Product},
    {"unit", &ProfileConfig::unit, IntRule::Unit},
    {"alarm_hh", &ProfileConfig::alarm_hh, IntRule::Folded},
    {"alarm_h", &ProfileConfig::alarm_h, IntRule::Folded},
    {"alarm_l", &ProfileConfig::alarm_l, IntRule::Folded},
    {"alarm_ll", &ProfileConfig::alarm_ll, IntRule::Folded},
    {"water_zero", &ProfileConfig::water_zero, IntRule::Folded},
    {"water_alarm", &ProfileConfig::water_alarm, IntRule::Folded},
    {"offset", &ProfileConfig::offset, IntRule::Folded},
    {"hidden_d13", &ProfileConfig::hidden_d13, IntRule::Folded},
    {"hidden_d23", &ProfileConfig::hidden_d23, IntRule::Folded},
    {"hidden_d24", &ProfileConfig::hidden_d24, IntRule::Folded},
    {"tank_height", &ProfileConfig::tank_height, IntRule::Word},
    {"capacity", &ProfileConfig::capacity, IntRule::Word},
};

QString key_text(const char* key) {
    return QString::fromLatin1(key);
}

// Checks that need the whole profile: letters, channel numbers within the controller, no channel twice.
void check_channels(const Profile& profile) {
    // Runs once every channel has been read, because the duplicate test needs all of them. For
    // each channel the order is: number within profile.channels, then a repeat, then the letter.
    std::set<int> seen;
    for (size_t i = 0; i < profile.channel_list.size(); ++i) {
        const ProfileChannel& channel = profile.channel_list[i];
        const Where where{channel_path(qsizetype(i)), channel.channel};
        if (channel.channel > profile.channels)
            refuse(where.key(QStringLiteral("channel")),
                   QStringLiteral("the controller of this profile has %1 channels.").arg(profile.channels));
        if (!seen.insert(channel.channel).second)
            refuse(where.key(QStringLiteral("channel")),
                   QStringLiteral("channel %1 is given twice.").arg(channel.channel));
        // The quoted letter is cut to kQuotedNumberMax characters, the same cap used for other
        // quoted keys.
        if (channel.letter != QString(channel_letter(channel.channel)))
            refuse(where.key(QStringLiteral("letter")),
                   QStringLiteral("\"%1\" is not the letter of channel %2, \"%3\".")
                       .arg(channel.letter.left(limits::kQuotedNumberMax), QString::number(channel.channel),
                            QString(channel_letter(channel.channel))));
    }
}

// ---- Reading ----

QString type_name(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // Undefined is what Qt returns for an absent array element or key; it is reported as
    // "nothing".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void refuse_type(const QJsonValue& value, const Where& where, const QString& wanted) {
    refuse(where, QStringLiteral("must be %1, not %2.").arg(wanted, type_name(value)));
}

QString read_string(const QJsonValue& value, const Where& where) {
    if (!value.isString())
        refuse_type(value, where, QStringLiteral("a string"));
    return value.toString();
}

// Refuses a non-number, then NaN, infinity and fractions (12.5 gives "must be a whole number, not
// 12.5."), then the rule's range. The cast runs only once the range has ensured the value fits in
// int.
int read_int(const QJsonValue& value, const Where& where, IntRule rule) {
    if (!value.isDouble())
        refuse_type(value, where, QStringLiteral("a whole number"));
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        refuse(where, QStringLiteral("must be a whole number, not %1.").arg(number_text(number)));
    check_int(number, where, rule);
    return static_cast<int>(number);
}

QJsonArray read_array(const QJsonValue& value, const Where& where) {
    if (!value.isArray())
        refuse_type(value, where, QStringLiteral("an array"));
    return value.toArray();
}

// An object with a fixed set of keys: a missing key and a key of no known field are both refused.
class ObjectReader {
public:
    // Refuses a non-object at once, so every later lookup works on a real object.
    ObjectReader(const QJsonValue& value, Where where, QStringList keys)
        : m_where(std::move(where)), m_keys(std::move(keys)) {
        if (!value.isObject())
            refuse_type(value, m_where, QStringLiteral("an object"));
        m_object = value.toObject();
    }
    // Updates the place that later at() and operator[] calls report, once the owning channel's
    // number is known.
    void set_channel(int channel) { m_where.channel = channel; }
    const Where& where() const { return m_where; }
    Where at(const QString& key) const { return m_where.key(key); }
    bool has(const QString& key) const { return m_object.contains(key); }
    // Refuses a missing key instead of returning Undefined, so each required field is looked up
    // and checked in one call.
    QJsonValue operator[](const QString& key) const {
        if (!m_object.contains(key))
            refuse(m_where.key(key), QStringLiteral("is missing."));
        return m_object.value(key);
    }
    // Keys are refused rather than skipped: a misspelt field would otherwise be dropped without a word,
    // and a restore would then leave the controller's value in place.
    void refuse_unknown_keys() const {
        for (auto it = m_object.begin(); it != m_object.end(); ++it) {
            if (!m_keys.contains(it.key()))
                refuse(m_where.key(it.key().left(limits::kQuotedNumberMax)),
                       QStringLiteral("is not a field of a version %1 profile.").arg(kProfileVersion));
        }
    }

private:
    Where m_where;
    QStringList m_keys;
    QJsonObject m_object;
};

// The key order is description, address, then kIntFields, then relays, the same order
// profile_to_json writes.
QStringList config_keys() {
    QStringList keys{QStringLiteral("description"), QStringLiteral("address")};
    for (const IntField& field : kIntFields)
        keys << key_text(field.key);
    keys << QStringLiteral("relays");
    return keys;
}

// Unknown keys are refused before any field is read. A misspelt "alarm_hhh" is therefore reported
// as not a field, rather than as "alarm_hh is missing".
ProfileConfig read_config(const QJsonValue& value, const Where& where) {
    ObjectReader object(value, where, config_keys());
    object.refuse_unknown_keys();
    ProfileConfig config;
    config.description =
        read_string(object[QStringLiteral("description")], object.at(QStringLiteral("description")));
    check_text(config.description, object.at(QStringLiteral("description")), TextRule::Description);
    config.address = read_string(object[QStringLiteral("address")], object.at(QStringLiteral("address")));
    check_text(config.address, object.at(QStringLiteral("address")), TextRule::Address);
    for (const IntField& field : kIntFields)
        config.*field.member =
            read_int(object[key_text(field.key)], object.at(key_text(field.key)), field.rule);
    const Where relays_where = object.at(QStringLiteral("relays"));
    const QJsonArray relays = read_array(object[QStringLiteral("relays")], relays_where);
    // The array length is fixed whatever profile.relays says, so a 4-relay profile still holds
    // every position.
    if (relays.size() != limits::kRelayCount)
        refuse(relays_where, QStringLiteral("holds %1 positions; it must hold %2, one for each relay.")
                                 .arg(relays.size())
                                 .arg(limits::kRelayCount));
    for (qsizetype r = 0; r < relays.size(); ++r)
        config.relays[size_t(r)] = read_int(relays[r], relays_where.index(r), IntRule::Relay);
    return config;
}

// The row cap is checked before any row is read. An empty array is accepted and gives an empty
// table, which is not the same as having no table.
std::vector<ProfileRow> read_table(const QJsonValue& value, const Where& where) {
    const QJsonArray rows = read_array(value, where);
    if (rows.size() > limits::kTableRows)
        refuse(where, QStringLiteral("holds %1 rows; a table holds at most %2.")
                          .arg(rows.size())
                          .arg(limits::kTableRows));
    std::vector<ProfileRow> table;
    table.reserve(size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const Where row_where = where.index(r);
        const QJsonArray pair = read_array(rows[r], row_where);
        if (pair.size() != 2)
            refuse(row_where,
                   QStringLiteral("must be a pair [level, volume], not %1 values.").arg(pair.size()));
        ProfileRow row;
        row.level = read_int(pair[0], row_where.index(0), IntRule::Level);
        row.volume = read_int(pair[1], row_where.index(1), IntRule::Volume);
        table.push_back(row);
    }
    return table;
}

// The channel number is read before the unknown keys are refused, so that refusal already names
// the channel. The letter is matched against the number later, in check_channels.
ProfileChannel read_channel(const QJsonValue& value, const Where& where) {
    ObjectReader object(value, where,
                        {QStringLiteral("channel"), QStringLiteral("letter"), QStringLiteral("config"),
                         QStringLiteral("table")});
    ProfileChannel channel;
    channel.channel =
        read_int(object[QStringLiteral("channel")], object.at(QStringLiteral("channel")), IntRule::Channel);
    object.set_channel(channel.channel);
    object.refuse_unknown_keys();
    channel.letter = read_string(object[QStringLiteral("letter")], object.at(QStringLiteral("letter")));
    channel.config = read_config(object[QStringLiteral("config")], object.at(QStringLiteral("config")));
    // No "table": the profile holds no table for this channel (a backup without tables).
    if (object.has(QStringLiteral("table")))
        channel.table = read_table(object[QStringLiteral("table")], object.at(QStringLiteral("table")));
    return channel;
}

// Qt's reader keeps the last of two equal keys in one object and drops the first without a word, so a
// field given twice in a hand-edited file would silently lose one of its values. A scan of the document
// (already known to be well-formed JSON) finds such keys; nothing else of the document is looked at here.
struct ScanFrame {
    // True for '{' frames. Only these keep keys, and only their strings can be keys.
    bool object = false;
    // The decoded keys already seen in this object; a second insert of the same key is the
    // refusal.
    QSet<QString> keys;
    QString key;         // object: the key of the member being read
    qsizetype index = 0; // array: the element being read
    // Set on '{' and after each ',' in an object. Cleared by the key itself, so a string after ':'
    // is treated as a value.
    bool expect_key = false;
};

QString decoded_key(const QByteArray& token) {
    return QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
}

// The scan works only on structure: strings are skipped whole, and a backslash skips the next byte
// so an escaped quote does not end a string. Numbers, literals and ':' are ignored. This is sound
// only because fromJson has already accepted the bytes.
void refuse_duplicate_keys(const QByteArray& json, const QJsonDocument& document) {
    std::vector<ScanFrame> stack;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const qsizetype start = i;
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\')
                    ++i;
            }
            // A string that is a value or an array element is skipped without being decoded.
            if (stack.empty() || !stack.back().object || !stack.back().expect_key)
                continue;
            ScanFrame& frame = stack.back();
            frame.key = decoded_key(json.mid(start, i - start + 1));
            frame.expect_key = false;
            if (!frame.keys.contains(frame.key)) {
                frame.keys.insert(frame.key);
                continue;
            }
            Where where;
            // Each object frame adds its current key and each array frame its index, and the last
            // key added is the repeated one. A second "unit" in the second channel's config gives
            // "channels[1].config.unit".
            for (const ScanFrame& outer : stack)
                where = outer.object ? where.key(outer.key.left(limits::kQuotedNumberMax))
                                     : where.index(outer.index);
            // Inside a channel, name it as the other refusals do.
            if (stack.size() >= 3 && stack[0].key == QStringLiteral("channels") && !stack[1].object) {
                const QJsonValue channel = document.object()
                                               .value(QStringLiteral("channels"))
                                               .toArray()
                                               .at(stack[1].index)[QStringLiteral("channel")];
                const double number = channel.toDouble();
                if (channel.isDouble() && number >= 1 && number <= limits::kMaxChannels &&
                    std::trunc(number) == number)
                    where.channel = int(number);
            }
            refuse(where, QStringLiteral("is given twice; a field is given once."));
        } else if (c == '{' || c == '[') {
            ScanFrame frame;
            frame.object = c == '{';
            frame.expect_key = frame.object;
            stack.push_back(frame);
        } else if (c == '}' || c == ']') {
            // The guard keeps unbalanced input from popping an empty stack, though input that
            // fromJson accepted is balanced.
            if (!stack.empty())
                stack.pop_back();
        } else if (c == ',' && !stack.empty()) {
            // In an object, a comma means the next string is a key; in an array, it moves to the
            // next element's index.
            if (stack.back().object)
                stack.back().expect_key = true;
            else
                ++stack.back().index;
        }
    }
}

// ---- Writing ----

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8.
void append_string(QByteArray& out, const QString& text) {
    out += '"';
    // Walks UTF-16 units one at a time, so each non-ASCII unit outside the surrogate range is
    // encoded to UTF-8 on its own.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7f || c.isSurrogate()) {
                // Lone surrogates have no UTF-8 form; escaped, they survive a reading back unchanged.
                out += "\\u";
                out += QByteArray::number(u, 16).rightJustified(4, '0');
            } else if (u < 0x80) {
                out += char(u);
            } else {
                out += QString(c).toUtf8();
            }
        }
    }
    out += '"';
}

// The key is copied without escaping, so it must be a plain literal such as those in kIntFields.
void append_key(QByteArray& out, int indent, const char* key) {
    out += QByteArray(indent, ' ');
    out += '"';
    out += key;
    out += "\": ";
}

} // namespace

// The layout is fixed: identification and sms each sit on one line, each channel is an indented
// object, and each table row sits on its own line. A separator is placed before every item except
// the first, so no trailing commas appear. Values are written as they are; save_profile is the
// path that checks them first.
QByteArray profile_to_json(const Profile& profile) {
    QByteArray out;
    out.reserve(4096);
    out += "{\n";
    append_key(out, 2, "format");
    append_string(out, kFormat);
    out += ",\n";
    append_key(out, 2, "version");
    out += QByteArray::number(kProfileVersion) + ",\n";
    append_key(out, 2, "saved_at");
    append_string(out, profile.saved_at);
    out += ",\n";
    append_key(out, 2, "port");
    append_string(out, profile.port);
    out += ",\n";
    append_key(out, 2, "identification");
    // Written inline rather than through append_key, because these two keys sit on the same line
    // as their object's brace.
    out += "{\"channels\": " + QByteArray::number(profile.channels) +
           ", \"relays\": " + QByteArray::number(profile.relays) + "},\n";
    append_key(out, 2, "sms");
    out += "{\"numbers\": [";
    for (size_t i = 0; i < profile.sms_numbers.size(); ++i) {
        if (i > 0)
            out += ", ";
        append_string(out, profile.sms_numbers[i]);
    }
    out += "], \"station\": ";
    append_string(out, profile.station);
    out += "},\n";
    append_key(out, 2, "channels");
    out += "[";
    for (size_t c = 0; c < profile.channel_list.size(); ++c) {
        const ProfileChannel& channel = profile.channel_list[c];
        out += c > 0 ? ",\n" : "\n";
        out += "    {\n";
        append_key(out, 6, "channel");
        out += QByteArray::number(channel.channel) + ",\n";
        append_key(out, 6, "letter");
        append_string(out, channel.letter);
        out += ",\n";
        append_key(out, 6, "config");
        out += "{\n";
        append_key(out, 8, "description");
        append_string(out, channel.config.description);
        out += ",\n";
        append_key(out, 8, "address");
        append_string(out, channel.config.address);
        out += ",\n";
        for (const IntField& field : kIntFields) {
            append_key(out, 8, field.key);
            out += QByteArray::number(channel.config.*field.member) + ",\n";
        }
        append_key(out, 8, "relays");
        out += "[";
        for (size_t r = 0; r < channel.config.relays.size(); ++r) {
            if (r > 0)
                out += ", ";
            out += QByteArray::number(channel.config.relays[r]);
        }
        out += "]\n      }";
        // With no table the key is left out altogether, which read_channel reads back as a channel
        // without a table.
        if (channel.table) {
            out += ",\n";
            append_key(out, 6, "table");
            out += "[";
            for (size_t r = 0; r < channel.table->size(); ++r) {
                const ProfileRow& row = (*channel.table)[r];
                out += r > 0 ? ",\n" : "\n";
                out +=
                    "        [" + QByteArray::number(row.level) + ", " + QByteArray::number(row.volume) + "]";
            }
            // An empty table is written as "[]", keeping it distinct from a missing table when
            // read back.
            out += channel.table->empty() ? "]" : "\n      ]";
        }
        out += "\n    }";
    }
    // An empty channel list closes as "[]" on the key's own line.
    out += profile.channel_list.empty() ? "]\n" : "\n  ]\n";
    out += "}\n";
    return out;
}

// Applies the reader's value rules to a profile built in memory. The format, version and port are
// not checked, since the writer supplies the first two and the reader accepts any port string.
// Range errors are raised before check_channels looks for repeats and letters.
void validate_profile(const Profile& profile) {
    const Where top;
    check_saved_at(profile.saved_at, top.key(QStringLiteral("saved_at")));
    const Where identification = top.key(QStringLiteral("identification"));
    check_int(profile.channels, identification.key(QStringLiteral("channels")), IntRule::Channels);
    check_int(profile.relays, identification.key(QStringLiteral("relays")), IntRule::RelayCount);
    const Where sms = top.key(QStringLiteral("sms"));
    for (size_t i = 0; i < profile.sms_numbers.size(); ++i)
        check_text(profile.sms_numbers[i], sms.key(QStringLiteral("numbers")).index(qsizetype(i)),
                   TextRule::Sms);
    check_text(profile.station, sms.key(QStringLiteral("station")), TextRule::Sms);
    for (size_t c = 0; c < profile.channel_list.size(); ++c) {
        const ProfileChannel& channel = profile.channel_list[c];
        // The channel is left at 0 here because the channel's own number is what is being checked;
        // the config and table places below carry the number.
        const Where where{channel_path(qsizetype(c)), 0};
        check_int(channel.channel, where.key(QStringLiteral("channel")), IntRule::Channel);
        const Where config{where.key(QStringLiteral("config")).path, channel.channel};
        check_text(channel.config.description, config.key(QStringLiteral("description")),
                   TextRule::Description);
        check_text(channel.config.address, config.key(QStringLiteral("address")), TextRule::Address);
        for (const IntField& field : kIntFields)
            check_int(channel.config.*field.member, config.key(key_text(field.key)), field.rule);
        for (size_t r = 0; r < channel.config.relays.size(); ++r)
            check_int(channel.config.relays[r], config.key(QStringLiteral("relays")).index(qsizetype(r)),
                      IntRule::Relay);
        if (!channel.table)
            continue;
        const Where table{where.key(QStringLiteral("table")).path, channel.channel};
        // The same cap read_table enforces, so a profile that passes here does not exceed it when
        // read back.
        if (channel.table->size() > size_t(limits::kTableRows))
            refuse(table, QStringLiteral("holds %1 rows; a table holds at most %2.")
                              .arg(channel.table->size())
                              .arg(limits::kTableRows));
        for (size_t r = 0; r < channel.table->size(); ++r) {
            check_int((*channel.table)[r].level, table.index(qsizetype(r)).index(0), IntRule::Level);
            check_int((*channel.table)[r].volume, table.index(qsizetype(r)).index(1), IntRule::Volume);
        }
    }
    check_channels(profile);
}

// The steps run in this order: parse, duplicate scan, format, version, unknown top-level keys,
// then each section. A parse error reports Qt's message and the byte offset.
Profile profile_from_json(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        raise_error(QStringLiteral("The profile is not a JSON document: %1 at byte %2.")
                        .arg(error.errorString())
                        .arg(error.offset));
    if (!document.isObject())
        raise_error(QStringLiteral("The profile is not a JSON object."));
    // Runs after parsing because it looks up channel numbers in the parsed document to name the
    // channel.
    refuse_duplicate_keys(json, document);

    ObjectReader top(document.object(), Where{},
                     {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("saved_at"),
                      QStringLiteral("port"), QStringLiteral("identification"), QStringLiteral("sms"),
                      QStringLiteral("channels")});
    // Format and version first: a later version may well have fields this one does not know.
    const QString format = read_string(top[QStringLiteral("format")], top.at(QStringLiteral("format")));
    if (format != kFormat)
        refuse(top.at(QStringLiteral("format")),
               QStringLiteral("\"%1\" is not a known format; a profile is \"%2\".")
                   .arg(format.left(40), kFormat));
    // Compared as a double, so 1.0 and 1 both match a version of 1; a string reports its type
    // instead of a number.
    const QJsonValue version = top[QStringLiteral("version")];
    if (!version.isDouble() || version.toDouble() != kProfileVersion)
        refuse(top.at(QStringLiteral("version")),
               QStringLiteral("%1 is not a known version; this program reads version %2.")
                   .arg(version.isDouble() ? number_text(version.toDouble()) : type_name(version))
                   .arg(kProfileVersion));
    top.refuse_unknown_keys();

    Profile profile;
    profile.saved_at = read_string(top[QStringLiteral("saved_at")], top.at(QStringLiteral("saved_at")));
    check_saved_at(profile.saved_at, top.at(QStringLiteral("saved_at")));
    profile.port = read_string(top[QStringLiteral("port")], top.at(QStringLiteral("port")));

    const ObjectReader identification(top[QStringLiteral("identification")],
                                      top.at(QStringLiteral("identification")),
                                      {QStringLiteral("channels"), QStringLiteral("relays")});
    identification.refuse_unknown_keys();
    profile.channels = read_int(identification[QStringLiteral("channels")],
                                identification.at(QStringLiteral("channels")), IntRule::Channels);
    profile.relays = read_int(identification[QStringLiteral("relays")],
                              identification.at(QStringLiteral("relays")), IntRule::RelayCount);

    const ObjectReader sms(top[QStringLiteral("sms")], top.at(QStringLiteral("sms")),
                           {QStringLiteral("numbers"), QStringLiteral("station")});
    sms.refuse_unknown_keys();
    const Where numbers_where = sms.at(QStringLiteral("numbers"));
    const QJsonArray numbers = read_array(sms[QStringLiteral("numbers")], numbers_where);
    // The count must equal kProfileSmsNumbers exactly. Each number's type and text are then
    // checked at its own index.
    if (numbers.size() != kProfileSmsNumbers)
        refuse(
            numbers_where,
            QStringLiteral("holds %1 numbers; it must hold %2.").arg(numbers.size()).arg(kProfileSmsNumbers));
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        profile.sms_numbers[size_t(i)] = read_string(numbers[i], numbers_where.index(i));
        check_text(profile.sms_numbers[size_t(i)], numbers_where.index(i), TextRule::Sms);
    }
    profile.station = read_string(sms[QStringLiteral("station")], sms.at(QStringLiteral("station")));
    check_text(profile.station, sms.at(QStringLiteral("station")), TextRule::Sms);

    const QJsonArray channels =
        read_array(top[QStringLiteral("channels")], top.at(QStringLiteral("channels")));
    // Channels are read in file order, and check_channels runs before the sort, so "channels[i]"
    // in any message means the i-th channel in the file.
    for (qsizetype c = 0; c < channels.size(); ++c)
        profile.channel_list.push_back(read_channel(channels[c], Where{channel_path(c), 0}));
    check_channels(profile);
    // The sort leaves the list in ascending channel order; the numbers are distinct once
    // check_channels has passed.
    std::sort(profile.channel_list.begin(), profile.channel_list.end(),
              [](const ProfileChannel& a, const ProfileChannel& b) { return a.channel < b.channel; });
    return profile;
}

// Validation runs before the file is touched, and any refusal is re-raised with the path and a
// note that nothing was written. Failing to open and failing to write get different messages.
void save_profile(const Profile& profile, const QString& path) {
    const QString name = QDir::toNativeSeparators(path);
    try {
        validate_profile(profile);
    } catch (const TankdefError& error) {
        raise_error(QStringLiteral("%1 was not written: the profile could not be read back. %2")
                        .arg(name, error.text()));
    }
    const FileWrite written = write_whole_file(path, profile_to_json(profile));
    if (written.status == FileWrite::Status::NotOpened)
        raise_error(QStringLiteral("%1 cannot be written: %2.").arg(name, written.system_text));
    if (written.status == FileWrite::Status::Failed)
        raise_error(QStringLiteral("%1 was not written: %2.").arg(name, written.system_text));
}

// The file is read with a byte cap, so an oversized file is refused before parsing. The cap is
// shown in whole MB through integer division: a limit of 5242880 bytes shows as 5.
Profile load_profile(const QString& path) {
    const QString name = QDir::toNativeSeparators(path);
    const qint64 limit = limits::kProfileFileMaxBytes;
    const FileRead read = read_capped_file(path, limit);
    switch (read.status) {
    case FileRead::Status::Read:
        break;
    case FileRead::Status::Folder:
        raise_error(QStringLiteral("%1 cannot be read: it is a folder.").arg(name));
    case FileRead::Status::NotOpened:
    case FileRead::Status::Failed:
        raise_error(QStringLiteral("%1 cannot be read: %2.").arg(name, read.system_text));
    case FileRead::Status::TooLarge:
        raise_error(QStringLiteral("%1 is larger than %2 MB: it is not a profile.")
                        .arg(name)
                        .arg(limit / (1024 * 1024)));
    }
    const QByteArray& bytes = read.bytes;
    // Any refusal from the parse is re-raised with the native path in front, so the message names
    // both the file and the place within it.
    try {
        return profile_from_json(bytes);
    } catch (const TankdefError& error) {
        raise_error(QStringLiteral("%1: %2").arg(name, error.text()));
    }
}
