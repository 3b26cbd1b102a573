/*
 * Converts between the controller's wire text and the window's values. The parsers split replies
 * on "$", ";" or tabs. parse_channel_config converts every field before it builds its result, so a
 * bad reply raises before anything is returned. The builders check the operator's values in
 * payload order and raise on the first one the controller could not hold, so no partial frame is
 * ever returned. build_follow_up then picks the frame that follows a request from its letter.
 * Refusals are worded in Italian or English by the language index; conversion errors keep their
 * own text.
 */
#include "link/protocol.h"

#include "core/constants.h"
#include "core/convert.h"
#include "core/errors.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Layout of the configuration reply: the 4-relay variant ends after the capacity, the 16-relay variant
// after relay N.16; nothing past field 32 means anything.
constexpr int kCapacityField = 20;
constexpr int kLastReplyField = 32;
constexpr int kProductUnitField = 3;
constexpr int kFirstNumberField = 5;
constexpr int kFirstLowRelayField = 13;
constexpr int kFirstHighRelayField = 21;

constexpr int kCodePairWidth = 2; // product and unit positions in the code field

constexpr char16_t kDel = 0x7F; // a control character, though it lies above the blank

constexpr double kInt64Limit = 9223372036854775808.0; // 2^63, exactly representable

const QString kCr = QStringLiteral("\r");
const QString kCrLf = QStringLiteral("\r\n");

bool is_folded_field(int field) {
    // Fields 5 to 12, 17 and 18 come back as unsigned 16-bit values. A value above kFoldAbove is
    // folded down by kWordModulus, so a reply of 65535 reads as -1.
    return (field >= kFirstNumberField && field < kFirstLowRelayField) || field == 17 || field == 18;
}

// Prepends "0" until the text has `width` characters; a longer text (or a sign) is left where it is.
QString zero_fill(const QString& text, int width) {
    // A sign counts as a character, so "-1" filled to 5 becomes "000-1".
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), u'0') + text;
}

