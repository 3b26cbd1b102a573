/*
 * Checks build_config_payload, which turns a ConfigForm into the "$"-separated write frame, along
 * with its helpers config_number_field and sent_address. Each test starts from example_form,
 * changes one part, and then compares either the whole payload or single fields split on "$". The
 * field indexes are fixed: 0 is the channel letter, 1 the description, 2 the product and unit
 * code, 3 the address, 4 to 11 the eight numbers, and 12 onward the relays. Refusals are read
 * through raised_text, which is compared with the expected message and is empty when nothing is
 * refused. read_back feeds an encoded field into parse_channel_config to show what the controller
 * shows.
 */
#include "tests/protocol/protocol_printers.h"

#include <QTest>

#include <cmath>

// The "W" payload: field widths, the number rule in both decimal conventions, and what is refused.
namespace {

// Uses a comma as the decimal separator and a point for thousands, so "12,5" parses while "12.5"
// and "1.700" are refused (number_refused).
const QLocale kItalian(QLocale::Italian, QLocale::Italy);
// The C locale reads a point as the decimal separator, the reverse of kItalian, so "12,5" and
// "1,700" are refused under it.
const QLocale kPoint = QLocale::c();

// The form of the worked example: first channel, four relays shown.
ConfigForm example_form() {
    ConfigForm form;
    form.channel = 0;
    form.description = QStringLiteral("Serbatoio 1");
    form.address = QStringLiteral("123");
    // Product 8 and unit 0 give the code field 080000: two characters each, then 00.
    form.product = 8;
    form.unit = 0;
    // "1700,9" needs a comma-decimal locale and encodes as 01700 because fractions are truncated;
    // -20 encodes as 65516 (-20 + 65536).
    form.numbers = {"1800", "1700,9", "300", "150", "0", "50", "-20", "0"};
    // Only four values, because sixteen_relays is false; relays past the fourth are not sent
    // (hidden_relays_not_sent).
    form.relays = {2, 3, 0, 10};
    form.sixteen_relays = false;
    return form;
}

// The same form with no decimal separator in it, valid under any locale.
ConfigForm whole_number_form() {
    ConfigForm form = example_form();
    // Replacing the one comma value lets number_rule and number_refused run under kPoint, where
    // "1700,9" would itself be refused.
    form.numbers[1] = QStringLiteral("1700");
    return form;
}

// The length is 104: "A$" takes 2, the description 17, the code 7, the address 6, then eight
// numbers of 6 and four relays of 6. Every field ends with "$", and numbers are padded on the left
// to five characters.
const QString kExamplePayload =
    QStringLiteral("A$Serbatoio 1     $080000$00123$01800$01700$00300$00150$00000$"
                   "00050$65516$00000$00002$00003$00000$00010$");

// Takes the form by value, applies the change to that copy and returns it, so a table row can be
// built from example_form in one expression.
template <typename F> ConfigForm changed(ConfigForm form, F change) {
    change(form);
    return form;
}

// Splitting leaves an empty last element after the closing "$", so a four-relay payload gives 17
// elements.
QStringList payload_fields(const ConfigForm& form, const QLocale& locale) {
    return build_config_payload(form, locale).split(u'$');
}

} // namespace

