/*
 * Tests that restricted_wait, run from work queued with post_work, keeps painting the window while
 * other events aimed at it wait until it returns. Recorder accepts and swallows every event whose
 * type is in its watched list. It records each one, and separately those that arrived while
 * in_restricted_wait() was true. It also counts paints made inside a wait. The data-driven test
 * posts one event and sends a second one directly from the wait's callback, then checks that both
 * arrive after the wait, in order. A second test checks that an update asked for before the wait
 * is painted during it.
 */
#include "core/event_hold.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <functional>

// A restricted wait paints the window and holds everything else addressed to it: text an input method
// commits, drag and drop, an event type nobody knew of. They reach the widget after the wait, in order.

namespace {

class Recorder : public QWidget {
public:
    QList<QEvent::Type> got;         // events of the watched types, in order
    QList<QEvent::Type> got_in_wait; // the same, when they came inside a wait
    int paints_in_wait = 0;
    QList<QEvent::Type> watched;

protected:
    // Watched types are accepted and returned here, so QWidget's own handling never sees them;
    // everything else, paints included, goes to QWidget::event.
    bool event(QEvent* event) override {
        if (watched.contains(event->type())) {
            got << event->type();
            if (in_restricted_wait())
                got_in_wait << event->type();
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (in_restricted_wait())
            ++paints_in_wait;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

using EventMaker = std::function<QEvent*()>;

} // namespace

Q_DECLARE_METATYPE(EventMaker)

class TestWaitHoldsInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void held_until_the_wait_ends_data() {
        // The mime data is static because QDragEnterEvent keeps only a pointer to it, and the
        // events are built later, in the test function, after this data function has returned.
        static QMimeData mime;
        mime.setText(QStringLiteral("dropped"));
        // A static local can be used inside the captureless lambda below and outlives this
        // function; registerEventType hands out a type not used elsewhere in the process.
        static const auto custom = static_cast<QEvent::Type>(QEvent::registerEventType());
        QTest::addColumn<EventMaker>("make");
        QTest::newRow("input-method text") << EventMaker([] {
            auto* event = new QInputMethodEvent();
            event->setCommitString(QStringLiteral("\u00e8"));
            return event;
        });
        QTest::newRow("event type of its own") << EventMaker([] { return new QEvent(custom); });
        QTest::newRow("drag enter") << EventMaker([] {
            return new QDragEnterEvent(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        });
    }
    void held_until_the_wait_ends() {
        QFETCH(EventMaker, make);
        Recorder widget;
        widget.setAcceptDrops(true);
        widget.resize(100, 60);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QObject context;
        bool sent = false;
        int got_when_wait_ended = -1;
        QEvent::Type type = QEvent::None;
        // The work runs only once the event loop turns, here inside QTRY_COMPARE below, so the
        // window is already exposed when the wait starts.
        post_work(&context, [&] {
            QEvent* event = make();
            type = event->type();
            widget.watched = {type};
            QCoreApplication::postEvent(&widget, event);
            // A second one, sent at once by the code that runs in the wait.
            restricted_wait(0.05, [&] {
                if (!sent) {
                    // The callback can run more than once during the wait, so sent limits it to
                    // one direct event. The unique_ptr owns that event because sendEvent does not
                    // take ownership, unlike postEvent.
                    std::unique_ptr<QEvent> direct(make());
                    QCoreApplication::sendEvent(&widget, direct.get());
                    sent = true;
                }
            });
            // This is read as soon as the wait returns; 0 means neither the posted nor the sent
            // event reached the widget during the wait.
            got_when_wait_ended = int(widget.got.size());
        });
        // QTRY_COMPARE spins the event loop, which both runs the queued work and delivers the held
        // events.
        QTRY_COMPARE(widget.got.size(), 2);
        QCOMPARE(got_when_wait_ended, 0);
        QCOMPARE(widget.got, (QList<QEvent::Type>{type, type}));
        // An empty list confirms that no watched event was handled while in_restricted_wait()
        // held.
        QCOMPARE(widget.got_in_wait, QList<QEvent::Type>());
    }

    void painting_goes_on() {
        Recorder widget;
        widget.resize(100, 60);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QObject context;
        bool done = false;
        post_work(&context, [&] {
            // The update only schedules a paint, so paints_in_wait becomes positive only if the
            // wait itself lets paint events through.
            widget.update();
            restricted_wait(0.2);
            done = true;
        });
        QTRY_VERIFY(done);
        QVERIFY(widget.paints_in_wait > 0);
    }
};

QTEST_MAIN(TestWaitHoldsInput)
#include "test_wait_holds_input.moc"
