#include "core/event_hold.h"

#include "core/constants.h"
#include "core/init_proc.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

// How the hold works. A restricted wait turns the event loop with
//   ExcludeSocketNotifiers: the serial port's and the quit signal's notifiers stay pending in the kernel;
//   X11ExcludeTimers: timers that fall due fire once after the wait, as after a busy wait;
// and sleeps a few milliseconds between turns. What the flags cannot hold is held here: posted events are
// always delivered by a turn of the loop (painting and the accessibility bus need them), so the program's
// own posted work goes through post_work, whose wrapper parks itself while a wait runs and is posted again,
// in order, when the wait ends; and an application event filter holds socket notifications (the GLib
// dispatcher ignores ExcludeSocketNotifiers; a level-triggered notifier fires again after the wait) and
// defers operator input and focus changes: keys, clicks and the window's close are taken where the
// platform hands them to a window and posted to it again, in order, after the wait. (The platform's own
// ExcludeUserInputEvents is not used: the X11 platform keeps input excluded that way in a queue it only
// looks at again when new input arrives, and a click given during a frame was seen to be lost.)
// Focus changes the window system causes are deferred too, so no editing-finished handler runs in a frame.
// Everything here is Qt Core: a program without a window runs the same waits with nothing to paint.

namespace {

struct HeldItem {
    QPointer<QObject> context;
    std::function<void()> work;
};

struct DeferredEvent {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

int g_depth = 0;
std::deque<HeldItem> g_held;
std::deque<DeferredEvent> g_deferred;

void post_now(QObject* context, std::function<void()> work);

void release_held() {
    std::deque<HeldItem> items;
    items.swap(g_held);
    for (HeldItem& item : items) {
        if (item.context)
            post_now(item.context, std::move(item.work));
    }
    std::deque<DeferredEvent> events;
    events.swap(g_deferred);
    for (DeferredEvent& deferred : events) {
        if (deferred.receiver)
            QCoreApplication::postEvent(deferred.receiver, deferred.event.release());
    }
}

void post_now(QObject* context, std::function<void()> work) {
    const QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, work = std::move(work)]() mutable {
            if (g_depth > 0)
                g_held.push_back(HeldItem{guard, std::move(work)});
            else
                work();
        },
        Qt::QueuedConnection);
}

class HoldFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (g_depth == 0)
            return false;
        switch (event->type()) {
        case QEvent::SockAct:
        case QEvent::SockClose:
            return true;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Close:
            // Operator input, taken where the platform hands it to a window, so it reaches the widgets
            // later exactly as it would have.
            if (!watched->isWindowType())
                return false;
            break;
        default:
            return false;
        }
        g_deferred.push_back(DeferredEvent{watched, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
};

void install_filter_once() {
    static QPointer<HoldFilter> filter;
    if (filter)
        return;
    filter = new HoldFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// Counts the restricted waits in progress; the last one to end lets the held work go, in its order.
class HoldScope {
public:
    HoldScope() { ++g_depth; }
    ~HoldScope() {
        if (--g_depth == 0)
            release_held();
    }
    HoldScope(const HoldScope&) = delete;
    HoldScope& operator=(const HoldScope&) = delete;
};

} // namespace

void post_work(QObject* context, std::function<void()> work) {
    post_now(context, std::move(work));
}

bool in_restricted_wait() {
    return g_depth > 0;
}

void restricted_wait(double seconds, const std::function<void()>& each_turn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        wait_seconds(seconds);
        return;
    }
    install_filter_once();
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto wanted = std::chrono::duration<double>(seconds < 0 ? 0.0 : seconds);
    const auto turn = std::chrono::milliseconds(limits::kWaitTurnMs);
    const HoldScope hold;
    constexpr QEventLoop::ProcessEventsFlags kFlags =
        QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    for (;;) {
        QCoreApplication::processEvents(kFlags);
        if (each_turn)
            each_turn();
        const auto elapsed = std::chrono::duration<double>(clock::now() - start);
        if (elapsed > wanted)
            return;
        const auto remaining = wanted - elapsed;
        if (remaining > turn)
            std::this_thread::sleep_for(turn);
        else
            // The last stretch sleeps through; the wait ends as close to its time as wait_seconds.
            wait_seconds(remaining.count());
    }
}