// The controller ends a frame at CR and the receive side at CR or LF: such a character inside a text field
// would cut the frame short there.
bool has_line_break(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

// A field's name as the operator reads it, in both languages.
struct FieldName {
    const char* italian;
    const char* english;
};

constexpr FieldName kDescriptionName{"descrizione", "description"};
constexpr FieldName kAddressName{"indirizzo", "address"};
// The eight number fields, in payload order: d16, d17, d18, d19, d7_1, d20, d12, d13.
constexpr FieldName kNumberNames[8] = {
    {"allarme HH", "HH alarm"},   {"allarme H", "H alarm"},
    {"allarme L", "L alarm"},     {"allarme LL", "LL alarm"},
    {"zero acqua", "water zero"}, {"allarme acqua", "water alarm"},
    {"offset", "offset"},         {"valore nascosto d13", "hidden value d13"}};
constexpr FieldName kSmsNames[limits::kSmsFieldCount] = {{"numero SMS N.1", "SMS number N.1"},
                                                         {"numero SMS N.2", "SMS number N.2"},
                                                         {"numero SMS N.3", "SMS number N.3"},
                                                         {"nome della stazione", "station name"}};

// One of two texts by the language group's index; a text with %1 takes the field's name in that language.
QString worded(int language, const char* italian, const char* english) {
    return QString::fromUtf8(language == limits::kLanguageItalian ? italian : english);
}
QString worded(int language, const FieldName& name) {
    return worded(language, name.italian, name.english);
}

bool is_control(char16_t c) {
    // C0 controls, DEL and the C1 range U+0080 to U+009F.
    return c < u' ' || c == kDel || (c >= 0x80 && c < 0xA0);
}

// A character as an error text shows it: its code, and the character itself unless it is a control.
QString shown_character(const QString& text, qsizetype at) {
    // A surrogate pair is taken whole, so a character outside the BMP is shown with its full code.
    // A lone high surrogate at the end is taken alone.
    const qsizetype length = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(at, length);
    const uint code = character.toUcs4().value(0);
    const QString number = QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
    // The code < 0x100 guard matters for codes above 0xFFFF: U+10085 cast to char16_t looks like
    // the control 0x85, yet it is still shown quoted. A tab shows only as "U+0009".
    return is_control(char16_t(code)) && code < 0x100 ? number
                                                      : QStringLiteral("\"%1\" (%2)").arg(character, number);
}

void refuse_uncarried(const QString& text, const FieldName& name, int language) {
    const qsizetype at = first_uncarried(text);
    if (at < 0)
        return;
    raise_error(worded(language,
                       "Il campo %1 contiene %2, un carattere che la linea verso la centralina non può "
                       "trasmettere. Nulla è stato inviato.",
                       "The %1 holds %2, a character the line to the device cannot carry. Nothing was sent.")
                    .arg(worded(language, name), shown_character(text, at)));
}

void refuse_unsafe_text(const QString& text, const FieldName& name, int language) {
    // The checks run in this order so that a "$" or a line break gets its own message. Both are
    // caught before refuse_uncarried, which would also catch the line break as a control.
    if (text.contains(u'$'))
        raise_error(worded(language,
                           "Il campo %1 non deve contenere \"$\": sposterebbe tutti i campi seguenti sulla "
                           "centralina. Nulla è stato inviato.",
                           "The %1 must not contain \"$\": it would shift every later field on the "
                           "controller. Nothing was sent.")
                        .arg(worded(language, name)));
    if (has_line_break(text))
        raise_error(worded(language,
                           "Il campo %1 non deve contenere un ritorno a capo: la centralina lo prenderebbe "
                           "per la fine della trama. Nulla è stato inviato.",
                           "The %1 must not contain a line break: the controller would take it as the end "
                           "of the frame. Nothing was sent.")
                        .arg(worded(language, name)));
    refuse_uncarried(text, name, language);
}

// A number field read by the number rule and truncated, before the 16-bit form: raises the floating point
// conversion error with a full stop for text that is not a number or lies outside 32 bits.
qint64 typed_number(const QString& text, const QLocale& locale) {
    // The error text is built once from the typed text and is used for both failures.
    const QString error = float_error_text(text) + u'.';
    double value = 0;
    if (!try_str_to_float(text, locale, value))
        raise_error(error);
    // Truncation goes toward zero: "12.9" gives 12 and "-3.7" gives -3.
    const double truncated = std::trunc(value);
    // The controller's fields hold five digits; a value past 32 bits can only be a typing slip.
    if (truncated < -2147483648.0 || truncated > 2147483647.0)
        raise_error(error);
    return static_cast<qint64>(truncated);
}

QString number_on_wire(qint64 n) {
    // The negative value goes out as its 16-bit form: -1 is sent as "65535", while 42 is sent as
    // "00042".
    if (n < 0)
        n += limits::kWordModulus;
    return zero_fill(QString::number(n), limits::kNumberWidth);
}

} // namespace

