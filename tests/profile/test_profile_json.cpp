/*
 * Tests the profile file. profile_to_json writes a Profile, profile_from_json reads it back,
 * validate_profile checks a Profile value, and save_profile and load_profile do the same through a
 * file. Round-trip rows require that reading returns exactly what was written, and the layout test
 * fixes the written text byte for byte. Refusal rows build faulty documents, mostly by editing the
 * sample's JSON with set and removed, and require the error text to start with the JSON path of
 * the fault, plus the channel number inside a channel. File tests check that a refused or failed
 * save leaves the old file alone and that load errors name the file.
 */
#include "tests/profile/profile_samples.h"
#include "tests/support/test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// The profile file: what it writes reads back as it was, and every value a controller could not hold or
// give back unchanged is refused with its JSON path and channel.
namespace {

using JsonChange = std::function<void(QJsonObject&)>;

// The sample profile as a JSON object, changed, and written again.
QByteArray changed_json(const JsonChange& change) {
    // QJsonDocument writes its own layout, not profile_to_json's, so rows built here also check
    // that the reader does not depend on spacing. Duplicate keys cannot be made this way, because
    // a QJsonObject keeps one value per key; those rows edit the text instead.
    QJsonObject document = QJsonDocument::fromJson(profile_to_json(sample_profile())).object();
    change(document);
    return QJsonDocument(document).toJson();
}

// Changes one member of a nested object or array, given by keys and indices.
struct Step {
    // With index -1, key names an object member. Any other index steps into an array, and key is
    // unused.
    QString key;
    int index = -1;
};
// Qt's JSON values are copies, so each level changes its own copy and returns it for the level
// above to store back. This rebuilds the path from the changed member up to the document. at is
// the position in path of the next step to take.
QJsonValue changed_at(QJsonValue value, const QList<Step>& path, qsizetype at,
                      const std::function<void(QJsonValue&)>& change) {
    // Past the last step, the change applies to the value itself.
    if (at == path.size()) {
        change(value);
        return value;
    }
    const Step& step = path[at];
    if (step.index < 0) {
        QJsonObject object = value.toObject();
        QJsonValue member = object.value(step.key);
        member = changed_at(member, path, at + 1, change);
        // An Undefined result, as set by removed, deletes the key instead of storing it.
        if (member.isUndefined())
            object.remove(step.key);
        else
            object.insert(step.key, member);
        return object;
    }
    // An array step only replaces an element; it never removes one.
    QJsonArray array = value.toArray();
    array[step.index] = changed_at(array[step.index], path, at + 1, change);
    return array;
}

// The path written "channels.1.config.alarm_hh": a number is an index.
QList<Step> steps(const QString& path) {
    // Each part that parses as an integer becomes an index. So "channels.1.config.alarm_hh" gives
    // channels, index 1, config and alarm_hh, and a key made only of digits would be read as an
    // index.
    QList<Step> out;
    for (const QString& part : path.split(u'.')) {
        bool is_index = false;
        const int index = part.toInt(&is_index);
        out.append(is_index ? Step{QString(), index} : Step{part, -1});
    }
    return out;
}

// Returns the change instead of applying it, so a row can hand it to changed_json or combine
// several, as the channel twice row does. The outer lambda copies path and value. The inner one
// can capture them by reference because it runs before the outer one returns.
JsonChange set(const QString& path, const QJsonValue& value) {
    return [=](QJsonObject& document) {
        document = changed_at(document, steps(path), 0, [&](QJsonValue& v) { v = value; }).toObject();
    };
}

// Removal is a set to Undefined, which changed_at turns into deleting the key.
JsonChange removed(const QString& path) {
    return set(path, QJsonValue(QJsonValue::Undefined));
}

// Each row is [r, r], inside the level and volume ranges, so of all its checks only the row count
// can fail.
QJsonArray rows_array(int rows) {
    QJsonArray table;
    for (int r = 0; r < rows; ++r)
        table.append(QJsonArray{r, r});
    return table;
}

} // namespace

class TestProfileJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void round_trip_data() {
        QTest::addColumn<Profile>("profile");
        // Each row must pass validate_profile and read back unchanged after writing.
        QTest::newRow("two channels, sixteen relays") << sample_profile();
        // With four relays, all sixteen positions are still written and read back as held, here
        // with zeros in the last twelve.
        QTest::newRow("four relays, last twelve as read") << changed(sample_profile(), [](Profile& p) {
            p.relays = 4;
            p.channel_list[0].config.relays = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        });
        // Absent tables must stay absent through the file and not become empty ones; the next row
        // checks the empty case.
        QTest::newRow("no tables") << changed(sample_profile(), [](Profile& p) {
            for (ProfileChannel& channel : p.channel_list)
                channel.table.reset();
        });
        QTest::newRow("empty table") << changed(sample_profile(),
                                                [](Profile& p) { p.channel_list[1].table->clear(); });
        // Zero channels lies inside 0..191, so a profile may hold no channels at all.
        QTest::newRow("no channels") << changed(sample_profile(), [](Profile& p) {
            p.channels = 0;
            p.channel_list.clear();
        });
        // Each value sits at an edge the reader accepts: a sixteen-character description of
        // punctuation, a five-blank address, product 24, alarms at 40000 and -25535, tank height
        // 65535, capacity 0, every relay -1, and 2000 rows of level 64999 and volume 65000. It
        // also holds a twenty-character SMS number. Quotes and backslashes check the escaping.
        QTest::newRow("limits") << changed(sample_profile(), [](Profile& p) {
            ProfileConfig& c = p.channel_list[0].config;
            c.description = QStringLiteral(" ~!\"#%&'()*+,-.\\");
            c.address = QStringLiteral("     ");
            c.product = 24;
            c.unit = 1;
            c.alarm_hh = 40000;
            c.alarm_h = -25535;
            c.tank_height = 65535;
            c.capacity = 0;
            c.relays.fill(-1);
            p.channel_list[0].table = std::vector<ProfileRow>(2000, ProfileRow{64999, 65000});
            p.sms_numbers = {QStringLiteral("12345678901234567890"), QStringLiteral("a \"b\" \\c"),
                             QStringLiteral("x")};
        });
        // The port may hold quotes, a tab and non-ASCII characters, and they must come back
        // unchanged. A saved_at with milliseconds and Z is accepted as well.
        QTest::newRow("port path with quotes and non-ASCII") << changed(sample_profile(), [](Profile& p) {
            p.port = QStringLiteral("C:\\dev\\\"tty\"\tÜ\u20ac");
            p.saved_at = QStringLiteral("2026-12-11T14:04:05.123Z");
        });
        // Channel 191 is the top of 1..191, and the letter is the one validate_profile accepts for
        // that channel.
        QTest::newRow("largest channel number") << changed(sample_profile(), [](Profile& p) {
            p.channels = 191;
            p.channel_list[1].channel = 191;
            p.channel_list[1].letter = QString(QChar(char16_t(255)));
        });
    }
    void round_trip() {
        QFETCH(Profile, profile);
        const QByteArray json = profile_to_json(profile);
        // validate_profile raises on a profile it refuses, so each row must be valid as well as
        // survive the round trip.
        validate_profile(profile);
        QCOMPARE(profile_from_json(json), profile);
        // One document, UTF-8: Qt's own reader takes it too.
        QJsonParseError error;
        // A second reader confirms the text is standard JSON, not just something the program's own
        // reader accepts.
        QJsonDocument::fromJson(json, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    // The layout people read and diff: fixed key order, one table row per line.
    void layout() {
        Profile profile = sample_profile();
        // Only one channel is left while identification still says 2: the file may hold fewer
        // channels than the controller, and identification is written as stored.
        profile.channel_list.resize(1);
        profile.channel_list[0].table = sample_table(2);
        // Any change in key order, spacing or number form breaks this comparison. The refusal rows
        // that edit text with replace also depend on the "key": value spacing shown here.
        const QByteArray expected =
            "{\n"
            "  \"format\": \"tankdef-profile\",\n"
            "  \"version\": 1,\n"
            "  \"saved_at\": \"2026-12-11T15:04:05+01:00\",\n"
            "  \"port\": \"COM1\",\n"
            "  \"identification\": {\"channels\": 2, \"relays\": 16},\n"
            "  \"sms\": {\"numbers\": [\"3331234567\", \"+39 02 555\", \"\"], "
            "\"station\": \"Deposito Nord\"},\n"
            "  \"channels\": [\n"
            "    {\n"
            "      \"channel\": 1,\n"
            "      \"letter\": \"A\",\n"
            "      \"config\": {\n"
            "        \"description\": \"Serbatoio 1     \",\n"
            "        \"address\": \"00121\",\n"
            "        \"product\": 8,\n"
            "        \"unit\": 0,\n"
            "        \"alarm_hh\": 1800,\n"
            "        \"alarm_h\": 1700,\n"
            "        \"alarm_l\": 300,\n"
            "        \"alarm_ll\": 150,\n"
            "        \"water_zero\": 0,\n"
            "        \"water_alarm\": 50,\n"
            "        \"offset\": -20,\n"
            "        \"hidden_d13\": 0,\n"
            "        \"hidden_d23\": 7,\n"
            "        \"hidden_d24\": -3,\n"
            "        \"tank_height\": 2500,\n"
            "        \"capacity\": 30000,\n"
            "        \"relays\": [2, 3, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, -1]\n"
            "      },\n"
            "      \"table\": [\n"
            "        [0, 0],\n"
            "        [10, 50]\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}\n";
        QCOMPARE(profile_to_json(profile), expected);
    }

    void channels_in_any_order_read_in_channel_order() {
        const Profile profile = sample_profile();
        Profile reversed = profile;
        std::swap(reversed.channel_list[0], reversed.channel_list[1]);
        // The list is swapped before writing, yet reading must return the sample with its channels
        // in number order.
        QCOMPARE(profile_from_json(profile_to_json(reversed)), profile);
    }

    void integral_numbers_in_any_spelling() {
        // JSON does not tell 1800 from 1800.0 or 1.8e3; all three are the whole number 1800.
        QByteArray json = profile_to_json(sample_profile());
        // replace leaves the text unchanged if the written spelling differs, so these edits depend
        // on the layout above.
        json.replace("\"alarm_hh\": 1800", "\"alarm_hh\": 1.8e3");
        json.replace("\"alarm_h\": 1700", "\"alarm_h\": 1700.0");
        QCOMPARE(profile_from_json(json), sample_profile());
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // the start of the error text

        // A parse failure and a document that is not an object are reported before any field
        // check.
        QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "The profile is not a JSON document: ";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "The profile is not a JSON object.";
        // Duplicates are made by editing the written text, since QJsonObject cannot hold a key
        // twice; the reader must find them in the raw document.
        QByteArray twice = profile_to_json(sample_profile());
        twice.replace("\"alarm_hh\": 1800", "\"alarm_hh\": 1800, \"alarm_hh\": 1900");
        QTest::newRow("config key twice") << twice
                                          << "channels[0].config.alarm_hh (channel 1): is given twice; a "
                                             "field is given once.";
        twice = profile_to_json(sample_profile());
        twice.replace("\"version\": 1,", "\"version\": 1, \"version\": 1,");
        QTest::newRow("top key twice") << twice << "version: is given twice";
        twice = profile_to_json(sample_profile());
        // The first station value holds an escaped quote and a comma, and the second key is
        // spelled with a JSON escape. The duplicate is still found, so keys are compared after
        // unescaping and quotes inside strings do not break the search.
        twice.replace("\"station\": \"Deposito Nord\"", "\"station\": \"a\\\",b\", \"st\\u0061tion\": \"b\"");
        QTest::newRow("key twice, escaped") << twice << "sms.station: is given twice";
        twice = profile_to_json(sample_profile());
        // The path names the second channel and its number, so duplicates are checked within each
        // object.
        twice.replace("\"letter\": \"B\"", "\"letter\": \"B\", \"letter\": \"B\"");
        QTest::newRow("key twice in the second channel")
            << twice << "channels[1].letter (channel 2): is given twice";
        QTest::newRow("other format") << changed_json(set("format", "tankdef-table"))
                                      << "format: \"tankdef-table\" is not a known format; a profile is "
                                         "\"tankdef-profile\".";
        QTest::newRow("no format") << changed_json(removed("format")) << "format: is missing.";
        // version must be the number 1; even the text "1" is refused because it is a string.
        QTest::newRow("version 2") << changed_json(set("version", 2))
                                   << "version: 2 is not a known version; this program reads version 1.";
        QTest::newRow("version as text")
            << changed_json(set("version", "1")) << "version: a string is not a known version";
        QTest::newRow("no version") << changed_json(removed("version")) << "version: is missing.";
        // Unknown keys are refused at the top level and also inside identification, channels and
        // config, as rows further down show.
        QTest::newRow("unknown key") << changed_json(set("colour", "blue"))
                                     << "colour: is not a field of a version 1 profile.";
        QTest::newRow("no saved_at") << changed_json(removed("saved_at")) << "saved_at: is missing.";
        // saved_at must parse as an ISO 8601 date and time.
        QTest::newRow("saved_at not a time") << changed_json(set("saved_at", "yesterday"))
                                             << "saved_at: \"yesterday\" is not an ISO 8601 date and time.";
        QTest::newRow("port a number")
            << changed_json(set("port", 1)) << "port: must be a string, not a number.";
        QTest::newRow("identification missing")
            << changed_json(removed("identification")) << "identification: is missing.";
        QTest::newRow("identification an array") << changed_json(set("identification", QJsonArray{2, 16}))
                                                 << "identification: must be an object, not an array.";
        // relays must lie in 4..16 and then be 4 or 16. So 8 passes the range and fails the
        // variant check, while 17 fails the range.
        QTest::newRow("relays 8")
            << changed_json(set("identification.relays", 8))
            << "identification.relays: 8 is not a relay variant: a controller has 4 or 16";
        QTest::newRow("relays 17") << changed_json(set("identification.relays", 17))
                                   << "identification.relays: 17 is outside 4..16";
        // channels may run from 0 to 191.
        QTest::newRow("channels 192") << changed_json(set("identification.channels", 192))
                                      << "identification.channels: 192 is outside 0..191";
        QTest::newRow("channels -1") << changed_json(set("identification.channels", -1))
                                     << "identification.channels: -1 is outside 0..191";
        QTest::newRow("identification extra key")
            << changed_json(set("identification.model", "X")) << "identification.model: is not a field";
        // There must be exactly three SMS numbers, each a string of at most 20 characters, without
        // ';', without a blank at either end and without control characters.
        QTest::newRow("two SMS numbers") << changed_json(set("sms.numbers", QJsonArray{"1", "2"}))
                                         << "sms.numbers: holds 2 numbers; it must hold 3.";
        QTest::newRow("SMS number not a string")
            << changed_json(set("sms.numbers.1", 333)) << "sms.numbers[1]: must be a string, not a number.";
        QTest::newRow("SMS number of 21") << changed_json(set("sms.numbers.0", QString(21, u'1')))
                                          << "sms.numbers[0]: 21 characters are more than the 20";
        QTest::newRow("SMS number with ;")
            << changed_json(set("sms.numbers.2", "333;444"))
            << "sms.numbers[2]: holds \";\", which would shift every later field";
        QTest::newRow("SMS number with leading blank")
            << changed_json(set("sms.numbers.0", " 333")) << "sms.numbers[0]: starts or ends with a blank";
        QTest::newRow("SMS number with trailing blank")
            << changed_json(set("sms.numbers.0", "333 ")) << "sms.numbers[0]: starts or ends with a blank";
        // A trailing tab is reported as a control character, not as a trailing blank.
        QTest::newRow("SMS number with tab at the end")
            << changed_json(set("sms.numbers.0", "333\t"))
            << "sms.numbers[0]: holds the control character U+0009";
        // The station refuses line breaks, ';' and any character beyond 7-bit ASCII, which the
        // message names by its code point.
        QTest::newRow("station with line break")
            << changed_json(set("sms.station", "Nord\rSud")) << "sms.station: holds a line break";
        QTest::newRow("station with ;")
            << changed_json(set("sms.station", "a;b")) << "sms.station: holds \";\"";
        QTest::newRow("station not ASCII") << changed_json(set("sms.station", QStringLiteral("Città")))
                                           << "sms.station: holds U+00E0, a character "
                                              "outside 7-bit ASCII";
        QTest::newRow("station missing")
            << changed_json(removed("sms.station")) << "sms.station: is missing.";
        // channels must be an array, and each of its entries an object.
        QTest::newRow("channels an object")
            << changed_json(set("channels", QJsonObject{})) << "channels: must be an array, not an object.";
        QTest::newRow("channel not an object")
            << changed_json(set("channels.1", 2)) << "channels[1]: must be an object, not a number.";
        QTest::newRow("channel number missing")
            << changed_json(removed("channels.1.channel")) << "channels[1].channel: is missing.";
        // Channel numbers run from 1 to 191, must be whole, and may not exceed
        // identification.channels, so 3 is refused in a two-channel profile.
        QTest::newRow("channel number 0")
            << changed_json(set("channels.1.channel", 0)) << "channels[1].channel: 0 is outside 1..191";
        QTest::newRow("channel number fraction") << changed_json(set("channels.1.channel", 1.5))
                                                 << "channels[1].channel: must be a whole number, not 1.5.";
        QTest::newRow("channel beyond the controller")
            << changed_json(set("channels.1.channel", 3))
            << "channels[1].channel (channel 3): the controller of this profile has 2 channels.";
        // The letter is set to A as well, so the repeated number, not a wrong letter, is the fault
        // reported.
        QTest::newRow("channel twice") << changed_json([](QJsonObject& d) {
            set("channels.1.channel", 1)(d);
            set("channels.1.letter", "A")(d);
        }) << "channels[1].channel (channel 1): channel 1 is given twice.";
        // The letter must match the channel number: channel 2 needs B.
        QTest::newRow("wrong letter")
            << changed_json(set("channels.1.letter", "A"))
            << "channels[1].letter (channel 2): \"A\" is not the letter of channel 2, "
               "\"B\".";
        QTest::newRow("letter missing")
            << changed_json(removed("channels.1.letter")) << "channels[1].letter (channel 2): is missing.";
        // Keys in a channel are checked by exact name, so tables is refused even though table is a
        // field.
        QTest::newRow("unknown channel key") << changed_json(set("channels.1.tables", QJsonArray{}))
                                             << "channels[1].tables (channel 2): is not a field";
        QTest::newRow("config missing")
            << changed_json(removed("channels.1.config")) << "channels[1].config (channel 2): is missing.";
        QTest::newRow("unknown config key") << changed_json(set("channels.1.config.alarm_hhh", 1))
                                            << "channels[1].config.alarm_hhh (channel 2): is not a field";
        // A description holds at most 16 characters and no '$', line break or non-ASCII character.
        // '$' is refused because it would shift later fields on the controller.
        QTest::newRow("description of 17")
            << changed_json(set("channels.1.config.description", QString(17, u'x')))
            << "channels[1].config.description (channel 2): 17 characters are more than the 16 the "
               "controller "
               "holds.";
        QTest::newRow("description with $")
            << changed_json(set("channels.0.config.description", "a$b"))
            << "channels[0].config.description (channel 1): holds \"$\", which "
               "would shift every later field on the controller.";
        QTest::newRow("description with line feed")
            << changed_json(set("channels.0.config.description", "a\nb"))
            << "channels[0].config.description (channel 1): holds a line break";
        QTest::newRow("description not ASCII")
            << changed_json(set("channels.0.config.description", QStringLiteral("Serbatoio é")))
            << "channels[0].config.description (channel 1): holds U+00E9, a character outside 7-bit ASCII";
        // A null is refused, and the message names its JSON type.
        QTest::newRow("description not a string")
            << changed_json(set("channels.0.config.description", QJsonValue()))
            << "channels[0].config.description (channel 1): must be a string, not null.";
        // An address holds at most five characters and must be a string, even when the value is
        // all digits.
        QTest::newRow("address of 6")
            << changed_json(set("channels.0.config.address", "123456"))
            << "channels[0].config.address (channel 1): 6 characters are more than the "
               "5 the controller holds.";
        QTest::newRow("address with $") << changed_json(set("channels.0.config.address", "1$"))
                                        << "channels[0].config.address (channel 1): holds \"$\"";
        QTest::newRow("address as number") << changed_json(set("channels.0.config.address", 123))
                                           << "channels[0].config.address (channel 1): must be a string";
        // product must be in 0..24 and unit in 0..1, both indices into lists. unit -1 is refused
        // too, as the save test shows.
        QTest::newRow("product 25")
            << changed_json(set("channels.1.config.product", 25))
            << "channels[1].config.product (channel 2): 25 is outside 0..24, the product "
               "list.";
        QTest::newRow("product -1") << changed_json(set("channels.1.config.product", -1))
                                    << "channels[1].config.product (channel 2): -1 is outside 0..24";
        QTest::newRow("unit 2") << changed_json(set("channels.1.config.unit", 2))
                                << "channels[1].config.unit (channel 2): 2 is outside 0..1, the unit list.";
        // Alarms, offset and hidden_d24 share -25535..40000. load_failures' full message calls
        // this what the controller gives back unchanged.
        QTest::newRow("alarm_hh 40001")
            << changed_json(set("channels.1.config.alarm_hh", 40001))
            << "channels[1].config.alarm_hh (channel 2): 40001 is outside -25535..40000";
        QTest::newRow("offset -25536")
            << changed_json(set("channels.1.config.offset", -25536))
            << "channels[1].config.offset (channel 2): -25536 is outside -25535..40000";
        // A huge double fails the range check and appears in the message as 1e+300.
        QTest::newRow("hidden_d24 huge") << changed_json(set("channels.1.config.hidden_d24", 1e300))
                                         << "channels[1].config.hidden_d24 (channel 2): 1e+300 is outside";
        // Numbers must be JSON numbers with no fractional part, so the text "300" and 150.5 are
        // both refused.
        QTest::newRow("alarm_l as text")
            << changed_json(set("channels.1.config.alarm_l", "300"))
            << "channels[1].config.alarm_l (channel 2): must be a whole number, not "
               "a string.";
        QTest::newRow("alarm_ll fraction")
            << changed_json(set("channels.1.config.alarm_ll", 150.5))
            << "channels[1].config.alarm_ll (channel 2): must be a whole number, "
               "not 150.5.";
        QTest::newRow("water_zero missing") << changed_json(removed("channels.1.config.water_zero"))
                                            << "channels[1].config.water_zero (channel 2): is missing.";
        // tank_height and capacity share 0..65535.
        QTest::newRow("tank_height 65536")
            << changed_json(set("channels.0.config.tank_height", 65536))
            << "channels[0].config.tank_height (channel 1): 65536 is outside 0..65535";
        QTest::newRow("capacity -1") << changed_json(set("channels.0.config.capacity", -1))
                                     << "channels[0].config.capacity (channel 1): -1 is outside 0..65535";
        // Each relay takes a value in -1..10, and the array must hold 16 positions.
        QTest::newRow("relay 11")
            << changed_json(set("channels.1.config.relays.3", 11))
            << "channels[1].config.relays[3] (channel 2): 11 is outside -1..10, the relay "
               "function list (-1 for none).";
        QTest::newRow("relay -2") << changed_json(set("channels.1.config.relays.15", -2))
                                  << "channels[1].config.relays[15] (channel 2): -2 is outside -1..10";
        QTest::newRow("fifteen relays")
            << changed_json(set("channels.1.config.relays", QJsonArray{0, 0, 0, 0}))
            << "channels[1].config.relays (channel 2): holds 4 positions; it must "
               "hold 16";
        // A table is an array of at most 2000 rows, each an array of exactly two whole numbers.
        QTest::newRow("table an object") << changed_json(set("channels.1.table", QJsonObject{}))
                                         << "channels[1].table (channel 2): must be an array, not an object.";
        QTest::newRow("2001 rows")
            << changed_json(set("channels.1.table", rows_array(2001)))
            << "channels[1].table (channel 2): holds 2001 rows; a table holds at most 2000.";
        QTest::newRow("row not a pair")
            << changed_json(set("channels.1.table.4", QJsonArray{40}))
            << "channels[1].table[4] (channel 2): must be a pair [level, volume], not "
               "1 values.";
        QTest::newRow("row of three") << changed_json(set("channels.1.table.4", QJsonArray{40, 1, 2}))
                                      << "channels[1].table[4] (channel 2): must be a pair";
        QTest::newRow("row an object")
            << changed_json(set("channels.1.table.0", QJsonObject{}))
            << "channels[1].table[0] (channel 2): must be an array, not an object.";
        // Levels and volumes lie in 0..65000, but a level of exactly 65000 gets its own refusal
        // because it would end the table when read back. So 65000 is allowed only as a volume.
        QTest::newRow("level 65000")
            << changed_json(set("channels.1.table.39", QJsonArray{65000, 1}))
            << "channels[1].table[39][0] (channel 2): a level of 65000 would end the "
               "table when it is read back.";
        QTest::newRow("volume 65001") << changed_json(set("channels.1.table.2", QJsonArray{20, 65001}))
                                      << "channels[1].table[2][1] (channel 2): 65001 is outside 0..65000";
        // With both values -1, the level is the one reported, so a row is checked level first.
        QTest::newRow("level -1") << changed_json(set("channels.0.table.2", QJsonArray{-1, -1}))
                                  << "channels[0].table[2][0] (channel 1): -1 is outside 0..65000";
        QTest::newRow("volume as text")
            << changed_json(set("channels.0.table.2", QJsonArray{1, "2"}))
            << "channels[0].table[2][1] (channel 1): must be a whole number, not a "
               "string.";
    }
    void refusals() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // raised_text gives the text of the error the call raised. Only its start is checked, so
        // wording after the expected prefix may change, and the whole text is printed on failure.
        const QString text = raised_text([&] { profile_from_json(json); });
        QVERIFY2(text.startsWith(expected), qPrintable(text));
    }

    // The same checks on a profile value, with paths into channel_list: save_profile relies on them.
    void validation_data() {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("alarm") << changed(sample_profile(), [](Profile& p) {
            p.channel_list[1].config.alarm_hh = 50000;
        }) << "channels[1].config.alarm_hh (channel 2): 50000 is outside -25535..40000";
        QTest::newRow("level") << changed(sample_profile(), [](Profile& p) {
            (*p.channel_list[0].table)[3].level = 65000;
        }) << "channels[0].table[3][0] (channel 1): a level of 65000";
        QTest::newRow("rows") << changed(sample_profile(), [](Profile& p) {
            p.channel_list[0].table->resize(2001);
        }) << "channels[0].table (channel 1): holds 2001 rows";
        QTest::newRow("description") << changed(sample_profile(), [](Profile& p) {
            p.channel_list[0].config.description = QStringLiteral("a$");
        }) << "channels[0].config.description (channel 1): holds \"$\"";
        QTest::newRow("relay") << changed(sample_profile(), [](Profile& p) {
            p.channel_list[0].config.relays[7] = 11;
        }) << "channels[0].config.relays[7] (channel 1): 11 is outside -1..10";
        // product -1 is refused, even though -1 is allowed for relays.
        QTest::newRow("product none")
            << changed(sample_profile(), [](Profile& p) { p.channel_list[0].config.product = -1; })
            << "channels[0].config.product (channel 1): -1 is outside 0..24";
        QTest::newRow("station") << changed(sample_profile(), [](Profile& p) {
            p.station = QStringLiteral(" x");
        }) << "sms.station: starts or ends with a blank";
        // An empty saved_at is refused, so a profile must carry a time before it can be saved.
        QTest::newRow("saved_at") << changed(sample_profile(), [](Profile& p) { p.saved_at.clear(); })
                                  << "saved_at: \"\" is not an ISO 8601 date and time.";
        QTest::newRow("relay variant") << changed(sample_profile(), [](Profile& p) { p.relays = 8; })
                                       << "identification.relays: 8 is not a relay variant";
        // Copying channel 0 over channel 1 gives two channels numbered 1, and the duplicate is
        // reported at the second.
        QTest::newRow("twice") << changed(sample_profile(), [](Profile& p) {
            p.channel_list[1] = p.channel_list[0];
        }) << "channels[1].channel (channel 1): channel 1 is given twice.";
        QTest::newRow("letter") << changed(sample_profile(), [](Profile& p) {
            p.channel_list[1].letter.clear();
        }) << "channels[1].letter (channel 2): \"\" is not the letter of channel 2";
        // Lowering channels to 1 puts channel 2 beyond the controller.
        QTest::newRow("beyond") << changed(sample_profile(), [](Profile& p) {
            p.channels = 1;
        }) << "channels[1].channel (channel 2): the controller of this profile has 1 channels.";
    }
    void validation() {
        QFETCH(Profile, profile);
        QFETCH(QString, expected);
        const QString text = raised_text([&] { validate_profile(profile); });
        QVERIFY2(text.startsWith(expected), qPrintable(text));
    }

    void save_and_load() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("site.json"));
        save_profile(sample_profile(), path);
        QCOMPARE(load_profile(path), sample_profile());
        // The saved bytes must equal profile_to_json's output, so saving adds nothing around the
        // document.
        QCOMPARE(read_file(path), profile_to_json(sample_profile()));
    }

    void save_refuses_a_profile_it_could_not_read_back() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("site.json"));
        // The file gets old content first, so the test can show that a refused save leaves it
        // untouched.
        QVERIFY(write_file(path, "old"));
        // save_profile checks that what it would write reads back. unit -1 fails that check, and
        // the message joins the native path, the reason and the validation text.
        const Profile bad = changed(sample_profile(), [](Profile& p) { p.channel_list[0].config.unit = -1; });
        const QString text = raised_text([&] { save_profile(bad, path); });
        QCOMPARE(text,
                 QDir::toNativeSeparators(path) +
                     " was not written: the profile could not be read back. channels[0].config.unit (channel "
                     "1): -1 is outside 0..1, the unit list.");
        QCOMPARE(read_file(path), QByteArray("old"));
    }

    void save_failures_keep_the_old_file() {
        QTemporaryDir dir;
        // Folders are not created: saving into a missing folder is refused and leaves no file
        // behind.
        const QString missing_folder = dir.filePath(QStringLiteral("no/such/folder/site.json"));
        QVERIFY(raised_text([&] {
                    save_profile(sample_profile(), missing_folder);
                }).startsWith(QDir::toNativeSeparators(missing_folder) + " cannot be written: "));
        QVERIFY(!QFileInfo::exists(missing_folder));
    }

    void load_failures() {
        QTemporaryDir dir;
        // Load errors name the path in native separators, for a missing file and for a folder
        // alike.
        const QString missing = dir.filePath(QStringLiteral("missing.json"));
        QVERIFY(raised_text([&] {
                    load_profile(missing);
                }).startsWith(QDir::toNativeSeparators(missing) + " cannot be read: "));
        QVERIFY(raised_text([&] { load_profile(dir.path()); }).endsWith(" cannot be read: it is a folder."));

        const QString bad = dir.filePath(QStringLiteral("bad.json"));
        // A load refusal is the path, a colon and the validation text, here with the full
        // explanation of the alarm range.
        QVERIFY(write_file(bad, changed_json(set("channels.1.config.alarm_hh", 40001))));
        QCOMPARE(
            raised_text([&] { load_profile(bad); }),
            QDir::toNativeSeparators(bad) +
                ": channels[1].config.alarm_hh (channel 2): 40001 is outside -25535..40000, what the "
                "controller gives back unchanged (a value above 40000 comes back as the value - 65536).");

        // resize makes a file one byte over limits::kProfileFileMaxBytes without writing content,
        // and the block closes it before loading. Its zero bytes are refused by size, not as bad
        // JSON, so size is checked before parsing.
        const QString large = dir.filePath(QStringLiteral("large.json"));
        {
            QFile file(large);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(limits::kProfileFileMaxBytes + 1));
        }
        QCOMPARE(raised_text([&] { load_profile(large); }),
                 QDir::toNativeSeparators(large) + " is larger than 16 MB: it is not a profile.");
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProfileJson)
#include "test_profile_json.moc"
