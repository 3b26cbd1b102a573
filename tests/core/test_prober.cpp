#include "tests/support/prober.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <thread>

// The answer prober the responsiveness test and the exchange benchmark use: a question it asked that is
// still on its way when it stops is never answered into it afterwards.
class TestProber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_are_counted() {
        QObject target;
        int samples = 0;
        Prober prober(&target, std::chrono::milliseconds(1), [&] { ++samples; });
        QTRY_VERIFY(prober.answered() >= 3);
        prober.stop();
        QVERIFY(samples >= 3);
    }

    void question_on_its_way_is_dropped_at_stop_data() {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("stopped") << false;
        QTest::newRow("stopped and destroyed") << true;
    }
    void question_on_its_way_is_dropped_at_stop() {
        QFETCH(bool, destroyed);
        QObject target;
        bool stopped = false;
        int samples_after_stop = 0;
        auto prober = std::make_unique<Prober>(&target, std::chrono::milliseconds(0), [&] {
            if (stopped)
                ++samples_after_stop;
        });
        // The user-interface thread takes no events meanwhile, so the question asked waits in its queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        prober->stop();
        stopped = true;
        if (destroyed)
            prober.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(samples_after_stop, 0);
    }
};

QTEST_GUILESS_MAIN(TestProber)
#include "test_prober.moc"