QString trim_blanks_and_controls(const QString& text) {
    // C1 characters are not trimmed; only U+0000 to U+0020 and DEL are. "\t AB \r" gives "AB".
    const auto trimmed = [](QChar c) { return c.unicode() <= u' ' || c.unicode() == kDel; };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && trimmed(text[first]))
        ++first;
    while (last > first && trimmed(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

ChannelConfig parse_channel_config(const QString& reply, const QLocale& locale) {
    std::array<std::optional<QString>, kLastReplyField + 1> fields;
    QString field_text;
    int dollars = 0;
    // Each "$" closes one field, numbered by how many "$" came before it. The text before the
    // first "$" is field 0. Fields past 32 are dropped.
    for (const QChar c : reply) {
        if (c != u'$') {
            field_text.append(c);
            continue;
        }
        ++dollars;
        const int field = dollars - 1;
        if (field <= kLastReplyField)
            fields[size_t(field)] = field_text;
        field_text.clear();
    }
    // Text after the last "$" counts only when it is not blank and the "$" count fits a layout.
    // After 20 "$" it is the capacity of the 4-relay reply; after 32 "$" it is relay N.16. Any
    // other tail, such as a lone CR, is dropped.
    if (!trim_blanks_and_controls(field_text).isEmpty()) {
        if (dollars == kCapacityField)
            fields[kCapacityField] = field_text;
        else if (dollars == kLastReplyField)
            fields[kLastReplyField] = field_text;
    }

    // Every number is converted before anything is returned, so a bad reply leaves the window as it was.
    std::array<qint64, kLastReplyField + 1> numbers{};
    for (int field = kFirstNumberField; field <= kLastReplyField; ++field) {
        const std::optional<QString>& text = fields[size_t(field)];
        if (!text)
            continue; // a field the reply does not reach counts as 0
        double value = 0;
        if (!try_str_to_float(*text, locale, value))
            raise_error(float_error_text(*text));
        // Folding comes before truncation: 65535 in field 5 gives -1, while 65535 in field 19, the
        // tank height, stays 65535.
        if (is_folded_field(field) && value > limits::kFoldAbove)
            value -= limits::kWordModulus;
        const double truncated = std::trunc(value);
        // NaN fails both comparisons, so it is refused along with infinities and values outside
        // the 64-bit range.
        if (!(truncated >= -kInt64Limit && truncated < kInt64Limit))
            raise_error(float_error_text(*text));
        numbers[size_t(field)] = static_cast<qint64>(truncated);
    }

    const QString code = fields[kProductUnitField].value_or(QString());
    // Field 3 carries two-character pairs: "030200" gives product 3 and unit 2, and the trailing
    // "00" is ignored.
    const QString product_text = code.mid(0, kCodePairWidth);
    const QString unit_text = code.mid(kCodePairWidth, kCodePairWidth);
    qint32 product = 0;
    qint32 unit = 0;
    if (!try_str_to_int(product_text, product))
        raise_error(integer_error_text(product_text));
    if (!try_str_to_int(unit_text, unit))
        raise_error(integer_error_text(unit_text));

    ChannelConfig config;
    config.description = fields[2].value_or(QString());
    config.address = fields[4].value_or(QString());
    config.product = product;
    config.unit = unit;
    config.alarm_hh = numbers[5];
    config.alarm_h = numbers[6];
    config.alarm_l = numbers[7];
    config.alarm_ll = numbers[8];
    config.water_zero = numbers[9];
    config.water_alarm = numbers[10];
    config.offset = numbers[11];
    config.hidden_d13 = numbers[12];
    config.hidden_d23 = numbers[17];
    config.hidden_d24 = numbers[18];
    config.tank_height = numbers[19];
    config.capacity = numbers[kCapacityField];
    // The first kLowRelayCount relays come from fields 13 onward. The rest come from fields 21
    // onward, so the first relay past the low group reads field 21.
    for (int relay = 0; relay < limits::kLowRelayCount; ++relay)
        config.relays[size_t(relay)] = numbers[size_t(kFirstLowRelayField + relay)];
    for (int relay = limits::kLowRelayCount; relay < limits::kRelayCount; ++relay)
        config.relays[size_t(relay)] = numbers[size_t(kFirstHighRelayField + relay - limits::kLowRelayCount)];
    return config;
}

QString config_number_field(const QString& text, const QLocale& locale) {
    return number_on_wire(typed_number(text, locale));
}

qsizetype first_uncarried(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Returns the index in UTF-16 units of the first character that is a control or that
        // has_own_byte rejects.
        if (is_control(c) || !has_own_byte(c))
            return i;
    }
    return -1;
}

QString sent_address(const QString& address) {
    // The address is cut before it is filled, so a longer address loses its tail and a shorter one
    // gains leading zeros.
    return zero_fill(address.left(limits::kAddressWidth), limits::kAddressWidth);
}

void refuse_unchosen_channel(int position) {
    if (position < 0)
        raise_error(QStringLiteral("No channel is selected. Nothing was sent."));
}

QString build_config_payload(const ConfigForm& form, const QLocale& locale, int language) {
    refuse_unchosen_channel(form.channel);
    // Only the part that is sent is checked, so a "$" beyond kDescriptionWidth is cut off rather
    // than refused.
    const QString description = form.description.left(limits::kDescriptionWidth);
    refuse_unsafe_text(description, kDescriptionName, language);
    refuse_unsafe_text(form.address.left(limits::kAddressWidth), kAddressName, language);

    const QChar separator = u'$';
    QString payload;
    payload.reserve(176);
    // Position 0 gives "A", position 2 gives "C".
    payload += QChar(char16_t(u'A' + form.channel));
    payload += separator;
    // Blank padding keeps the description at its fixed width, so every later field stays at its
    // position.
    payload += description.leftJustified(limits::kDescriptionWidth, u' ');
    payload += separator;
    // Product, unit and "00" make the six-character field 3: product 3 with unit 12 gives
    // "031200". A position of -1 is written as "-1", since zero_fill leaves it as it is.
    payload += zero_fill(QString::number(form.product), kCodePairWidth);
    payload += zero_fill(QString::number(form.unit), kCodePairWidth);
    payload += QStringLiteral("00");
    payload += separator;
    payload += sent_address(form.address);
    payload += separator;
    for (size_t field = 0; field < form.numbers.size(); ++field) {
        // Each number is read, range-checked and written before the next is read. A bad field
        // therefore stops the build with the later fields unread.
        const qint64 n = typed_number(form.numbers[field], locale);
        // Sent as its 16-bit form and folded on the way back: outside this range it would not come back
        // as typed (99999 would be held as 34463).
        if (n < limits::kFoldedMin || n > limits::kFoldAbove)
            raise_error(worded(language,
                               "Il campo %1 contiene %2: la centralina conserva così come sono solo i valori "
                               "da %3 a %4. Nulla è stato inviato.",
                               "The %1 holds %2: the device keeps only values from %3 to %4 as they are. "
                               "Nothing was sent.")
                            .arg(worded(language, kNumberNames[field]))
                            .arg(n)
                            .arg(limits::kFoldedMin)
                            .arg(limits::kFoldAbove));
        payload += number_on_wire(n);
        payload += separator;
    }
    // A relay position of -1 is written as "000-1".
    const int relays = form.sixteen_relays ? limits::kRelayCount : limits::kLowRelayCount;
    for (int relay = 0; relay < relays; ++relay) {
        payload += zero_fill(QString::number(form.relays[size_t(relay)]), limits::kNumberWidth);
        payload += separator;
    }
    return payload;
}

// Only digits and tabs matter; every other character is skipped. "100\t2500\r" gives (100, 2500).
// A sign or a decimal point vanishes, so "-5.2" reads as 52. A second tab makes the digits since
// the first tab the level: "1\t2\t3" gives (2, 3).
std::vector<TStrapRow> parse_table_lines(const QStringList& lines) {
    std::vector<TStrapRow> rows;
    rows.reserve(size_t(lines.size()));
    for (const QString& line : lines) {
        QString level_text;
        QString number_text;
        for (const QChar c : line) {
            if (c >= u'0' && c <= u'9') {
                number_text.append(c);
            } else if (c == u'\t') {
                level_text = number_text;
                number_text.clear();
            }
        }
        if (level_text.isEmpty() || number_text.isEmpty()) {
            rows.push_back(TStrapRow{-1, -1});
            continue;
        }
        const qint32 level = str_to_int(level_text);
        const qint32 volume = str_to_int(number_text);
        rows.push_back(TStrapRow{double(level), double(volume)});
    }
    return rows;
}

QString whole_number_text(double value) {
    // NaN and infinities both show as "0".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // No value is too large to write; inside the 64-bit range the integer's text never shows "-0".
    const double truncated = std::trunc(value);
    if (truncated > -kInt64Limit && truncated < kInt64Limit)
        return QString::number(static_cast<qint64>(truncated));
    // Outside the 64-bit range the value is written as plain digits, e.g. 1e20 gives
    // "100000000000000000000".
    return QString::number(truncated, 'f', 0);
}

QString table_value_text(double value) {
    // 100 gives "00100".
    return zero_fill(whole_number_text(value), limits::kNumberWidth);
}

TablePayload build_table_payload(const std::vector<TStrapRow>& rows) {
    const auto refused_value = [](double value) {
        return !std::isfinite(value) || value > limits::kTableEndValue;
    };
    // Every row is checked for a value that is too large before any row is checked for the end
    // level. So an oversized value anywhere refuses the table with end_level_row left at 0.
    for (const TStrapRow& row : rows) {
        if (refused_value(row.level) || refused_value(row.volume))
            return TablePayload{true, QString()};
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        // Values above 65000 are already refused by this point, so only a level of exactly 65000
        // stops here. A third row with that level gives end_level_row 3.
        if (std::trunc(rows[r].level) == limits::kTableEndValue)
            return TablePayload{true, QString(), int(r) + 1};
    }
    QString payload;
    // Each line takes 13 characters: 5, a tab, 5, CR and LF.
    payload.reserve(qsizetype(rows.size() + 1) * 13);
    for (const TStrapRow& row : rows) {
        payload += table_value_text(row.level);
        payload += u'\t';
        payload += table_value_text(row.volume);
        payload += kCrLf;
    }
    const QString end_value = QString::number(limits::kTableEndValue);
    payload += end_value + u'\t' + end_value + kCrLf;
    return TablePayload{false, payload};
}

std::vector<TStrapRow> table_rows(const TTankTableRec& table) {
    // The count is clamped to 0..kTableRows, so a negative count yields no rows. Rows are read
    // from index 1, and rows[0] is never used.
    const int row_count = std::clamp(int(table.row_count), 0, limits::kTableRows);
    std::vector<TStrapRow> rows;
    rows.reserve(size_t(row_count));
    for (int r = 1; r <= row_count; ++r)
        rows.push_back(table.rows[r]);
    return rows;
}

TablePayload build_table_payload(const TTankTableRec& table) {
    return build_table_payload(table_rows(table));
}

QStringList parse_sms_record(const QString& line) {
    QStringList texts;
    QString field_text;
    // Only text followed by ";" is a field; the text after the last ";" is dropped. "A ;B;C" gives
    // "A" and "B". Fields past kSmsFieldCount are dropped too.
    for (const QChar c : line) {
        if (c != u';') {
            field_text.append(c);
            continue;
        }
        if (texts.size() < limits::kSmsFieldCount)
            texts.append(trim_blanks_and_controls(field_text));
        field_text.clear();
    }
    return texts;
}

QString sms_field_for_sending(const QString& text) {
    // The text is cut first and trimmed after, so leading blanks count against the 20 characters.
    return trim_blanks_and_controls(text.left(limits::kSmsFieldWidth));
}

void refuse_unsendable_sms(const QStringList& texts, int language) {
    // Only the first kSmsFieldCount texts are checked. A ";" is reported before an uncarried
    // character in the same field.
    for (qsizetype k = 0; k < texts.size() && k < limits::kSmsFieldCount; ++k) {
        const QString sent = sms_field_for_sending(texts[k]);
        const FieldName& name = kSmsNames[k];
        if (sent.contains(u';'))
            raise_error(
                worded(language,
                       "Il campo %1 contiene \";\", che la centralina prende per la fine del campo: i "
                       "campi seguenti si sposterebbero. Nulla è stato inviato.",
                       "The %1 holds \";\", which the device takes as the end of the field: the "
                       "fields after it would shift. Nothing was sent.")
                    .arg(worded(language, name)));
        refuse_uncarried(sent, name, language);
    }
}

Identification parse_identification(const QString& line) {
    Identification id;
    if (line.size() >= 2)
        id.channels = int(line[1].unicode()) - 64;
    id.sixteen_relays = line.size() >= 3 && line[2] == u'H';
    return id;
}

bool is_normale(const QString& line) {
    static const QString kNormale = QStringLiteral("NORMALE");
    // The line must end with "NORMALE" plus one character, such as a CR. A line of exactly
    // "NORMALE" also passes, because its tail is then the whole line. Only ASCII letters are
    // folded to upper case.
    const QString tail = line.right(8);
    if (tail.size() < kNormale.size())
        return false;
    for (qsizetype i = 0; i < kNormale.size(); ++i) {
        char16_t c = tail[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c != kNormale[i].unicode())
            return false;
    }
    return true;
}

FollowUp build_follow_up(const QByteArray& letter, const QByteArray& address, const QString& current_frame,
                         const QString& payload, const QStringList& sms_texts) {
    const QString channel = QString::fromLatin1(address);
    // "R", "S" and "T" are matched before the current frame. A current frame of "N" then wins over
    // "W", "C" and "G", so a "W" during "N" gets "N\r".
    if (letter == "R")
        return FollowUp{QStringLiteral("R") + channel + kCr, false};
    if (letter == "S")
        return FollowUp{QStringLiteral("S") + kCr, false};
    if (letter == "T") {
        QString frame = QStringLiteral("T");
        for (int k = 0; k < limits::kSmsFieldCount; ++k) {
            // A field the window did not hand over is sent empty: the record keeps its four ";".
            if (k < sms_texts.size())
                frame += sms_field_for_sending(sms_texts[k]);
            frame += u';';
        }
        return FollowUp{frame + kCr, false};
    }
    if (current_frame == QStringLiteral("N"))
        return FollowUp{QStringLiteral("N") + kCr, false};
    if (letter == "W")
        return FollowUp{QStringLiteral("W") + payload + kCr, true};
    // The channel is closed with CR LF and then followed by the table payload, which itself ends
    // with the "65000" line.
    if (letter == "C")
        return FollowUp{QStringLiteral("C") + channel + kCrLf + payload, true};
    if (letter == "G")
        return FollowUp{QStringLiteral("G") + channel + kCr, false};
    // No rule matched: an empty frame that is not final.
    return FollowUp{};
}
