/*
 * Tests the message lookup, line-feed stripping and timed wait helpers against the shared
 * catalogue msg_table, msg_count and msg_language. translate_msg is expected to return the key
 * between two '#' signs when nothing matches, the key for language 0 and field 1 for language 1.
 * wait_seconds is checked for its length, for sleeping rather than spinning, and for delivering no
 * queued calls or timers while it waits.
 */
#include "core/init_proc.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <ctime>

namespace {

// Processor time used by this thread alone, read from the POSIX per-thread clock, in seconds; the
// difference of two readings shows whether a wait burned processor time.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

class TestInitProc : public QObject {
    Q_OBJECT

private:
    // Field 0 holds the key and field 1 the first language's text; every field from 2 up to
    // kMsgLanguages is emptied so nothing written by another case is left.
    static void load_entry(int index, const QByteArray& key, const QByteArray& lang1) {
        msg_table[index].fields[0].assign(key);
        msg_table[index].fields[1].assign(lang1);
        for (int f = 2; f <= limits::kMsgLanguages; ++f)
            msg_table[index].fields[f].assign(QByteArray());
    }

private Q_SLOTS:
    // Runs before every test function, so each starts with no catalogue rows counted and language
    // 0.
    void init() {
        msg_count = 0;
        msg_language = 0;
    }

    void translate_with_empty_catalogue_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("water alarm key") << "Allarme Acqua" << 0 << "#Allarme Acqua#";
        // An unmatched message, even an empty one, comes back between two '#' signs.
        QTest::newRow("empty message") << "" << 0 << "##";
        QTest::newRow("language 1") << "Confermi importazione da file csv?" << 1
                                    << "#Confermi importazione da file csv?#";
        QTest::newRow("accented text kept") << "Unità" << 1 << "#Unità#";
    }
    void translate_with_empty_catalogue() {
        QFETCH(QString, message);
        QFETCH(int, language);
        QFETCH(QString, expected);
        QCOMPARE(translate_msg(message, language), expected);
    }

    void translate_with_loaded_entry_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        // Matching folds ASCII case only: "ABC" and "aBc" find row 1, "ÀBC" finds nothing, "àbc"
        // finds row 3.
        QTest::newRow("upper case matches, language 1") << "ABC" << 1 << "first";
        QTest::newRow("mixed case matches, language 0 gives the key") << "aBc" << 0 << "abc";
        QTest::newRow("exact case") << "abc" << 1 << "first";
        QTest::newRow("longer text does not match") << "abcd" << 1 << "#abcd#";
        QTest::newRow("accented letter case is not folded")
            << QStringLiteral("ÀBC") << 1 << QStringLiteral("#ÀBC#");
        QTest::newRow("accented letter matches itself") << QStringLiteral("àbc") << 1 << "accented";
    }
    void translate_with_loaded_entry() {
        QFETCH(QString, message);
        QFETCH(int, language);
        QFETCH(QString, expected);
        load_entry(1, "abc", "first");
        load_entry(2, "abc", "second"); // the first match wins
        // The accented key is stored as single bytes through toLatin1.
        load_entry(3, QStringLiteral("àbc").toLatin1(), "accented");
        // The three rows just loaded are 1 to 3, and a count of 3 covers all of them.
        msg_count = 3;
        QCOMPARE(translate_msg(message, language), expected);
    }

    void strip_lf_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // Only '\n' is removed and '\r' stays, so "\r\nA\n" becomes "\rA".
        QTest::newRow("cr lf A lf") << QByteArray("\r\nA\n") << QByteArray("\rA");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("only line feeds") << QByteArray("\n\n\n") << QByteArray();
        QTest::newRow("no line feed") << QByteArray("65000\t65000\r") << QByteArray("65000\t65000\r");
        // Built with explicit lengths so the NUL byte is part of the data; stripping works on
        // every byte, not up to the first NUL.
        QTest::newRow("nul kept") << QByteArray("a\0\nb", 4) << QByteArray("a\0b", 3);
    }
    void strip_lf() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(::strip_lf(input), expected);
        // The QString overload must give the same result on the same text read as Latin-1.
        QCOMPARE(::strip_lf(QString::fromLatin1(input)), QString::fromLatin1(expected));
    }

    void wait_seconds_returns_after_more_than_the_time_data() {
        QTest::addColumn<double>("seconds");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("20 ms") << 0.02;
        QTest::newRow("100 ms") << 0.1;
        // A negative time must still return; elapsed > seconds then holds at once.
        QTest::newRow("negative") << -1.0;
    }
    void wait_seconds_returns_after_more_than_the_time() {
        QFETCH(double, seconds);
        const auto start = std::chrono::steady_clock::now();
        wait_seconds(seconds);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Strictly greater, so even a zero wait must take some time; the elapsed seconds are
        // printed on failure.
        QVERIFY2(elapsed.count() > seconds, qPrintable(QString::number(elapsed.count())));
    }

    void wait_seconds_sleeps_rather_than_spins() {
        // A long table write waits thousands of times; a wait that spins holds a processor throughout.
        // Sleeping costs the thread a few system calls, far below a twentieth of the wall time even under the
        // sanitizers; a spinning wait costs most of it unless the machine starves it.
        const double cpu_before = thread_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        wait_seconds(0.3);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        const double cpu = thread_cpu_seconds() - cpu_before;
        // For the 0.3 s wait, the thread may use under 15 ms of processor time.
        QVERIFY2(cpu < wall.count() / 20,
                 qPrintable(QStringLiteral("processor %1 s over %2 s").arg(cpu).arg(wall.count())));
    }

    // A zero-time timer and a queued lambda are both pending before the wait; neither may run
    // inside wait_seconds, and either may run once QTRY_VERIFY_WITH_TIMEOUT turns the event loop,
    // for up to 5000 ms.
    void wait_seconds_takes_no_events() {
        bool fired = false;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [&fired] { fired = true; });
        timer.start(0);
        QMetaObject::invokeMethod(
            this, [&fired] { fired = true; }, Qt::QueuedConnection);
        wait_seconds(0.1);
        QVERIFY(!fired);
        QTRY_VERIFY_WITH_TIMEOUT(fired, 5000);
    }
};

QTEST_MAIN(TestInitProc)
#include "test_init_proc.moc"
