/*
 * Checks the text form of port traffic. traffic_text passes printable bytes through unchanged,
 * spells CR, LF and TAB as tags, and writes every other byte as two hex digits in angle brackets.
 * traffic_log_line puts a time with milliseconds and D for sent or R for received in front of that
 * text.
 */
#include "link/traffic_log.h"

#include <QTest>

class TestTrafficLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bytes_as_text_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("printable") << QByteArray("R$A$Serbatoio 1 ~") << QByteArray("R$A$Serbatoio 1 ~");
        QTest::newRow("frame end") << QByteArray("N\r") << QByteArray("N<CR>");
        QTest::newRow("table row") << QByteArray("00100\t01234\r\n") << QByteArray("00100<TAB>01234<CR><LF>");
        // Control bytes other than CR, LF and TAB, including 0x7F, become upper-case two-digit hex
        // tags.
        QTest::newRow("other controls") << QByteArray("\x01\x1b\x7f", 3) << QByteArray("<01><1B><7F>");
        QTest::newRow("nul") << QByteArray("a\0b", 3) << QByteArray("a<00>b");
        // A literal '<' is tagged as <3C>, so data that spells "<CR>" cannot be mistaken for an
        // escaped carriage return. '>' and the blank pass through as shown in the next row.
        QTest::newRow("the bracket itself") << QByteArray("<CR>") << QByteArray("<3C>CR>");
        QTest::newRow("closing bracket and blank") << QByteArray("> ") << QByteArray("> ");
        // Bytes from 0x80 up are tagged too, so no text encoding is assumed.
        QTest::newRow("high bytes") << QByteArray("\x80\xe8\xff") << QByteArray("<80><E8><FF>");
    }
    void bytes_as_text() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, text);
        QCOMPARE(traffic_text(bytes), text);
    }

    void whole_lines_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("frame") << QTime(10, 42, 7, 315) << true << QByteArray("GA\r")
                               << QByteArray("10:42:07.315 D - GA<CR>");
        QTest::newRow("reply") << QTime(10, 42, 7, 402) << false << QByteArray("00100\t01234")
                               << QByteArray("10:42:07.402 R - 00100<TAB>01234");
        // An empty payload still gives the full prefix, ending in a blank.
        QTest::newRow("midnight, empty line")
            << QTime(0, 0, 0, 0) << false << QByteArray() << QByteArray("00:00:00.000 R - ");
        // Milliseconds are padded to three digits: 9 ms prints as 009.
        QTest::newRow("last millisecond digits")
            << QTime(23, 59, 59, 9) << true << QByteArray("$") << QByteArray("23:59:59.009 D - $");
    }
    void whole_lines() {
        QFETCH(QTime, time);
        QFETCH(bool, sent);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, line);
        QCOMPARE(traffic_log_line(time, sent ? TrafficDirection::Sent : TrafficDirection::Received, bytes),
                 line);
    }
};

QTEST_GUILESS_MAIN(TestTrafficLog)
#include "test_traffic_log.moc"
