/*
 * Tests the shared types and global state: the bounded line RxLine, the one-based tank tables and
 * stations, reset_shared_state, clear_table_rows, conversion between QString and single-byte text,
 * and the traffic log. Several cases write the globals stations, tank_tables and device_connected,
 * so each either calls reset_shared_state first or checks what it clears. The log case resets
 * again at its end so no log file stays set.
 */
#include "core/tipi.h"

#include <QTemporaryDir>
#include <QTest>

class TestTipi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // assign keeps at most the first 230 bytes: 231 bytes lose the last one, and 5000 lose all
    // past the 230th.
    void short_text_keeps_first_characters_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("stored");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("229") << 229 << 229;
        QTest::newRow("230 whole") << 230 << 230;
        QTest::newRow("231 cut") << 231 << 230;
        QTest::newRow("5000 cut") << 5000 << 230;
    }
    void short_text_keeps_first_characters() {
        QFETCH(int, length);
        QFETCH(int, stored);
        QByteArray text;
        // Letters a to z repeating, so bytes kept from the wrong end would compare different.
        for (int i = 0; i < length; ++i)
            text.append(char('a' + i % 26));
        RxLine line{};
        line.assign(text);
        QCOMPARE(line.bytes(), text.left(stored));
    }

    // Row 1 is the container's first element and row kTableRows its last, so rows run from 1 to
    // kTableRows.
    void one_based_numbering() {
        reset_shared_state();
        tank_tables[1].rows[1] = {5, 6};
        tank_tables[1].rows[limits::kTableRows] = {7, 8};
        QCOMPARE(tank_tables[1].rows.begin()->level, 5.0);
        QCOMPARE((tank_tables[1].rows.end() - 1)->volume, 8.0);
        QCOMPARE(stations.size(), limits::kStationCount);
    }

    // One field of each kind is set away from zero, and reset_shared_state must zero them all, row
    // values and stored line length included.
    void reset_zeroes_the_state() {
        stations[1].rx_state = rx_states::kComplete;
        stations[1].rx_line_count = 3;
        stations[1].rx_lines[1].assign("x");
        device_connected = 1;
        tank_tables[1].row_count = 9;
        tank_tables[1].rows[2] = {1, 1};
        reset_shared_state();
        QCOMPARE(stations[1].rx_state, rx_states::kNothing);
        QCOMPARE(stations[1].rx_line_count, 0);
        QCOMPARE(stations[1].rx_lines[1].length, 0);
        QCOMPARE(device_connected, 0);
        QCOMPARE(tank_tables[1].row_count, 0);
        QCOMPARE(tank_tables[1].rows[2], (TStrapRow{0, 0}));
    }

    // Both level and volume at -1 mark an empty row, unlike the {0, 0} a reset leaves.
    void clear_table_rows_marks_every_row_empty() {
        reset_shared_state();
        clear_table_rows(tank_tables[1]);
        for (const TStrapRow& row : tank_tables[1].rows)
            QCOMPARE(row, (TStrapRow{-1, -1}));
    }

    void byte_text_of_wide_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "Serbatoio 1" << QByteArray("Serbatoio 1");
        QTest::newRow("latin-1") << QStringLiteral("Unità") << QByteArray("Unit\xe0");
        QTest::newRow("upper latin-1 as it is")
            << QStringLiteral("\u00a0\u00b0\u00ff") << QByteArray("\xa0\xb0\xff");
        QTest::newRow("euro") << QStringLiteral("€5")
                              << QByteArray("\x80"
                                            "5");
        QTest::newRow("quotes and dashes") << QStringLiteral("’–—“”") << QByteArray("\x92\x96\x97\x93\x94");
        QTest::newRow("last of the block") << QStringLiteral("žŸ") << QByteArray("\x9e\x9f");
        // U+0081 and U+009D pass through as their own bytes, while U+0080 and U+0092 become '?'
        // because bytes 0x80 and 0x92 already stand for € and ’.
        QTest::newRow("unassigned byte's control")
            << QStringLiteral("\u0081\u009d") << QByteArray("\x81\x9d");
        QTest::newRow("control without a byte") << QStringLiteral("\u0080\u0092") << QByteArray("??");
        QTest::newRow("no byte") << QStringLiteral("☃Ł") << QByteArray("??");
        QTest::newRow("one per unit") << QStringLiteral("a\U0001F600b") << QByteArray("a??b");
    }
    void byte_text_of_wide_text() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(to_byte_text(text), bytes);
    }

    // All 256 bytes must decode to 256 characters that encode back to the same bytes, and
    // RxLine::text must decode the same way.
    void wide_text_of_byte_text() {
        QCOMPARE(from_byte_text("Unit\xe0 \x80 \x85\x9f"), QStringLiteral("Unità € …Ÿ"));
        QByteArray every_byte;
        for (int b = 0; b < 256; ++b)
            every_byte.append(char(b));
        const QString text = from_byte_text(every_byte);
        QCOMPARE(text.size(), 256);
        QCOMPARE(to_byte_text(text), every_byte);
        RxLine line{};
        line.assign("\x80 5");
        QCOMPARE(line.text(), QStringLiteral("€ 5"));
    }

    // Lines reach the file only after set_log_file; the read-back turns CRLF into LF so either
    // line ending passes.
    void log_writes_only_when_on() {
        reset_shared_state();
        write_log_line("D - $"); // off: nothing happens, nothing raises
        QTemporaryDir dir;
        const QString path = dir.filePath("traffic.log");
        set_log_file(path);
        write_log_line("D - $");
        write_log_line("R - OK");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().replace("\r\n", "\n"), QByteArray("D - $\nR - OK\n"));
        // Resetting again leaves logging off, so later cases do not write into this temporary
        // folder, which is removed at the end of the case.
        reset_shared_state();
    }
};

QTEST_GUILESS_MAIN(TestTipi)
#include "test_tipi.moc"
