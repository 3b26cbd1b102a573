#include "core/constants.h"
#include "core/event_hold.h"
#include "core/init_proc.h"
#include "core/pause_clock.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace std::chrono_literals;

// The pauses the program measures itself. Windows' default timer resolution stretches every short sleep to
// 15.6 ms, and Wine sleeps precisely whatever the program does, so a run under Wine cannot show the fault
// from outside: the program's own measurements and the sleep it is built on are what these cases check.
// A systematic stretch fails every round; a machine busy for a moment fails one round at most, so each
// measured case passes when one of its rounds does.
class TestPauseClock : public QObject {
    Q_OBJECT

    static constexpr int kRounds = 3;

private Q_SLOTS:
    void pacing_rule_data() {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("taken");
        QTest::addColumn<bool>("kept");
        QTest::newRow("on time") << 1.3 << 1.3 << true;
        QTest::newRow("short pauses: 5 ms over") << 0.1 << 0.105 << true;
        QTest::newRow("short pauses: 6 ms over") << 0.1 << 0.106 << false;
        QTest::newRow("long pauses: 2 % over") << 130.0 << 132.6 << true;
        QTest::newRow("long pauses: 2.1 % over") << 130.0 << 132.73 << false;
        QTest::newRow("stretched to 15.6 ms") << 1300 * 0.005 << 1300 * 0.0156 << false;
        QTest::newRow("ended early") << 0.02 << 0.019 << false;
    }

    void pacing_rule() {
        QFETCH(double, asked);
        QFETCH(double, taken);
        QFETCH(bool, kept);
        QCOMPARE(pacing_kept(asked, taken), kept);
    }

    void short_sleep_lasts_about_its_time() {
        // The median of a run of 1 ms sleeps: about 1 ms with a high-resolution timer, 15.6 ms without.
        constexpr auto kWanted = 1ms;
        constexpr auto kBound = 3ms;
        std::chrono::nanoseconds best = std::chrono::hours(1);
        for (int round = 0; round < kRounds && best > kBound; ++round) {
            std::vector<std::chrono::nanoseconds> lengths;
            for (int i = 0; i < 41; ++i) {
                const auto start = std::chrono::steady_clock::now();
                precise_sleep(kWanted);
                lengths.push_back(std::chrono::steady_clock::now() - start);
            }
            std::nth_element(lengths.begin(), lengths.begin() + 20, lengths.end());
            best = std::min(best, lengths[20]);
        }
        QVERIFY2(best >= kWanted - 100us, qPrintable(QString::number(best.count())));
        QVERIFY2(best <= kBound,
                 qPrintable(QStringLiteral("median of 1 ms sleeps: %1 ns").arg(best.count())));
    }

    void frame_pauses_keep_their_pacing_data() {
        QTest::addColumn<bool>("restricted");
        QTest::newRow("plain wait") << false;
        QTest::newRow("restricted wait") << true;
    }

    void frame_pauses_keep_their_pacing() {
        // As a table frame's pauses: 0.1 s after every burst, measured by the waits themselves.
        QFETCH(bool, restricted);
        constexpr int kPauses = 10;
        constexpr double kPause = limits::kBurstWait;
        PauseRecord record;
        for (int round = 0; round < kRounds; ++round) {
            reset_pause_record();
            for (int i = 0; i < kPauses; ++i) {
                if (restricted)
                    restricted_wait(kPause);
                else
                    wait_seconds(kPause);
            }
            record = pause_record();
            if (pacing_kept(record.asked, record.taken))
                break;
        }
        QCOMPARE(record.pauses, qint64(kPauses));
        QVERIFY(qAbs(record.asked - kPauses * kPause) < 1e-9);
        QVERIFY2(pacing_kept(record.asked, record.taken),
                 qPrintable(QStringLiteral("%1 s asked, %2 s taken, longest overrun %3 s")
                                .arg(record.asked)
                                .arg(record.taken)
                                .arg(record.longest)));
    }
};

QTEST_GUILESS_MAIN(TestPauseClock)
#include "test_pause_clock.moc"
