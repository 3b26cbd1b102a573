/*
 * Tests the Tcf device link with its port replaced by recorders. Fixture attaches a recording view
 * and progress window and swaps the character writer and the pause function for lambdas, so every
 * written character and every wait land in one ordered log. Replies are fed through
 * port1_oldReceiveCallBack as if the port had delivered them. A request first sends "$", the reply
 * to it brings the follow-up frame, and the next reply is decoded or checked for a confirmation.
 * The tests cover that exchange, line assembly, the decoders, the log and the queue that keeps one
 * request outstanding. Each Fixture resets the shared globals (stations, tank_tables,
 * device_connected) before use.
 */
#include "link/com_form.h"

#include "core/errors.h"
#include "core/tipi.h"
#include "tests/support/recording_view.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// The device link with its port and its pauses replaced by recorders: frames and waits in one log.
struct Fixture {
    Tcf link;
    RecordingView view;
    RecordingProgress progress;
    QStringList wire; // "w0.02", "$", "R", ... in the order they happened
    QByteArray sent;  // every character written

    // reset_shared_state runs before anything is attached, so lines, tables or a connection flag
    // left by an earlier test cannot reach this one. on_channel_change makes a channel change
    // start a read of channel 1, which the handshake test sees as a second "$" frame.
    Fixture() {
        reset_shared_state();
        link.attach(&view, &progress);
        link.set_char_writer([this](const QByteArray& one) {
            wire << QString::fromLatin1(one);
            sent += one;
        });
        link.set_waiter([this](double seconds) { wire << QStringLiteral("w%1").arg(seconds); });
        view.on_channel_change = [this] { link.read_channel(1); };
    }
    // One call may carry part of a line or several lines; the link assembles them the same way as
    // bytes from the port.
    void receive(const QByteArray& bytes) { link.port1_oldReceiveCallBack(bytes); }
    // progress is left as it is, so its counters (hides, shares, labels) span the whole test.
    void clear() {
        wire.clear();
        sent.clear();
        view.events.clear();
        view.console.clear();
    }
};

// The seventh number, 65516, decodes to an offset of -20 (65516 − 65536), and the last field gives
// a capacity of 50000. The bad-configuration test spoils the first number, 01800.
QByteArray sample_config_line() {
    // Field 0, letter, description, product/unit, address, 8 numbers, 4 relays, 17, 18, height, capacity.
    return "X$A$Serbatoio 1     $080000$00123$01800$01700$00300$00150$00000$00050$65516$00000$"
           "00002$00003$00000$00010$00000$00000$03000$50000";
}

QStringList stored_lines() {
    QStringList lines;
    for (int i = 1; i <= stations[1].rx_line_count; ++i)
        lines << stations[1].rx_lines[i].text();
    return lines;
}

} // namespace

class TestComForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- transmitter ----

    void send_frame_paces_every_twenty_characters_data() {
        QTest::addColumn<int>("length");
        // Positions count from 1 and include the last character: 45 characters give pauses after
        // 20 and 40, 20 give one after 20, 19 give none.
        QTest::addColumn<QStringList>("pauses"); // positions after which a 0.1 s pause comes
        QTest::newRow("empty") << 0 << QStringList();
        QTest::newRow("19") << 19 << QStringList();
        QTest::newRow("20 ends with a pause") << 20 << QStringList{"20"};
        QTest::newRow("40 ends with a pause") << 40 << QStringList{"20", "40"};
        QTest::newRow("45") << 45 << QStringList{"20", "40"};
    }
    // For length 45 the log must read w0.02, characters 1–20, w0.1, 21–40, w0.1, 41–45. The 0.02 s
    // wait comes first even for an empty frame.
    void send_frame_paces_every_twenty_characters() {
        QFETCH(int, length);
        QFETCH(QStringList, pauses);
        Fixture f;
        QByteArray frame;
        for (int i = 0; i < length; ++i)
            frame.append(char('a' + i % 26));
        f.link.send_frame(frame, 0);
        QStringList expected{QStringLiteral("w0.02")};
        for (int i = 0; i < length; ++i) {
            expected << QString(QChar(frame[i]));
            if (pauses.contains(QString::number(i + 1)))
                expected << QStringLiteral("w0.1");
        }
        QCOMPARE(f.wire, expected);
        // Mode 0 echoes the frame to the console as one entry. The lamp turns busy, the panels are
        // disabled and the reply timer starts.
        QCOMPARE(f.view.console, QList<QByteArray>{frame});
        QVERIFY(f.view.lamp_busy);
        QVERIFY(!f.view.panels_enabled);
        QVERIFY(f.link.tm_timeout->isActive());
    }

    void typed_character_is_not_echoed() {
        Fixture f;
        // Mode 1 writes the character but does not echo it; the lamp and the panels change as for
        // any other frame.
        f.link.send_frame("A", 1);
        QCOMPARE(f.sent, QByteArray("A"));
        QVERIFY(f.view.console.isEmpty());
        QVERIFY(f.view.lamp_busy);
        QVERIFY(!f.view.panels_enabled);
    }

    void reply_timer_is_not_restarted_by_a_second_frame() {
        Fixture f;
        f.link.send_frame("$", 0);
        QCOMPARE(f.link.tm_timeout->interval(), 200);
        // Let some of the time run out without handling events, so the timer cannot fire meanwhile.
        QDeadlineTimer deadline(5000);
        // msleep keeps the event loop from running, so the 200 ms timer can neither fire nor be
        // restarted while time passes. The loop stops once at most 150 ms remain, or after 5 s at
        // the latest.
        while (f.link.tm_timeout->remainingTime() > 150 && !deadline.hasExpired())
            QThread::msleep(1);
        const int before = f.link.tm_timeout->remainingTime();
        QVERIFY2(before >= 0 && before <= 150, qPrintable(QString::number(before)));
        // If the second frame restarted the timer, its remaining time would jump back toward 200
        // ms. It must be no more than the value read before the frame.
        f.link.send_frame("R", 0);
        // A restarted timer would have its whole 200 ms again.
        QVERIFY(f.link.tm_timeout->isActive());
        QVERIFY2(
            f.link.tm_timeout->remainingTime() <= before,
            qPrintable(
                QStringLiteral("%1 ms left, %2 before").arg(f.link.tm_timeout->remainingTime()).arg(before)));
    }

    void reply_timer_only_enables_the_panels() {
        Fixture f;
        // No reply is fed. After 200 ms the timer fires and only enables the panels: the request
        // stays in kDollar with nothing sent after "$".
        f.link.read_channel(1);
        QTRY_VERIFY_WITH_TIMEOUT(f.view.panels_enabled, 5000);
        QVERIFY(!f.link.tm_timeout->isActive());
        QVERIFY(f.view.lamp_busy); // the lamp stays red: no reply came
        QCOMPARE(f.link.com_state, com_states::kDollar);
        QCOMPARE(f.sent, QByteArray("$"));
    }

    void frames_and_replies_are_logged_when_the_log_is_on() {
        Fixture f;
        QTemporaryDir dir;
        // The log goes to a temporary file. reset_shared_state further down closes it, so every
        // line is written before the file is read back.
        set_log_file(dir.filePath("log.txt"));
        f.link.read_channel(1);
        f.receive("OK\r");
        f.receive(sample_config_line() + "\r");
        f.link.read_table(2);
        // The LF after each CR is dropped on receive, so received rows are logged without <LF>.
        // Sent frames keep their CR LF and show it.
        f.receive("OK\r00000\t00000\r\n");
        f.receive("00100\t01234\r\n65000\t65000\r\n");
        f.link.send_table(1, QStringLiteral("00100\t01234\r\n65000\t65000\r\n"));
        f.receive("OK\r");
        f.receive("TABELLA NORMALE.\r");
        f.receive("late\x01\r"); // a line no request waits for
        reset_shared_state();    // closes the log
        QFile file(dir.filePath("log.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray()); // the last line ends too
        // Every line starts with the time of day to the millisecond.
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
        for (QByteArray& line : lines) {
            QVERIFY2(time.match(QString::fromLatin1(line)).hasMatch(), line.constData());
            // "hh:mm:ss.zzz " is 13 characters, so mid(13) leaves "D - " for a sent frame or "R -
            // " for a received line, followed by the text.
            line = line.mid(13);
        }
        // Each frame and each line once, in order: the first table row once, the closing line too, and the
        // table write's command and rows each on a line of their own.
        const QList<QByteArray> expected = {
            "D - $",
            "R - OK",
            "D - RA<CR>",
            "R - " + sample_config_line(),
            "D - $",
            "R - OK",
            "D - GB<CR>",
            "R - 00000<TAB>00000",
            "R - 00100<TAB>01234",
            "R - 65000<TAB>65000",
            "D - $",
            "R - OK",
            "D - CA<CR><LF>",
            "D - 00100<TAB>01234<CR><LF>",
            "D - 65000<TAB>65000<CR><LF>",
            "R - TABELLA NORMALE.",
            "R - late<01>",
        };
        // Control characters appear as codes in angle brackets: CR as <CR>, TAB as <TAB>, and \x01
        // as <01>. A table write is logged as its command line and then each row on a line of its
        // own.
        QCOMPARE(lines, expected);
    }

    // ---- requests ----

    void requests_record_the_exchange_data() {
        // cmd_address is the channel's letter (A for 1, B for 2, C for 3) and stays empty for the
        // handshake and the SMS requests. rx_frame is "N" for the handshake and "$" for the other
        // rows here.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("letter");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("frame");
        QTest::newRow("handshake") << "N" << QByteArray("N") << QByteArray() << "N";
        QTest::newRow("read channel 2") << "R2" << QByteArray("R") << QByteArray("B") << "$";
        QTest::newRow("write channel 1") << "W1" << QByteArray("W") << QByteArray("A") << "$";
        QTest::newRow("read table 3") << "G3" << QByteArray("G") << QByteArray("C") << "$";
        QTest::newRow("write table 1") << "C1" << QByteArray("C") << QByteArray("A") << "$";
        QTest::newRow("read sms") << "S" << QByteArray("S") << QByteArray() << "$";
        QTest::newRow("write sms") << "T" << QByteArray("T") << QByteArray() << "$";
    }
    void requests_record_the_exchange() {
        QFETCH(QString, request);
        QFETCH(QByteArray, letter);
        QFETCH(QByteArray, address);
        QFETCH(QString, frame);
        Fixture f;
        // A non-zero line count and the kNormale state are set first, so the checks show that any
        // request empties the buffer and restarts the exchange.
        stations[1].rx_line_count = 5;
        f.link.com_state = com_states::kNormale;
        // "R2" gives 2; one-letter requests give 0.
        const int n = request.size() > 1 ? request.mid(1).toInt() : 0;
        switch (request[0].toLatin1()) {
        case 'N':
            f.link.send_handshake();
            break;
        case 'R':
            f.link.read_channel(n);
            break;
        case 'W':
            f.link.send_config(n, QStringLiteral("payload"));
            break;
        case 'G':
            f.link.read_table(n);
            break;
        case 'C':
            f.link.send_table(n, QStringLiteral("payload"));
            break;
        case 'S':
            f.link.read_sms();
            break;
        case 'T':
            f.link.write_sms();
            break;
        }
        // Each request, the handshake included, first writes only "$" and waits in kDollar, with
        // the receiver set to store the lines of the reply.
        QCOMPARE(f.link.cmd_letter, letter);
        QCOMPARE(f.link.cmd_address, address);
        QCOMPARE(f.link.com_state, com_states::kDollar);
        QCOMPARE(stations[1].rx_state, rx_states::kWaiting);
        QCOMPARE(stations[1].rx_mode, rx_modes::kStore);
        QCOMPARE(stations[1].rx_line_count, 0);
        QCOMPARE(stations[1].rx_frame, frame);
        QCOMPARE(f.sent, QByteArray("$"));
        QCOMPARE(f.view.console, QList<QByteArray>{"$"});
    }

    void sms_read_keeps_the_channel_address() {
        Fixture f;
        // A channel-2 read runs to its end before the SMS read.
        f.link.read_channel(2);
        f.receive("OK\r" + sample_config_line() + "\r");
        f.link.read_sms();
        QCOMPARE(f.link.cmd_letter, QByteArray("S"));
        // An SMS read has no address of its own, so cmd_address keeps the B of the read before it.
        QCOMPARE(f.link.cmd_address, QByteArray("B"));
    }

    void table_requests_show_the_progress_window_data() {
        QTest::addColumn<bool>("download");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("label");
        // Reading a table leaves the label at "lb1". Sending one sets the wait text in the view's
        // language: index 0 is Italian, 1 English.
        QTest::newRow("upload keeps lb1") << false << 0 << "lb1";
        QTest::newRow("download italian") << true << 0 << "#Attendere. Scarico tabella in corso!!#";
        QTest::newRow("download english") << true << 1 << "#Please wait. Writing table on device!!#";
    }
    void table_requests_show_the_progress_window() {
        QFETCH(bool, download);
        QFETCH(int, language);
        QFETCH(QString, label);
        Fixture f;
        f.view.language_index = language;
        QString label_when_sent;
        // The label is taken when the first character goes out, so the check shows the window was
        // set up before anything was sent.
        f.link.set_char_writer([&](const QByteArray&) { label_when_sent = f.progress.text; });
        if (download)
            f.link.send_table(1, QStringLiteral("65000\t65000\r\n"));
        else
            f.link.read_table(1);
        QVERIFY(f.progress.shown);
        QCOMPARE(label_when_sent, label);
    }

    // ---- receive path ----

    void receive_path_assembles_lines_data() {
        // A line ends only at CR, and LF is dropped wherever it falls: "AB\nCD" stays pending as
        // "ABCD", and CR LF CR LF gives "OK" and then an empty line. A stored line is cut to 230
        // characters while the console gets all 231.
        QTest::addColumn<QList<QByteArray>>("deliveries");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QList<QByteArray>>("console");
        QTest::addColumn<QString>("pending");
        QTest::newRow("split across deliveries")
            << QList<QByteArray>{"O", "K\r\n"} << QStringList{"OK"} << QList<QByteArray>{"OK"} << "";
        QTest::newRow("cr lf cr lf gives an empty line")
            << QList<QByteArray>{"OK\r\n\r\n"} << QStringList{"OK", ""} << QList<QByteArray>{"OK", ""} << "";
        QTest::newRow("lf alone ends nothing")
            << QList<QByteArray>{"AB\nCD"} << QStringList{} << QList<QByteArray>{} << "ABCD";
        QTest::newRow("two lines in one delivery")
            << QList<QByteArray>{"one\rtwo\r"} << QStringList{"one", "two"} << QList<QByteArray>{"one", "two"}
            << "";
        QTest::newRow("230 characters whole")
            << QList<QByteArray>{QByteArray(230, 'x') + "\r"} << QStringList{QString(230, u'x')}
            << QList<QByteArray>{QByteArray(230, 'x')} << "";
        QTest::newRow("231 characters cut, console whole")
            << QList<QByteArray>{QByteArray(231, 'y') + "\r"} << QStringList{QString(230, u'y')}
            << QList<QByteArray>{QByteArray(231, 'y')} << "";
    }
    void receive_path_assembles_lines() {
        QFETCH(QList<QByteArray>, deliveries);
        QFETCH(QStringList, stored);
        QFETCH(QList<QByteArray>, console);
        QFETCH(QString, pending);
        Fixture f;
        // A request in state 3 stores every line and sends nothing more.
        f.link.send_config(1, QString());
        f.link.com_state = com_states::kFinal;
        // clear removes the "$" frame from the recorders, so only what the deliveries cause is
        // checked.
        f.clear();
        for (const QByteArray& bytes : deliveries)
            f.receive(bytes);
        QCOMPARE(stored_lines(), stored);
        QCOMPARE(f.view.console, console);
        // rx_fields[0] holds the part of a line that has not yet seen its CR.
        QCOMPARE(f.link.rx_fields[0], pending);
        QVERIFY(f.sent.isEmpty());
    }

    void lines_before_the_first_request_are_only_shown() {
        Fixture f;
        // With no request made, the line only reaches the console: nothing is stored, the state
        // stays kIdle and nothing is sent.
        f.receive("hello\r");
        QCOMPARE(f.view.console, QList<QByteArray>{"hello"});
        QCOMPARE(stations[1].rx_state, rx_states::kWaiting);
        QCOMPARE(stations[1].rx_line_count, 0);
        QCOMPARE(f.link.com_state, com_states::kIdle);
        QVERIFY(f.sent.isEmpty());
    }

    void lines_past_the_buffer_are_dropped_and_counted() {
        Fixture f;
        f.link.send_config(1, QString());
        f.link.com_state = com_states::kNormale;
        f.clear();
        QByteArray many;
        // Line i carries the text i.
        for (int i = 1; i <= limits::kRxLineCount + 5; ++i)
            many += QByteArray::number(i) + "\r";
        f.receive(many);
        QCOMPARE(stations[1].rx_line_count, limits::kRxLineCount);
        QCOMPARE(stations[1].rx_lines_dropped, 5);
        QCOMPARE(stations[1].rx_lines[limits::kRxLineCount].text(), QStringLiteral("2000"));
        QCOMPARE(f.view.console.size(), limits::kRxLineCount + 5);
    }

    // ---- command exchange ----

    void handshake_identifies_and_reads_channel_one() {
        Fixture f;
        // The handshake starts like every request, with the 0.02 s wait and "$".
        f.link.send_handshake();
        QCOMPARE(f.wire, (QStringList{"w0.02", "$"}));
        f.clear();
        f.receive("OK\r\n");
        // "OK" brings a 0.1 s pause, the frame's 0.02 s wait, then "N" and CR, and the state moves
        // to kFollowUp.
        QCOMPARE(f.wire, (QStringList{"w0.1", "w0.02", "N", "\r"}));
        QCOMPARE(f.link.com_state, com_states::kFollowUp);
        f.clear();
        // The identification reply sets device_connected, two channels and the sixteen flag. The
        // channel change then reaches on_channel_change.
        f.receive("?BH\r\n");
        QCOMPARE(device_connected, 1);
        QCOMPARE(channel_count, 2);
        QCOMPARE(f.view.channels, 2);
        QVERIFY(f.view.sixteen);
        // d9Change started the read of channel 1 at once; the lamp is green all the same.
        QCOMPARE(f.wire, (QStringList{"w0.02", "$"}));
        QCOMPARE(f.link.cmd_letter, QByteArray("R"));
        QCOMPARE(f.link.cmd_address, QByteArray("A"));
        QCOMPARE(f.link.com_state, com_states::kDollar);
        QVERIFY(!f.view.lamp_busy);
        QVERIFY(f.view.panels_enabled);
        QCOMPARE(f.view.events.last(), QStringLiteral("panels on"));
    }

    void read_channel_decodes_the_configuration() {
        Fixture f;
        // The shown channel matches the one being read, so the decoded configuration reaches the
        // view.
        f.view.channel_shown = 2;
        f.link.read_channel(2);
        f.receive("OK\r");
        // The "OK" reply to "$" brings the follow-up frame: R, the channel letter B, CR.
        QCOMPARE(f.sent, QByteArray("$RB\r"));
        f.receive(sample_config_line() + "\r\n");
        QVERIFY(f.view.config.has_value());
        QCOMPARE(f.view.config->description, QStringLiteral("Serbatoio 1     "));
        // 65516 from the sample line comes out as -20.
        QCOMPARE(f.view.config->offset, qint64(-20));
        QCOMPARE(f.view.config->capacity, qint64(50000));
        QCOMPARE(f.link.com_state, com_states::kFinal);
        QVERIFY(!f.view.lamp_busy);
        // The finished read hides the progress window exactly once.
        QCOMPARE(f.progress.hides, 1);
    }

    void bad_configuration_changes_nothing() {
        Fixture f;
        f.link.read_channel(1);
        f.receive("OK\r");
        f.view.events.clear();
        QByteArray bad = sample_config_line();
        // The first of the eight numbers becomes "18x00", which the decoder rejects.
        bad.replace("$01800$", "$18x00$");
        // raised_text returns the text of the error raised inside the call. The error stops the
        // delivery at the bad line, so "NEXT" is never assembled and the read does not finish.
        QCOMPARE(raised_text([&] { f.receive(bad + "\rNEXT\r"); }),
                 QStringLiteral("'18x00' is not a valid floating point value"));
        QVERIFY(!f.view.config.has_value());
        QCOMPARE(f.link.com_state, com_states::kFollowUp);
        QVERIFY(f.view.lamp_busy);              // the lamp stays red
        QVERIFY(f.link.rx_fields[0].isEmpty()); // the rest of the delivery is not processed
        QCOMPARE(f.view.console.last(), bad);
    }

    // Only the first line after the follow-up decides. A line containing NORMALE, in any case,
    // moves the state to 4 (kNormale); anything else leaves it at 3 (kFinal), and a later line
    // changes nothing. The lamp turns green either way.
    void write_configuration_and_confirmation_data() {
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<int>("state");
        QTest::newRow("confirmed") << QByteArray("SCRITTURA NORMALE.\r") << 4;
        QTest::newRow("plain normale") << QByteArray("NORMALE\r") << 4;
        QTest::newRow("lower case") << QByteArray("ok normale!\r") << 4;
        QTest::newRow("not confirmed") << QByteArray("ERRORE\r") << 3;
        QTest::newRow("second line examines the first") << QByteArray("AB\rSCRITTURA NORMALE.\r") << 3;
        QTest::newRow("confirmation then anything") << QByteArray("NORMALE.\rAB\r") << 4;
    }
    void write_configuration_and_confirmation() {
        QFETCH(QByteArray, replies);
        QFETCH(int, state);
        Fixture f;
        f.link.send_config(2, QStringLiteral("B$payload$"));
        f.receive("OK\r");
        // The follow-up frame is W, then the payload exactly as given, then CR.
        QCOMPARE(f.sent, QByteArray("$WB$payload$\r"));
        QCOMPARE(f.link.com_state, com_states::kFinal);
        f.receive(replies);
        QCOMPARE(f.link.com_state, state);
        QVERIFY(!f.view.lamp_busy);
    }

    void table_write_sends_the_payload_and_keeps_progress_until_a_plain_reply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("progress_shown");
        // A confirmed download leaves the progress window as it is; any other reply hides it.
        QTest::newRow("confirmed") << QByteArray("TABELLA NORMALE.\r") << 4 << true;
        QTest::newRow("not confirmed") << QByteArray("ERRORE\r") << 3 << false;
    }
    void table_write_sends_the_payload_and_keeps_progress_until_a_plain_reply() {
        QFETCH(QByteArray, reply);
        QFETCH(int, state);
        QFETCH(bool, progress_shown);
        Fixture f;
        const QString payload = QStringLiteral("00000\t00000\r\n65000\t65000\r\n");
        f.link.send_table(1, payload);
        f.receive("OK\r");
        // A table frame ends its command with CR LF, and the rows follow in the same frame.
        QCOMPARE(f.sent, QByteArray("$CA\r\n") + payload.toLatin1());
        QCOMPARE(f.link.com_state, com_states::kFinal);
        QVERIFY(f.progress.shown);
        f.receive(reply);
        QCOMPARE(f.link.com_state, state);
        QCOMPARE(f.progress.shown, progress_shown);
    }

    void progress_bar_follows_only_the_table_frame() {
        Fixture f;
        // "CA" CR LF and five 13-character rows: 69 characters, pauses after the 20th, 40th and 60th.
        QString payload;
        for (int r = 0; r < 4; ++r)
            payload += QStringLiteral("00010\t00100\r\n");
        payload += QStringLiteral("65000\t65000\r\n");
        f.link.send_table(1, payload);
        QVERIFY(f.progress.shares.isEmpty()); // the "$" frame is not the table
        f.receive("OK\r");
        // A share is taken at the start, at each pause and at the end, as integer percent of 69
        // characters: 20·100/69 = 28, 40·100/69 = 57, 60·100/69 = 86, then 100.
        QCOMPARE(f.progress.shares, (QList<int>{0, 20 * 100 / 69, 40 * 100 / 69, 60 * 100 / 69, 100}));
        // Other follow-up frames leave the bar alone.
        f.progress.shares.clear();
        // The configuration read and the table read that follow produce no shares.
        f.link.read_channel(1);
        f.receive("OK\r");
        f.link.read_table(1);
        f.receive("OK\r");
        QVERIFY(f.progress.shares.isEmpty());
    }

    void table_read_stores_rows_and_counts_progress() {
        Fixture f;
        // The stale count of 7 shows that the count is replaced only when the end line arrives.
        tank_tables[1].row_count = 7;
        f.link.read_table(1);
        f.receive("OK\r");
        QCOMPARE(f.sent, QByteArray("$GA\r"));
        // The three whole lines, the empty one included, set the label to 1, 2 and 3. "100\t1250"
        // waits for its CR in the next delivery.
        f.receive("0\t0\r\n10\t52\r\n\r\n100\t1250");
        QCOMPARE(f.progress.labels, (QStringList{"1", "2", "3"}));
        QCOMPARE(tank_tables[1].row_count, 7);
        f.receive("\r\n6500\r\n");
        QCOMPARE(f.link.com_state,
                 com_states::kFollowUp); // a line shorter than five characters never ends the table
        // A line starting with 65000 ends the table even with text after it. It is shown on the
        // console but not stored, so the count is 5.
        f.receive("65000\t65000xyz\r\n");
        QCOMPARE(f.link.com_state, com_states::kFinal);
        QCOMPARE(tank_tables[1].row_count, 5);
        QCOMPARE(tank_tables[1].rows[1], (TStrapRow{0, 0}));
        QCOMPARE(tank_tables[1].rows[2], (TStrapRow{10, 52}));
        // The empty line and a line without a TAB are kept as rows of -1, -1. Row 6, past the new
        // count, also reads -1, -1.
        QCOMPARE(tank_tables[1].rows[3], (TStrapRow{-1, -1}));
        QCOMPARE(tank_tables[1].rows[4], (TStrapRow{100, 1250}));
        QCOMPARE(tank_tables[1].rows[5], (TStrapRow{-1, -1})); // "6500" alone: no TAB
        QCOMPARE(tank_tables[1].rows[6], (TStrapRow{-1, -1}));
        QVERIFY(!f.progress.shown);
        // The end of the table refreshes the grid once and hides the progress window.
        QCOMPARE(f.view.grid_refreshes, 1);
        QCOMPARE(f.view.console.last(), QByteArray("65000\t65000xyz"));
    }

    void table_read_of_no_rows() {
        Fixture f;
        f.link.read_table(1);
        // The end line right after "OK" gives an empty table: count 0 and row 1 at -1, -1.
        f.receive("OK\r65000\t65000\r");
        QCOMPARE(tank_tables[1].row_count, 0);
        QCOMPARE(tank_tables[1].rows[1], (TStrapRow{-1, -1}));
        QCOMPARE(f.link.com_state, com_states::kFinal);
    }

    void table_read_with_a_huge_number_keeps_the_old_table() {
        Fixture f;
        tank_tables[1].rows[1] = {5, 6};
        tank_tables[1].row_count = 1;
        f.link.read_table(1);
        // "99999999999" is stored as text; it is converted only when the end line arrives.
        f.receive("OK\r1\t2\r99999999999\t3\r");
        QCOMPARE(raised_text([&] { f.receive("65000\r"); }),
                 QStringLiteral("'99999999999' is not a valid integer value"));
        // The conversion error leaves the old table as it was: count 1, row 1 still {5, 6}, and
        // row 2, never written, still 0. The state stays kFollowUp.
        QCOMPARE(tank_tables[1].row_count, 1);
        QCOMPARE(tank_tables[1].rows[1], (TStrapRow{5, 6}));
        QCOMPARE(tank_tables[1].rows[2].level, 0.0);
        QCOMPARE(f.link.com_state, com_states::kFollowUp);
        // The request is over: nothing more will come for the progress window to show.
        QVERIFY(!f.progress.shown);
        QVERIFY(!f.link.outstanding());
    }

    void table_read_of_more_lines_than_the_table_holds() {
        ScriptedDialogs answers;
        Fixture f;
        f.link.read_table(1);
        f.receive("OK\r");
        QByteArray lines;
        for (int i = 1; i <= 2010; ++i)
            lines += QByteArray::number(i) + "\t" + QByteArray::number(i * 2) + "\r\n";
        // 2010 rows are more than kTableRows (2000, as the message says). The first 2000 are kept,
        // the label still counts all 2010, and one message tells of the 10 dropped.
        f.receive(lines + "65000\r\n");
        QCOMPARE(tank_tables[1].row_count, limits::kTableRows);
        QCOMPARE(tank_tables[1].rows[2000], (TStrapRow{2000, 4000}));
        QCOMPARE(f.progress.labels.last(), QStringLiteral("2010"));
        QCOMPARE(f.link.com_state, com_states::kFinal);
        // The message comes through the event loop, so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(answers.messages.size(), 1, 5000);
        // In the window's language (Italian here).
        QCOMPARE(answers.messages.front(),
                 QStringLiteral(
                     "La centralina ha inviato 2010 righe di tabella, più delle 2000 che una tabella "
                     "contiene. Sono state tenute le prime 2000 righe; le altre 10 sono state scartate."));
        // Everything the reply queued has run by now; a second message would be among it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(answers.messages.size(), 1); // told once
    }

    void sms_read_fills_the_fields() {
        Fixture f;
        f.link.read_sms();
        f.receive("OK\r");
        QCOMPARE(f.sent, QByteArray("$S\r"));
        // Fields are split at ';' and trimmed. An empty third field stays empty, and anything
        // after the fourth is ignored.
        f.receive(" 3331234567 ;3337654321;;Stazione Nord;extra;\r");
        QCOMPARE(f.view.sms[0], QStringLiteral("3331234567"));
        QCOMPARE(f.view.sms[1], QStringLiteral("3337654321"));
        QCOMPARE(f.view.sms[2], QString());
        QCOMPARE(f.view.sms[3], QStringLiteral("Stazione Nord"));
        QCOMPARE(f.link.com_state, com_states::kFinal);
    }

    void sms_write_takes_the_fields_at_send_time() {
        Fixture f;
        f.view.sms = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
        // write_sms sends only "$" now. The fields are read when "OK" arrives, so changing them in
        // between changes what is sent.
        f.link.write_sms();
        // Cut to 20 characters first, then trimmed: the two leading blanks count.
        f.view.sms = {QStringLiteral("  0123456789012345678901234 "), QString(), QStringLiteral("x"),
                      QStringLiteral("Nord")};
        f.receive("OK\r");
        // The first field is cut to its first 20 characters, two blanks and 012345678901234567,
        // and trimmed to those 18 digits. The empty second field gives ";;".
        QCOMPARE(f.sent, QByteArray("$T012345678901234567;;x;Nord;\r"));
        f.receive("anything\r");
        QCOMPARE(f.link.com_state, com_states::kFinal);
    }

    void two_lines_in_state_one_run_the_exchange_twice() {
        Fixture f;
        f.link.read_channel(1);
        // One delivery carries both lines. The first answers "$", and the second is decoded in the
        // same call.
        f.receive("OK\r" + sample_config_line() + "\r");
        QCOMPARE(f.sent, QByteArray("$RA\r"));
        QVERIFY(f.view.config.has_value());
        QCOMPARE(f.link.com_state, com_states::kFinal);
    }

    void empty_line_answers_the_first_frame() {
        Fixture f;
        f.link.read_sms();
        // An empty line also counts as the answer to "$", so the follow-up S CR goes out.
        f.receive("\r");
        QCOMPARE(f.link.com_state, com_states::kFollowUp);
        QCOMPARE(f.sent, QByteArray("$S\r"));
    }

    void reply_in_state_four_only_turns_the_lamp_green() {
        Fixture f;
        f.link.send_config(1, QStringLiteral("p"));
        f.receive("OK\rNORMALE.\r");
        QCOMPARE(f.link.com_state, com_states::kNormale);
        f.clear();
        // The lamp is set busy by hand. Another line in kNormale only turns it green: nothing is
        // sent and no progress is hidden.
        f.view.lamp_busy = true;
        f.receive("more\r");
        QCOMPARE(f.link.com_state, com_states::kNormale);
        QVERIFY(!f.view.lamp_busy);
        QVERIFY(f.sent.isEmpty());
        QCOMPARE(f.progress.hides, 0);
    }

    void request_asked_during_a_table_read_waits_for_its_end() {
        Fixture f;
        f.link.read_table(1);
        f.receive("OK\r");
        // A read asked while the table is being read waits for the end line. "1\t2" is still taken
        // as a table row.
        f.link.read_channel(2);
        f.receive("1\t2\r");
        QCOMPARE(f.progress.labels, QStringList{"1"}); // still a line of the table
        QCOMPARE(f.sent, QByteArray("$GA\r"));
        f.receive("65000\r");
        QCOMPARE(tank_tables[1].row_count, 1);
        // Once the table ends, the waiting read starts with its own "$".
        QCOMPARE(f.sent, QByteArray("$GA\r$"));
        QCOMPARE(f.link.cmd_letter, QByteArray("R"));
        QCOMPARE(f.link.cmd_address, QByteArray("B"));
    }

    void lost_port_ends_the_request_and_drops_the_waiting_ones() {
        Fixture f;
        QList<RequestResult> results;
        QObject::connect(&f.link, &Tcf::finished, [&](const RequestResult& r) { results << r; });
        // One request is outstanding, with "$" already sent for channel 1, and the SMS read waits
        // behind it.
        f.link.read_channel(1);
        f.link.read_sms();
        device_connected = 1;
        // Losing the port clears device_connected and tells the view. The outstanding request ends
        // as DeviceLost with the port's text, the waiting one as Dropped, and no frame follows.
        Q_EMIT f.link.port1->PortLost(QStringLiteral("gone"));
        QCOMPARE(device_connected, 0);
        QCOMPARE(f.view.lost, QStringList{"gone"});
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].outcome, RequestOutcome::DeviceLost);
        QCOMPARE(results[0].detail, QStringLiteral("gone"));
        QCOMPARE(results[1].request.kind, DeviceRequest::ReadSms);
        QCOMPARE(results[1].outcome, RequestOutcome::Dropped);
        QVERIFY(!f.link.outstanding());
        QCOMPARE(f.link.waiting(), 0);
        QCOMPARE(f.sent, QByteArray("$"));
    }

    // ---- one request at a time ----

    // A write's confirmation is its own reply, never the answer to a request asked for meanwhile.
    void request_asked_during_a_write_waits_for_its_confirmation() {
        Fixture f;
        f.view.sms = {QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("333"),
                      QStringLiteral("Nord")};
        QList<RequestResult> results;
        QObject::connect(&f.link, &Tcf::finished, [&](const RequestResult& r) { results << r; });
        f.link.send_config(1, QStringLiteral("A$payload$"));
        f.receive("OK\r");
        f.view.sms.fill(QString()); // the read empties the fields, then asks
        f.link.read_sms();
        // The SMS read waits behind the write, so the line that follows answers the write.
        QCOMPARE(f.link.waiting(), 1);
        QCOMPARE(f.sent, QByteArray("$WA$payload$\r"));
        f.receive("SCRITTURA NORMALE.\r");
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].request.kind, DeviceRequest::WriteConfig);
        QCOMPARE(results[0].outcome, RequestOutcome::Confirmed);
        // The SMS read sends its "$" only after the write has its result.
        QCOMPARE(f.sent, QByteArray("$WA$payload$\r$"));
        QCOMPARE(f.view.sms, (std::array<QString, 4>{})); // the confirmation is no SMS record
        // The SMS read now runs its own exchange, and its reply fills the fields and its result.
        f.receive("OK\r");
        QCOMPARE(f.sent, QByteArray("$WA$payload$\r$S\r"));
        f.receive("111;222;333;Nord;\r");
        QCOMPARE(f.view.sms[3], QStringLiteral("Nord"));
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[1].outcome, RequestOutcome::Done);
        QCOMPARE(results[1].sms->at(0), QStringLiteral("111"));
    }

    void waiting_requests_start_in_the_order_asked_data() {
        QTest::addColumn<QStringList>("asked"); // after a configuration read of channel 1
        QTest::addColumn<QByteArray>("frames"); // every frame sent, once each request has had its replies
        QTest::newRow("in order") << QStringList{"S", "G2"} << QByteArray("$RA\r$S\r$GB\r");
        // A newer configuration read replaces a waiting one, whatever its channel.
        QTest::newRow("newer read replaces") << QStringList{"R2", "S", "R3"} << QByteArray("$RA\r$S\r$RC\r");
    }
    void waiting_requests_start_in_the_order_asked() {
        QFETCH(QStringList, asked);
        QFETCH(QByteArray, frames);
        Fixture f;
        f.link.read_channel(1);
        for (const QString& request : asked) {
            const int n = request.mid(1).toInt();
            if (request[0] == u'R')
                f.link.read_channel(n);
            else if (request[0] == u'G')
                f.link.read_table(n);
            else
                f.link.read_sms();
        }
        // Each request gets "OK" to its "$" and a reply its decoder takes.
        for (int turn = 0; turn < 4 && f.link.outstanding(); ++turn) {
            // Three requests run in each row, so four turns leave one to spare. The loop stops as
            // soon as nothing is outstanding.
            f.receive("OK\r");
            if (f.link.cmd_letter == "R")
                f.receive(sample_config_line() + "\r");
            else if (f.link.cmd_letter == "G")
                f.receive("65000\r");
            else
                f.receive("1;2;3;4;\r");
        }
        // In the second row R2 is dropped and R3 runs after S, in the place where R3 was asked.
        QCOMPARE(f.sent, frames);
        QVERIFY(!f.link.outstanding());
        QCOMPARE(f.link.waiting(), 0);
    }

    void silent_controller_ends_a_request_only_when_another_waits() {
        Fixture f;
        // The reply timeout becomes 0.05 s, far below the 300 ms waited next.
        f.link.set_reply_timeout(0.05);
        QList<RequestResult> results;
        QObject::connect(&f.link, &Tcf::finished, [&](const RequestResult& r) { results << r; });
        f.link.read_channel(1);
        const std::optional<quint64> first = f.link.outstanding();
        // Alone, it waits without limit: well past its timeout a late reply is still its reply.
        QTest::qWait(300);
        QVERIFY(results.isEmpty());
        QCOMPARE(f.link.outstanding(), first);
        // The late line is taken as the answer to "$", so the follow-up RA CR goes out.
        f.receive("late\r");
        QCOMPARE(f.sent, QByteArray("$RA\r"));
        // With a request waiting, the silence ends it.
        f.link.read_sms();
        // With a request waiting, the expired timeout ends the first request as NoAnswer and
        // starts the SMS read with "$".
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results[0].id, *first);
        QCOMPARE(results[0].outcome, RequestOutcome::NoAnswer);
        QCOMPARE(f.sent, QByteArray("$RA\r$"));
        QCOMPARE(f.link.cmd_letter, QByteArray("S"));
        QVERIFY(f.view.lamp_busy); // no box for no answer; the lamp tells
    }

    void table_read_that_keeps_sending_is_not_silent() {
        Fixture f;
        qint64 now = 0;
        // The injected clock moves only when the test changes now.
        f.link.set_clock([&now] { return now; });
        // The timeout is 1 s. Lines come 900 ms apart, 4500 ms in all, and the request still
        // lives, because the silence is counted from the latest line.
        f.link.set_reply_timeout(1);
        QList<RequestResult> results;
        QObject::connect(&f.link, &Tcf::finished, [&](const RequestResult& r) { results << r; });
        f.link.read_table(1);
        f.receive("OK\r");
        f.link.read_sms();
        for (int row = 0; row < 5; ++row) {
            now += 900; // each line within the timeout of the one before
            f.link.port1TriggerAvail(0);
            f.receive("1\t2\r");
            QTest::qWait(20); // the timer finds the line's time, not the request's
        }
        QVERIFY(results.isEmpty());
        // 1000 ms pass after the last line with no new one, so the request ends as NoAnswer.
        now += 1000;
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results[0].outcome, RequestOutcome::NoAnswer);
    }

    void line_of_no_request_is_shown_and_logged_but_not_decoded() {
        Fixture f;
        f.link.read_channel(1);
        f.receive("OK\r" + sample_config_line() + "\r");
        // The configuration line reaches the console once.
        QCOMPARE(f.view.events.count(QStringLiteral("console ") + QString::fromLatin1(sample_config_line())),
                 1);
        f.view.config.reset();
        f.view.lamp_busy = true;
        f.view.panels_enabled = false;
        // A further configuration line after the read has ended is shown, turns the lamp green and
        // enables the panels. It is not decoded and brings no frame.
        f.receive(sample_config_line() + "\r");
        QVERIFY(!f.view.config.has_value());
        QVERIFY(!f.view.lamp_busy);
        QVERIFY(f.view.panels_enabled);
        QCOMPARE(f.view.console.last(), sample_config_line());
        QCOMPARE(f.sent, QByteArray("$RA\r"));
    }

    void decoded_data_reaches_the_window_only_for_the_shown_channel_data() {
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("still shown") << 2 << true;
        QTest::newRow("another channel chosen") << 1 << false;
    }
    void decoded_data_reaches_the_window_only_for_the_shown_channel() {
        QFETCH(int, shown);
        QFETCH(bool, reaches);
        Fixture f;
        std::optional<RequestResult> config;
        std::optional<RequestResult> table;
        // Results are sorted by kind: the configuration read goes in one slot, the table read in
        // the other.
        QObject::connect(&f.link, &Tcf::finished, [&](const RequestResult& r) {
            (r.request.kind == DeviceRequest::ReadConfig ? config : table) = r;
        });
        // Shown channel 1 while channel 2 is read keeps the decoded data from the view and from
        // tank_tables[1]. The result's shown flag reports which case happened.
        f.view.channel_shown = shown;
        f.link.read_channel(2);
        f.receive("OK\r" + sample_config_line() + "\r");
        QCOMPARE(f.view.config.has_value(), reaches);
        QCOMPARE(config->shown, reaches);
        QVERIFY(config->config.has_value()); // the result carries it all the same
        tank_tables[1].row_count = 0;
        f.link.read_table(2);
        f.receive("OK\r10\t20\r65000\r");
        QCOMPARE(tank_tables[1].row_count, reaches ? 1 : 0);
        QCOMPARE(table->shown, reaches);
        // The result carries the single row either way.
        QCOMPARE(table->rows.size(), size_t(1));
    }

    void typed_character_waits_for_the_request_in_progress() {
        Fixture f;
        f.link.read_sms();
        // The typed character waits behind the outstanding SMS read and goes out right after that
        // read's reply.
        f.link.type_character("x");
        QCOMPARE(f.sent, QByteArray("$"));
        f.receive("OK\r");
        QCOMPARE(f.sent, QByteArray("$S\r"));
        f.receive("1;2;3;4;\r");
        QCOMPARE(f.sent, QByteArray("$S\rx"));
        f.link.type_character("y"); // nothing outstanding: at once
        QCOMPARE(f.sent, QByteArray("$S\rxy"));
        QVERIFY(!f.link.outstanding());
    }

    void write_results_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<RequestOutcome>("outcome");
        // A reply containing NORMALE confirms each kind of write. Any other text, even "OK", gives
        // NotConfirmed.
        QTest::newRow("configuration confirmed")
            << QByteArray("W") << QByteArray("SCRITTURA NORMALE.") << RequestOutcome::Confirmed;
        QTest::newRow("configuration not confirmed")
            << QByteArray("W") << QByteArray("ERRORE") << RequestOutcome::NotConfirmed;
        QTest::newRow("table confirmed")
            << QByteArray("C") << QByteArray("TABELLA NORMALE.") << RequestOutcome::Confirmed;
        QTest::newRow("sms confirmed")
            << QByteArray("T") << QByteArray("NORMALE") << RequestOutcome::Confirmed;
        QTest::newRow("sms answered otherwise")
            << QByteArray("T") << QByteArray("OK") << RequestOutcome::NotConfirmed;
    }
    void write_results() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(RequestOutcome, outcome);
        Fixture f;
        std::optional<RequestResult> result;
        QObject::connect(&f.link, &Tcf::finished, [&](const RequestResult& r) { result = r; });
        if (request == "W")
            f.link.send_config(1, QStringLiteral("p"));
        else if (request == "C")
            f.link.send_table(1, QStringLiteral("65000\t65000\r\n"));
        else
            f.link.submit(RequestSpec{DeviceRequest::WriteSms,
                                      0,
                                      RequestOrigin::Caller,
                                      {},
                                      SmsRecord{QStringLiteral("1"), {}, {}, QStringLiteral("x")}});
        f.receive("OK\r");
        // "OK" alone gives no result: a write ends only with the line that follows its frame.
        QVERIFY(!result);
        f.receive(reply + "\r");
        QVERIFY(result.has_value());
        QCOMPARE(result->outcome, outcome);
        if (request == "T")
            QCOMPARE(f.sent, QByteArray("$T1;;;x;\r")); // a caller's record, not the window's fields
    }

    void frame_the_port_refuses_ends_the_request() {
        Fixture f;
        std::optional<RequestResult> result;
        QObject::connect(&f.link, &Tcf::finished, [&](const RequestResult& r) { result = r; });
        // Every character write raises, so the first "$" already fails.
        f.link.set_char_writer([](const QByteArray&) { raise_error(QStringLiteral("write refused")); });
        // A Caller's request gets a Failed result carrying the error text and is not left
        // outstanding.
        f.link.submit(RequestSpec{DeviceRequest::ReadSms, 0, RequestOrigin::Caller, {}, {}});
        QVERIFY(result.has_value());
        QCOMPARE(result->outcome, RequestOutcome::Failed);
        QCOMPARE(result->detail, QStringLiteral("write refused"));
        QVERIFY(!f.link.outstanding());
        // The window's own request raises the port's error for its box, and ends too.
        QCOMPARE(raised_text([&] { f.link.read_sms(); }), QStringLiteral("write refused"));
        QVERIFY(!f.link.outstanding());
    }

    void closing_the_port_drops_every_request() {
        Fixture f;
        QList<RequestResult> results;
        QObject::connect(&f.link, &Tcf::finished, [&](const RequestResult& r) { results << r; });
        f.link.read_channel(1);
        f.link.read_table(1);
        // One read is outstanding, the table read waits, and a typed character waits behind them.
        f.link.type_character("z");
        f.link.close();
        // Only the two requests give results. The typed character is dropped with no result, and
        // the "OK" after close brings no frame.
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].outcome, RequestOutcome::Dropped);
        QCOMPARE(results[1].outcome, RequestOutcome::Dropped);
        f.receive("OK\r");
        QCOMPARE(f.sent, QByteArray("$")); // neither the follow-up nor the typed character
    }

    // ---- faults of the program itself reach the error box and the program goes on ----

    void index_outside_its_array_reaches_the_error_box_data() {
        QTest::addColumn<int>("station");
        QTest::addColumn<QString>("error");
        // stations is indexed 1..100, so 0 and 101 both fall outside.
        QTest::newRow("below") << 0
                               << "Internal error: index 0 is outside stations[1..100]. The action was "
                                  "stopped there.";
        QTest::newRow("above") << 101
                               << "Internal error: index 101 is outside stations[1..100]. The action "
                                  "was stopped there.";
    }
    void index_outside_its_array_reaches_the_error_box() {
        QFETCH(int, station);
        QFETCH(QString, error);
        Fixture f;
        ScriptedDialogs answers;
        cur_station = station;
        // run_handler runs the delivery the way an event handler does and turns the raised index
        // error into one error box.
        run_handler([&f] { f.receive("NA\r"); });
        QCOMPARE(answers.errors, QStringList{error});
        // The next event finds the program as it was.
        cur_station = 1;
        f.link.read_channel(1);
        QCOMPARE(f.sent, QByteArray("$"));
    }

    void link_without_a_window_runs_requests_for_a_caller() {
        // There is no Fixture here, so the globals are reset by hand. No view or progress is
        // attached.
        reset_shared_state();
        ScriptedDialogs answers;
        Tcf link;
        QByteArray sent;
        link.set_char_writer([&sent](const QByteArray& one) { sent += one; });
        link.set_waiter([](double) {});
        std::optional<RequestResult> result;
        QObject::connect(&link, &Tcf::finished, [&](const RequestResult& r) { result = r; });
        // One delivery carries "OK", two rows and the end line. The rows come back in the result.
        link.submit(RequestSpec{DeviceRequest::ReadTable, 1, RequestOrigin::Caller, {}, {}});
        link.port1_oldReceiveCallBack("OK\r0\t0\r10\t20\r65000\r");
        QVERIFY(answers.errors.isEmpty());
        QCOMPARE(sent, QByteArray("$GA\r"));
        QVERIFY(result.has_value());
        QCOMPARE(result->outcome, RequestOutcome::Done);
        QCOMPARE(result->rows, (std::vector<TStrapRow>{{0, 0}, {10, 20}}));
        QCOMPARE(tank_tables[1].row_count, 0); // a caller's table is its own
    }
};

QTEST_MAIN(TestComForm)
#include "test_com_form.moc"
