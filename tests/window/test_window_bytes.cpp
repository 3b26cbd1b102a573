/*
 * Checks how text travels between the operator and the device, using the window set that
 * WindowSetSuite opens before each test. Bytes sent to the device are collected in m_sent. The
 * tests either send key and input-method events straight to Memo1, or fill fields and call the
 * window's button handlers, answering the device through answer_dollar and the link's receive
 * callback. cleanup copies the errors before closing the set and then fails the test if any error
 * was shown.
 */
#include "core/tipi.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"
#include "tests/support/window_suite.h"
#include "window/f_defs_ui.h"
#include "window/window_set.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

// What the operator types into the window, as bytes on the wire and as text in the console: Windows-1252
// both ways, and characters an input method composes sent as typed keys.
class TestWindowBytes : public QObject, public WindowSetSuite {
    Q_OBJECT

    // A key as the keyboard delivers it: its character in the event's text.
    void type_key(Qt::Key key, const QString& text) {
        // sendEvent delivers both events straight to Memo1, so focus is not needed; Key_unknown
        // stands for characters that have no key of their own, and only the text carries them.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(ui().Memo1, &press);
        QCoreApplication::sendEvent(ui().Memo1, &release);
    }
    // The input-method event has no attributes; only the commit string should go out, and a
    // preedit alone sends nothing.
    void commit(const QString& preedit, const QString& committed) {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(committed);
        QCoreApplication::sendEvent(ui().Memo1, &event);
    }
private Q_SLOTS:
    void init() { open_window_set(); }
    void cleanup() {
        m_windows.reset();
        const QStringList errors = m_answers->errors;
        close_window_set();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QStringLiteral(" | "))));
    }

    void typed_keys_go_out_as_windows_1252() {
        ui().Memo1->setFocus();
        type_key(Qt::Key_unknown, QStringLiteral("€"));
        type_key(Qt::Key_unknown, QStringLiteral("’"));
        type_key(Qt::Key_E, QStringLiteral("e"));
        type_key(Qt::Key_unknown, QStringLiteral("☃"));
        // € becomes 0x80 and ’ becomes 0x92, e stays itself, and the snowman has no Windows-1252
        // byte, so it goes out as '?'. The literal is split so that "e" is not read as part of the
        // \x92 escape.
        QCOMPARE(m_sent, QByteArray("\x80\x92"
                                    "e?"));
    }

    void composed_characters_go_out_as_typed_keys_data() {
        QTest::addColumn<QString>("preedit");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("dead key and vowel") << "" << QStringLiteral("é") << QByteArray("\xe9");
        QTest::newRow("compose sequence") << "" << QStringLiteral("€") << QByteArray("\x80");
        // Both committed characters go out in one event: ñ as 0xF1 and the en dash as 0x96.
        QTest::newRow("two characters at once") << "" << QStringLiteral("ñ–") << QByteArray("\xf1\x96");
        // Nothing is committed while composing, so nothing is sent, and endsWith of an empty
        // string holds trivially.
        QTest::newRow("still composing") << QStringLiteral("´") << "" << QByteArray();
    }
    void composed_characters_go_out_as_typed_keys() {
        QFETCH(QString, preedit);
        QFETCH(QString, committed);
        QFETCH(QByteArray, sent);
        ui().Memo1->setFocus();
        commit(preedit, committed);
        QCOMPARE(m_sent, sent);
        QVERIFY(ui().Memo1->toPlainText().endsWith(committed));
    }

    void configuration_payload_carries_windows_1252_bytes() {
        m_windows->window.show_channel_config(ChannelConfig{});
        ui().d3->setText(QStringLiteral("Gasolio – €"));
        ui().d2->setText(QStringLiteral("1€"));
        m_windows->window.butt1Click();
        answer_dollar();
        // The en dash and the euro sign are encoded as 0x96 and 0x80 inside the frame, while the
        // console echo shows them decoded back to the typed characters.
        QVERIFY2(m_sent.startsWith("$WA$Gasolio \x96 \x80     $000000$0001\x80$"), m_sent.constData());
        // The console shows the echoed frame as it was typed.
        QVERIFY(ui().Memo1->toPlainText().contains(QStringLiteral("WA$Gasolio – €     $000000$0001€$")));
    }

    // Fields that belong to no channel yet are never written: after a channel change or a language switch
    // the write waits for the channel's configuration to be shown.
    void configuration_write_before_the_channel_is_read_is_refused() {
        // raised_text returns the text of the message the click raised, or an empty string when it
        // raised none.
        const auto refused = [this] { return raised_text([this] { m_windows->window.butt1Click(); }); };
        QCOMPARE(refused(), QStringLiteral("La configurazione del canale non è ancora stata letta dalla "
                                           "centralina: nulla è stato inviato. Attendere la lettura e "
                                           "registrare di nuovo."));
        QCOMPARE(m_sent, QByteArray());
        m_windows->window.show_channel_config(ChannelConfig{});
        QCOMPARE(refused(), QString());
        // An accepted write first sends only "$"; answer_dollar lets the rest of the frame follow.
        QCOMPARE(m_sent, QByteArray("$"));
        answer_dollar();
        link().port1_oldReceiveCallBack("SCRITTURA NORMALE.\r");
        m_sent.clear();
        m_windows->window.click_language(1); // a language switch reads the channel again
        QCOMPARE(m_sent, QByteArray("$"));
        QCOMPARE(refused(),
                 QStringLiteral("The channel's configuration has not been read from the device yet: "
                                "nothing was sent. Wait for the reading, then write again."));
        // The refused write left nothing waiting on the link.
        QCOMPARE(link().waiting(), 0);
    }

    void sms_frame_carries_windows_1252_bytes() {
        ui().txt_t4->setText(QStringLiteral("Nord’Est"));
        m_windows->window.btn_tel1Click();
        answer_dollar();
        // Split for the same reason as above, since E is a hex digit and would extend the \x92
        // escape.
        QCOMPARE(m_sent, QByteArray("$T;;;Nord\x92"
                                    "Est;\r"));
        QVERIFY(ui().Memo1->toPlainText().contains(QStringLiteral("T;;;Nord’Est;")));
    }
};

QTEST_MAIN(TestWindowBytes)
#include "test_window_bytes.moc"
