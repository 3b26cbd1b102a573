/*
 * Checks, row by row, which SMS field texts refuse_unsendable_sms rejects and the exact message it
 * raises, read back through raised_text. Each row gives up to four texts (SMS numbers N.1 to N.3,
 * then the station name), a language index and the expected message. An empty expected message
 * means the call returned without raising. The rows cover a semicolon in a field, a character the
 * line cannot carry, trimming of trailing control characters, and which field is named when
 * several are bad.
 */
#include "tests/protocol/protocol_printers.h"

#include <QTest>

// The SMS record ("T") refused before it is sent: a ";" would shift the later fields on the controller,
// and a character the line cannot carry would arrive as another.
class TestSmsRefusals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("error"); // empty: sent
        // %1 takes the field name as the message shows it, such as "SMS number N.1" or "station
        // name".
        const QString semicolon =
            QStringLiteral("The %1 holds \";\", which the device takes as the end of the "
                           "field: the fields after it would shift. Nothing was sent.");
        // %2 is the refused character: its code point alone for a control character ("U+0009"), or
        // the glyph in quotes followed by the code point otherwise ("\"Ł\" (U+0141)").
        const QString uncarried = QStringLiteral(
            "The %1 holds %2, a character the line to the device cannot carry. Nothing was sent.");
        QTest::newRow("plain record")
            << QStringList{"+393331234567", "0039 02 1234", "", "Deposito Nord"} << 1 << QString();
        QTest::newRow("semicolon in an SMS number")
            << QStringList{"333;1234", "", "", "Station"} << 1 << semicolon.arg("SMS number N.1");
        // Language 0 gives the Italian text, with the field still named by its number.
        QTest::newRow("semicolon in an SMS number, italian")
            << QStringList{"", "", "333;1", ""} << 0
            << QStringLiteral(
                   "Il campo numero SMS N.3 contiene \";\", che la centralina prende per la fine del "
                   "campo: i campi seguenti si sposterebbero. Nulla è stato inviato.");
        QTest::newRow("semicolon in the station")
            << QStringList{"1", "2", "3", "North;South"} << 1 << semicolon.arg("station name");
        // The semicolon is the 21st character, so it lies past the 20 that are sent and is not
        // refused.
        QTest::newRow("semicolon past the 20 sent characters")
            << QStringList{"12345678901234567890;", "", "", ""} << 1 << QString();
        // Trailing tab, CR and LF are trimmed away; only a control character inside the text, as
        // in the next row, is refused.
        QTest::newRow("trailing control characters are trimmed, not refused")
            << QStringList{"333\t\r\n", "", "", ""} << 1 << QString();
        QTest::newRow("tab inside a number")
            << QStringList{"", "333\t444", "", ""} << 1 << uncarried.arg("SMS number N.2", "U+0009");
        QTest::newRow("character outside Windows-1252 in the station")
            << QStringList{"", "", "", QStringLiteral("Łódź")} << 1
            << uncarried.arg("station name", QStringLiteral("\"Ł\" (U+0141)"));
        // "à" and "€" both exist in Windows-1252, so this text passes.
        QTest::newRow("Windows-1252 letters pass")
            << QStringList{"", "", "", QStringLiteral("Città €")} << 0 << QString();
        // Fields are checked in order and the first fault ends the check, so N.2 is named although
        // N.3 also holds a ";".
        QTest::newRow("first bad field is named")
            << QStringList{"1", "2;", "3;", ""} << 1 << semicolon.arg("SMS number N.2");
        // A list shorter than four is accepted, and the entries it has are still checked.
        QTest::newRow("fewer than four texts") << QStringList{"1;"} << 1 << semicolon.arg("SMS number N.1");
    }
    void refusals() {
        QFETCH(QStringList, texts);
        QFETCH(int, language);
        QFETCH(QString, error);
        // raised_text runs the lambda and returns the text of what it raised, so a row that
        // expects an empty string passes only if nothing was raised.
        QCOMPARE(raised_text([&] { refuse_unsendable_sms(texts, language); }), error);
    }
};

QTEST_GUILESS_MAIN(TestSmsRefusals)
#include "test_sms_refusals.moc"
