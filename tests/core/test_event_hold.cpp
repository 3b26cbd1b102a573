#include "core/dialogs.h"
#include "core/errors.h"
#include "core/event_hold.h"
#include "tests/support/scripted_dialogs.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <thread>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <unistd.h>
#endif

// The restricted wait hands the loop to painting and the window system only: our own posted work, timers
// and socket notifiers wait for it and then come in their order; other posted events still run.
class TestEventHold : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void own_work_waits_foreign_work_runs() {
        QObject context;
        QStringList log;
        QTimer::singleShot(0, &context, [&] {
            post_work(&context, [&] { log << QStringLiteral("own before"); });
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    log << QStringLiteral("foreign");
                    post_work(&context, [&] { log << QStringLiteral("own during"); });
                },
                Qt::QueuedConnection);
            restricted_wait(0.05);
            log << QStringLiteral("wait over");
        });
        QTRY_COMPARE(log.size(), 4);
        QCOMPARE(log, (QStringList{QStringLiteral("foreign"), QStringLiteral("wait over"),
                                   QStringLiteral("own before"), QStringLiteral("own during")}));
    }

    void work_of_a_context_gone_is_dropped() {
        bool ran = false;
        auto context = std::make_unique<QObject>();
        QObject other;
        QTimer::singleShot(0, &other, [&] {
            post_work(context.get(), [&] { ran = true; });
            restricted_wait(0.02);
            context.reset();
        });
        QTest::qWait(100);
        QVERIFY(!ran);
    }

    void timer_due_during_the_wait_fires_after() {
        QObject context;
        int ticks = 0;
        int ticks_in_wait = 0;
        bool in_wait = false;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, &context, [&] {
            ++ticks;
            if (in_wait)
                ++ticks_in_wait;
        });
        QTimer::singleShot(0, &context, [&] {
            timer.start();
            in_wait = true;
            restricted_wait(0.1);
            in_wait = false;
        });
        QTRY_VERIFY(ticks >= 1);
        QCOMPARE(ticks_in_wait, 0);
    }

    void port_notification_waits() {
        // The Windows port's reading thread posts this event; it reaches the port after the wait, once.
        class Port : public QObject {
        public:
            QStringList* log = nullptr;

        protected:
            bool event(QEvent* event) override {
                if (event->type() != port_notification_event())
                    return QObject::event(event);
                *log << QStringLiteral("notified");
                return true;
            }
        };
        Port port;
        QStringList log;
        port.log = &log;
        QTimer::singleShot(0, &port, [&] {
            std::thread([&port] {
                QCoreApplication::postEvent(&port, new QEvent(port_notification_event()));
            }).join();
            restricted_wait(0.1);
            log << QStringLiteral("wait over");
        });
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log, (QStringList{QStringLiteral("wait over"), QStringLiteral("notified")}));
    }

#ifndef Q_OS_WIN
    void socket_notifier_waits() {
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        QObject context;
        QSocketNotifier notifier(fds[1], QSocketNotifier::Read);
        QStringList log;
        connect(&notifier, &QSocketNotifier::activated, &context, [&] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(fds[1], &byte, 1);
            log << QStringLiteral("notified");
        });
        QTimer::singleShot(0, &context, [&] {
            [[maybe_unused]] const ssize_t n = ::write(fds[0], "x", 1);
            restricted_wait(0.1);
            log << QStringLiteral("wait over");
        });
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log, (QStringList{QStringLiteral("wait over"), QStringLiteral("notified")}));
        ::close(fds[0]);
        ::close(fds[1]);
    }
#endif

    // A box asked for inside a wait (an error escaping a handler that runs there, a message told) opens only
    // after it, in order, where it can be answered; a question asked there is answered No unseen.
    void no_box_opens_inside_a_wait() {
        ScriptedDialogs answers;
        answers.confirms = {true};
        QObject context;
        QStringList shown_when_wait_ended;
        bool asked_in_wait = true;
        post_work(&context, [&] {
            bool once = true;
            restricted_wait(0.05, [&] {
                if (!once)
                    return;
                once = false;
                run_handler([] { raise_error(QStringLiteral("first")); });
                dialogs().message(QStringLiteral("told"));
                dialogs().error(QStringLiteral("second"));
                asked_in_wait = dialogs().confirm(QStringLiteral("sure?"));
            });
            shown_when_wait_ended = answers.errors + answers.messages;
        });
        QTRY_COMPARE(answers.errors, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(answers.messages, QStringList{QStringLiteral("told")});
        QCOMPARE(shown_when_wait_ended, QStringList());
        QVERIFY(!asked_in_wait);
        QCOMPARE(answers.asked, QStringList());
        QCOMPARE(answers.shown_in_wait, QStringList());
    }

    // While a question about the operator's work is open, posted work (a reply arriving) waits and then runs
    // in its order; foreign posted events and timers still run, so the question can be answered.
    void posted_work_waits_for_the_hold() {
        QObject context;
        QStringList log;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &context, [&] { log << QStringLiteral("timer"); });
        {
            const PostedWorkHold hold;
            post_work(&context, [&] { log << QStringLiteral("work 1"); });
            QMetaObject::invokeMethod(
                &context, [&] { log << QStringLiteral("foreign"); }, Qt::QueuedConnection);
            post_work(&context, [&] { log << QStringLiteral("work 2"); });
            timer.start(0);
            QTRY_COMPARE(log, (QStringList{QStringLiteral("foreign"), QStringLiteral("timer")}));
            // A wait that starts and ends under the hold keeps the work held.
            restricted_wait(0.01);
            QCoreApplication::processEvents();
            QCOMPARE(log, (QStringList{QStringLiteral("foreign"), QStringLiteral("timer")}));
        }
        QTRY_COMPARE(log.size(), 4);
        QCOMPARE(log.mid(2), (QStringList{QStringLiteral("work 1"), QStringLiteral("work 2")}));
    }

    // A box's own loop runs posted work: a message or an error told while a box is open comes after that box,
    // in order, so that a text meant to follow another does.
    void box_told_during_a_box_follows_it() {
        class Nesting : public ScriptedDialogs {
        public:
            void error(const QString& text) override {
                if (text == QStringLiteral("first")) {
                    dialogs().error(QStringLiteral("second"));
                    dialogs().message(QStringLiteral("third"));
                }
                order << text;
                ScriptedDialogs::error(text);
            }
            void message(const QString& text) override {
                order << text;
                ScriptedDialogs::message(text);
            }
            QStringList order;
        } answers;
        dialogs().error(QStringLiteral("first"));
        QCOMPARE(answers.order,
                 (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
        // Afterwards a box is shown at once again.
        dialogs().message(QStringLiteral("fourth"));
        QCOMPARE(answers.order.size(), 4);
    }

    void lasts_more_than_asked_and_turns_meanwhile() {
        QElapsedTimer clock;
        int turns = 0;
        clock.start();
        restricted_wait(0.1, [&] { ++turns; });
        QVERIFY(clock.nsecsElapsed() > 100'000'000);
        QVERIFY(turns > 1);
    }
};

QTEST_GUILESS_MAIN(TestEventHold)
#include "test_event_hold.moc"