class TestConfigPayload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void worked_example() {
        const QString payload = build_config_payload(example_form(), kItalian);
        QCOMPARE(payload, kExamplePayload);
        QCOMPARE(payload.size(), 104);
    }

    void sixteen_relays() {
        ConfigForm form = example_form();
        form.sixteen_relays = true;
        const QString payload = build_config_payload(form, kItalian);
        // The twelve extra relay fields are 00000 because the relays list has only four values;
        // 176 = 104 + 12 × 6.
        QCOMPARE(payload, kExamplePayload + QStringLiteral("00000$").repeated(12));
        QCOMPARE(payload.size(), 176);

        // -1 in a relay is written as "000-1": relay fields are padded without the fold that
        // negative numbers get.
        form.relays = {2, 3, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, -1};
        QCOMPARE(build_config_payload(form, kItalian),
                 kExamplePayload +
                     "00001$00002$00003$00004$00005$00006$00007$00008$00009$00010$00000$000-1$");
    }

    void hidden_relays_not_sent() {
        ConfigForm form = example_form();
        // With sixteen_relays false, only the first four values are sent, whatever follows them in
        // the list.
        form.relays = {2, 3, 0, 10, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        QCOMPARE(build_config_payload(form, kItalian), kExamplePayload);
    }

    // The number rule as it encodes; the payload sends only what the controller gives back as typed
    // (-25535 to 40000) and refuses the rest (out_of_range_refused below).
    void number_rule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("field");
        QTest::newRow("blanks around") << " 42 " << kItalian << "00042";
        QTest::newRow("zero") << "0" << kItalian << "00000";
        // A negative value has 65536 added once: -1 gives 65535 and -20 gives 65516.
        QTest::newRow("minus one") << "-1" << kItalian << "65535";
        QTest::newRow("minus twenty") << "-20" << kItalian << "65516";
        QTest::newRow("five nines") << "99999" << kItalian << "99999";
        // A result wider than five digits is kept whole, not cut.
        QTest::newRow("six digits whole") << "123456" << kItalian << "123456";
        // -65536 + 65536 = 0. -70000 + 65536 = -4464, which is still negative and is sent with its
        // sign. -65537 gives -1, padded with zeros in front of the minus sign.
        QTest::newRow("minus 65536 is zero") << "-65536" << kItalian << "00000";
        QTest::newRow("below minus 65536 keeps its sign") << "-70000" << kItalian << "-4464";
        QTest::newRow("just below minus 65536") << "-65537" << kItalian << "000-1";
        QTest::newRow("comma decimal, italian") << "12,5" << kItalian << "00012";
        QTest::newRow("point decimal, point locale") << "12.5" << kPoint << "00012";
        // The fraction is truncated toward zero before the fold: -3,9 becomes -3 and then 65533,
        // while -0,5 becomes 0 and is not folded.
        QTest::newRow("negative fraction truncated") << "-3,9" << kItalian << "65533";
        QTest::newRow("small negative fraction is zero") << "-0,5" << kItalian << "00000";
        QTest::newRow("fraction truncated, not rounded") << "1700,9" << kItalian << "01700";
        // Exponents are accepted, and 1e-400 underflows to zero rather than being refused, unlike
        // 1e400 in number_refused.
        QTest::newRow("exponent") << "1e3" << kItalian << "01000";
        QTest::newRow("underflowing exponent") << "1e-400" << kPoint << "00000";
        QTest::newRow("underflowing negative exponent") << "-7e-400" << kItalian << "00000";
        QTest::newRow("plus sign") << "+7" << kItalian << "00007";
        // Values within 32 bits pass: -2147483648 + 65536 = -2147418112. 3000000000 and
        // -2147483649 are refused in number_refused.
        QTest::newRow("largest 32-bit") << "2147483647" << kPoint << "2147483647";
        QTest::newRow("smallest 32-bit") << "-2147483648" << kPoint << "-2147418112";
    }
    void number_rule() {
        QFETCH(QString, text);
        QFETCH(QLocale, locale);
        QFETCH(QString, field);
        // Checks the number rule alone for every row, including values the payload would refuse.
        QCOMPARE(config_number_field(text, locale), field);
        // Truncates the typed value to decide whether the payload would accept it. Rows outside
        // kFoldedMin..kFoldAbove stop after the direct check, since out_of_range_refused covers
        // them.
        const qint64 typed = qint64(std::trunc(locale.toDouble(text.trimmed())));
        if (typed < limits::kFoldedMin || typed > limits::kFoldAbove)
            return;
        // Tries each of the eight number slots in turn; slot n is payload field 4 + n, after the
        // channel, description, code and address fields.
        for (int slot = 0; slot < 8; ++slot) {
            ConfigForm form = whole_number_form();
            form.numbers[size_t(slot)] = text;
            QCOMPARE(payload_fields(form, locale).at(4 + slot), field);
        }
    }

    // A value the controller would not give back as typed is refused, naming the field, in the window's
    // language; the edges pass.
    void out_of_range_refused_data() {
        // The slot indexes form.numbers. The messages show slot 0 is the HH alarm, 2 the L alarm,
        // 3 LL, 4 the water zero, 5 the water alarm, 6 the offset and 7 the hidden value d13.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("text");
        // The rows pair 1 with the English message and 0 with the Italian one.
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("error"); // empty: sent
        const QString english = QStringLiteral("The %1 holds %2: the device keeps only values from -25535 to "
                                               "40000 as they are. Nothing was sent.");
        const QString italian =
            QStringLiteral("Il campo %1 contiene %2: la centralina conserva così come sono "
                           "solo i valori da -25535 a 40000. Nulla è stato inviato.");
        QTest::newRow("99999 in the L alarm") << 2 << "99999" << 1 << english.arg("L alarm", "99999");
        QTest::newRow("99999 in the L alarm, italian")
            << 2 << "99999" << 0 << italian.arg("allarme L", "99999");
        QTest::newRow("40001 in the HH alarm") << 0 << "40001" << 1 << english.arg("HH alarm", "40001");
        // 65516 is what -20 encodes to. Typed in directly, it is above 40000 and refused, because
        // the controller would show it as -20 (read_back).
        QTest::newRow("65516 in the offset") << 6 << "65516" << 1 << english.arg("offset", "65516");
        QTest::newRow("-25536 in the water zero")
            << 4 << "-25536" << 1 << english.arg("water zero", "-25536");
        // Range is judged after truncation: 40000,9 becomes 40000 and passes, and -25535,9 becomes
        // -25535.
        QTest::newRow("fraction truncated first, 40000,9 passes") << 1 << "40000,9" << 1 << QString();
        QTest::newRow("40000 passes") << 5 << "40000" << 1 << QString();
        QTest::newRow("-25535 passes") << 3 << "-25535" << 0 << QString();
        QTest::newRow("-25535,9 passes") << 7 << "-25535,9" << 0 << QString();
        QTest::newRow("40001 in the hidden value")
            << 7 << "40001" << 0 << italian.arg("valore nascosto d13", "40001");
        QTest::newRow("40001 in the water alarm") << 5 << "40001" << 1 << english.arg("water alarm", "40001");
        QTest::newRow("-30000 in the LL alarm") << 3 << "-30000" << 0 << italian.arg("allarme LL", "-30000");
    }
    void out_of_range_refused() {
        QFETCH(int, slot);
        QFETCH(QString, text);
        QFETCH(int, language);
        QFETCH(QString, error);
        ConfigForm form = example_form();
        form.numbers[size_t(slot)] = text;
        QString payload;
        // payload is assigned only when build_config_payload returns, so it stays empty whenever a
        // message is raised.
        QCOMPARE(raised_text([&] { payload = build_config_payload(form, kItalian, language); }), error);
        // A refusal leaves nothing to send, and an accepted form gives a non-empty payload.
        QCOMPARE(payload.isEmpty(), !error.isEmpty());
    }

    void range_checked_in_field_order() {
        ConfigForm form = example_form();
        // Slot 2 is out of range and slot 5 is not a number. The L alarm message wins, so each
        // slot is parsed and range-checked before the next slot is read.
        form.numbers[2] = QStringLiteral("99999");
        form.numbers[5] = QStringLiteral("not a number");
        // With no language argument, the English message is raised.
        QCOMPARE(
            raised_text([&] { build_config_payload(form, kItalian); }),
            QStringLiteral("The L alarm holds 99999: the device keeps only values from -25535 to 40000 as "
                           "they are. Nothing was sent."));
        // Slot 1 comes before both and fails to parse, so its message is now reported first.
        form.numbers[1] = QStringLiteral("x");
        QCOMPARE(raised_text([&] { build_config_payload(form, kItalian); }),
                 QStringLiteral("'x' is not a valid floating point value."));
    }

    void number_refused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QLocale>("locale");
        // Only the locale's own decimal separator is accepted, and group separators are refused as
        // well.
        QTest::newRow("point decimal, italian") << "12.5" << kItalian;
        QTest::newRow("comma decimal, point locale") << "12,5" << kPoint;
        QTest::newRow("thousands separator, italian") << "1.700" << kItalian;
        QTest::newRow("thousands separator, point locale") << "1,700" << kPoint;
        QTest::newRow("empty") << "" << kItalian;
        QTest::newRow("blank") << "   " << kItalian;
        QTest::newRow("letters") << "12a" << kItalian;
        // Values past 32 bits are refused, not wrapped; 1e300 and 1e400 fail the same way.
        QTest::newRow("beyond 32 bits") << "3000000000" << kItalian;
        QTest::newRow("beyond 32 bits, negative") << "-2147483649" << kItalian;
        QTest::newRow("beyond 64 bits") << "1e300" << kPoint;
        QTest::newRow("overflowing exponent") << "1e400" << kPoint;
    }
    void number_refused() {
        QFETCH(QString, text);
        QFETCH(QLocale, locale);
        ConfigForm form = whole_number_form();
        // whole_number_form keeps every other slot valid under both locales, so the refusal comes
        // from this text alone, quoted as typed.
        form.numbers[3] = text;
        QCOMPARE(raised_text([&] { build_config_payload(form, locale); }),
                 QStringLiteral("'%1' is not a valid floating point value.").arg(text));
    }

    void first_bad_number_reported() {
        // The slots are assigned in reverse order to show that slot order, not the order of edits,
        // decides which bad number is reported.
        ConfigForm form = example_form();
        form.numbers[6] = "later";
        form.numbers[2] = "first";
        QCOMPARE(raised_text([&] { build_config_payload(form, kItalian); }),
                 QStringLiteral("'first' is not a valid floating point value."));
    }

    void text_fields_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("description_field");
        QTest::addColumn<QString>("address_field");
        // An empty description is padded to 16 blanks, and an empty address becomes 00000.
        QTest::newRow("empty texts") << ""
                                     << "" << QString(16, u' ') << "00000";
        QTest::newRow("address 7") << "d"
                                   << "7"
                                   << "d               "
                                   << "00007";
        // An address longer than five keeps its first five characters. Shorter ones are padded on
        // the left with zeros, with letters and blanks kept as they are.
        QTest::newRow("six-digit address cut") << "d"
                                               << "123456"
                                               << "d               "
                                               << "12345";
        QTest::newRow("address with a letter") << "d"
                                               << "12a"
                                               << "d               "
                                               << "0012a";
        QTest::newRow("description of 16") << "0123456789abcdef"
                                           << "1"
                                           << "0123456789abcdef"
                                           << "00001";
        // A description is cut to sixteen characters and padded on the right with blanks.
        QTest::newRow("description of 20 cut") << "0123456789abcdefWXYZ"
                                               << "1"
                                               << "0123456789abcdef"
                                               << "00001";
        QTest::newRow("blanks kept") << "  a  "
                                     << " 1"
                                     << "  a             "
                                     << "000 1";
        // Letters within Windows-1252 are sent; refusals covers characters outside it.
        QTest::newRow("Windows-1252 letters kept")
            << QStringLiteral("Gasolio è € Œ") << QStringLiteral("1é") << QStringLiteral("Gasolio è € Œ   ")
            << QStringLiteral("0001é");
        // Only what survives the cut is checked, so Ω, a tab or "$" after character 16 of the
        // description or character 5 of the address raises nothing.
        QTest::newRow("uncarried character past the cut not sent")
            << QStringLiteral("0123456789abcdefΩ\t") << QStringLiteral("12345Ω") << "0123456789abcdef"
            << "12345";
        QTest::newRow("dollar past the cut not sent") << "0123456789abcdef$"
                                                      << "12345$"
                                                      << "0123456789abcdef"
                                                      << "12345";
    }
    void text_fields() {
        QFETCH(QString, description);
        QFETCH(QString, address);
        QFETCH(QString, description_field);
        QFETCH(QString, address_field);
        ConfigForm form = example_form();
        form.description = description;
        form.address = address;
        const QStringList fields = payload_fields(form, kItalian);
        QCOMPARE(fields.at(1), description_field);
        QCOMPARE(fields.at(3), address_field);
        // sent_address must give the same five characters that the payload carries.
        QCOMPARE(sent_address(address), address_field);
        QCOMPARE(fields.size(), 17); // sixteen fields, each followed by "$"
    }

    void positions_data() {
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("relay");
        QTest::addColumn<QString>("code_field");
        QTest::addColumn<QString>("relay_field");
        // The code field is the product and the unit, two characters each, then 00. An unchosen -1
        // is written as -1, so no choice at all gives -1-100.
        QTest::newRow("first entries") << 0 << 0 << 0 << "000000"
                                       << "00000";
        QTest::newRow("last entries") << 24 << 1 << 10 << "240100"
                                      << "00010";
        // An unchosen relay position of -1 becomes 000-1.
        QTest::newRow("no entry chosen") << -1 << -1 << -1 << "-1-100"
                                         << "000-1";
        QTest::newRow("product only unchosen") << -1 << 1 << 5 << "-10100"
                                               << "00005";
    }
    void positions() {
        QFETCH(int, product);
        QFETCH(int, unit);
        QFETCH(int, relay);
        QFETCH(QString, code_field);
        QFETCH(QString, relay_field);
        ConfigForm form = example_form();
        form.product = product;
        form.unit = unit;
        form.relays[2] = relay;
        const QStringList fields = payload_fields(form, kItalian);
        QCOMPARE(fields.at(2), code_field);
        // Field 14 is the third relay, because relays start at field 12.
        QCOMPARE(fields.at(14), relay_field);
    }

    void channel_letter_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("start");
        QTest::newRow("first channel") << 0 << "A$";
        QTest::newRow("second channel") << 1 << "B$";
        // Channel 0 is A and 25 is Z, one letter per channel counting from A.
        QTest::newRow("twenty-sixth channel") << 25 << "Z$";
    }
    void channel_letter() {
        QFETCH(int, channel);
        QFETCH(QString, start);
        const QString payload = build_config_payload(
            changed(example_form(), [&](ConfigForm& f) { f.channel = channel; }), kItalian);
        QVERIFY2(payload.startsWith(start), qPrintable(payload));
        // Only the first two characters depend on the channel.
        QCOMPARE(payload.mid(2), kExamplePayload.mid(2));
    }

    void refusals_data() {
        QTest::addColumn<ConfigForm>("form");
        QTest::addColumn<QString>("error");
        const QString dollar = QStringLiteral("The %1 must not contain \"$\": it would shift every later "
                                              "field on the controller. Nothing was sent.");
        const QString line_break =
            QStringLiteral("The %1 must not contain a line break: the controller would "
                           "take it as the end of the frame. Nothing was sent.");
        // A channel of -1 means none is selected, and it is refused before anything else.
        QTest::newRow("no channel") << changed(example_form(), [](ConfigForm& f) { f.channel = -1; })
                                    << "No channel is selected. Nothing was sent.";
        QTest::newRow("dollar in description")
            << changed(example_form(), [](ConfigForm& f) { f.description = "Tank $1"; })
            << dollar.arg("description");
        QTest::newRow("dollar in address")
            << changed(example_form(), [](ConfigForm& f) { f.address = "1$"; }) << dollar.arg("address");
        QTest::newRow("carriage return in description")
            << changed(example_form(), [](ConfigForm& f) { f.description = "Tank\r1"; })
            << line_break.arg("description");
        QTest::newRow("line feed in address")
            << changed(example_form(), [](ConfigForm& f) { f.address = "12\n"; })
            << line_break.arg("address");
        // A printable character is quoted and given its code, while a control character is named
        // by its code alone, as the tab and C1 rows show.
        const QString uncarried = QStringLiteral(
            "The %1 holds %2, a character the line to the device cannot carry. Nothing was sent.");
        QTest::newRow("greek letter in description")
            << changed(example_form(), [](ConfigForm& f) { f.description = QStringLiteral("Tank Ω"); })
            << uncarried.arg("description", QStringLiteral("\"Ω\" (U+03A9)"));
        // The emoji is reported as one code point, U+1F600, not as its two UTF-16 units.
        QTest::newRow("emoji in description")
            << changed(example_form(), [](ConfigForm& f) { f.description = QStringLiteral("T 😀"); })
            << uncarried.arg("description", QStringLiteral("\"😀\" (U+1F600)"));
        QTest::newRow("tab in address") << changed(example_form(), [](ConfigForm& f) { f.address = "1\t2"; })
                                        << uncarried.arg("address", "U+0009");
        QTest::newRow("C1 control in address")
            << changed(example_form(), [](ConfigForm& f) { f.address = QString(QChar(0x81)); })
            << uncarried.arg("address", "U+0081");
        // The channel and text checks run before any number is parsed, so these rows raise their
        // own message rather than the parse error for "x".
        QTest::newRow("channel checked before a bad number") << changed(example_form(), [](ConfigForm& f) {
            f.channel = -1;
            f.numbers[0] = "x";
        }) << "No channel is selected. Nothing was sent.";
        QTest::newRow("description checked before a bad number") << changed(example_form(),
                                                                            [](ConfigForm& f) {
                                                                                f.description = "$";
                                                                                f.numbers[0] = "x";
                                                                            })
                                                                 << dollar.arg("description");
    }
    void refusals() {
        QFETCH(ConfigForm, form);
        QFETCH(QString, error);
        QCOMPARE(raised_text([&] { build_config_payload(form, kItalian); }), error);
    }

    void refusals_in_italian_data() {
        QTest::addColumn<ConfigForm>("form");
        QTest::addColumn<QString>("error");
        QTest::newRow("dollar in description")
            << changed(example_form(), [](ConfigForm& f) { f.description = "Tank $1"; })
            << QStringLiteral(
                   "Il campo descrizione non deve contenere \"$\": sposterebbe tutti i campi seguenti "
                   "sulla centralina. Nulla è stato inviato.");
        QTest::newRow("line feed in address")
            << changed(example_form(), [](ConfigForm& f) { f.address = "12\n"; })
            << QStringLiteral("Il campo indirizzo non deve contenere un ritorno a capo: la centralina lo "
                              "prenderebbe per la fine della trama. Nulla è stato inviato.");
        // ő is outside Windows-1252 and is refused like Ω.
        QTest::newRow("character outside Windows-1252 in address")
            << changed(example_form(), [](ConfigForm& f) { f.address = QStringLiteral("1ő"); })
            << QStringLiteral(
                   "Il campo indirizzo contiene \"ő\" (U+0151), un carattere che la linea verso la "
                   "centralina non può trasmettere. Nulla è stato inviato.");
    }
    void refusals_in_italian() {
        QFETCH(ConfigForm, form);
        QFETCH(QString, error);
        // Passing limits::kLanguageItalian switches the refusal messages to Italian.
        QCOMPARE(raised_text([&] { build_config_payload(form, kItalian, limits::kLanguageItalian); }), error);
    }

    // What the window writes comes back through the configuration reply; the fold decides what it shows.
    void read_back_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("lowest unchanged") << "-25535" << qint64(-25535);
        QTest::newRow("minus twenty") << "-20" << qint64(-20);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("40000 unchanged") << "40000" << qint64(40000);
        // 40001 - 65536 = -25535 and 65516 - 65536 = -20, so values above 40000 come back shown as
        // negatives.
        QTest::newRow("40001 folds") << "40001" << qint64(-25535);
        QTest::newRow("65516 folds") << "65516" << qint64(-20);
    }
    void read_back() {
        QFETCH(QString, typed);
        QFETCH(qint64, shown);
        // The payload refuses what folds (out_of_range_refused); the number rule alone still encodes it.
        QStringList fields = payload_fields(example_form(), kItalian);
        // Field 4 is the HH alarm slot, and the rule alone encodes even what the payload would
        // refuse.
        fields[4] = config_number_field(typed, kItalian);
        fields.removeLast(); // the empty text after the closing "$"
        fields << "00000"
               << "00000"
               << "01000"
               << "02000"; // d23, d24, tank height, capacity
        // The reply begins with a CFG field before the channel letter, and the join plus u'$'
        // restores the closing "$".
        fields.prepend(QStringLiteral("CFG"));
        const ChannelConfig config = parse_channel_config(fields.join(u'$') + u'$', kItalian);
        QCOMPARE(config.alarm_hh, shown);
        // The offset still carries example_form's 65516 encoding of -20, so this also checks the
        // fold on a field the row does not touch.
        QCOMPARE(config.offset, qint64(-20));
        QCOMPARE(config.capacity, qint64(2000));
        // relays[3] is the fourth relay, which is 10 in example_form.
        QCOMPARE(config.relays[3], qint64(10));
    }
};

QTEST_GUILESS_MAIN(TestConfigPayload)
#include "test_config_payload.moc"
