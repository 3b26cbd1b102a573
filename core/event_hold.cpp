#include "core/event_hold.h"

#include "core/constants.h"
#include "core/init_proc.h"
#include "core/pause_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <typeinfo>
#include <utility>

// How the hold works. A restricted wait turns the event loop with
//   ExcludeSocketNotifiers: the serial port's and the quit signal's notifiers stay pending in the kernel;
//   X11ExcludeTimers: timers that fall due fire once after the wait, as after a busy wait;
// and sleeps a few milliseconds between turns. An application event filter does the rest, by a list of
// what passes: events that paint, that keep the window system and the widgets' own state current, and the
// queued calls of Qt's accessibility bridge and D-Bus objects. Any other event for an object of the main
// thread -- operator input (keys, clicks, the window's close), focus changes, input-method text, drag and
// drop, quit, deferred deletes, an event type the program or a platform defines -- is copied, taken, and
// posted again to its receiver after the wait, in the order it came. Socket notifications are dropped:
// the GLib dispatcher ignores ExcludeSocketNotifiers, and a level-triggered notifier fires again after the
// wait. (The platform's own ExcludeUserInputEvents is not used: the X11 platform keeps input excluded that
// way in a queue it only looks at again when new input arrives, and a click given during a frame was seen
// to be lost.) Work the program posts goes through post_work as an event of its own that the filter runs,
// or parks while a wait runs. An event Qt cannot copy faithfully (a queued call, whose copy would lose its
// arguments) cannot be held and passes: the program makes none of its own outside post_work (a test reads
// the sources for them). Windows' event dispatcher takes no X11ExcludeTimers and has no socket notifier
// behind the serial port: there the filter also holds timer events (each timer that fell due fires once
// after the wait), and the port's own notification event (port_notification_event), which its reading
// thread posts, is held like any other event of the program's own. Everything here is Qt Core: a program
// without a window runs the same waits with nothing to paint.

namespace {

// post_work's carrier, posted to the work's context so that it goes when the context goes.
class WorkEvent final : public QEvent {
public:
    explicit WorkEvent(std::function<void()> work) : QEvent(type_id()), m_work(std::move(work)) {}
    static QEvent::Type type_id() {
        static const auto id = static_cast<QEvent::Type>(QEvent::registerEventType());
        return id;
    }
    std::function<void()> take() { return std::move(m_work); }

private:
    std::function<void()> m_work;
};

struct HeldEvent {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

int g_depth = 0;
int g_work_holds = 0; // PostedWorkHold objects alive
std::deque<HeldEvent> g_held;
// Timers that fell due during a wait: receiver and timer id, each once.
std::deque<std::pair<QPointer<QObject>, int>> g_due_timers;

// Posts the held events again, in order (posted work that comes back while a PostedWorkHold lives is held
// again by the filter).
void release_held() {
    std::deque<HeldEvent> events;
    events.swap(g_held);
    for (HeldEvent& held : events) {
        if (held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
    std::deque<std::pair<QPointer<QObject>, int>> timers;
    timers.swap(g_due_timers);
    for (const auto& [receiver, id] : timers) {
        // A timer stopped meanwhile ignores an event with an id it no longer has.
        if (receiver)
            QCoreApplication::postEvent(receiver, new QTimerEvent(id));
    }
}

// Whether a timer event is taken out of a wait: on platforms whose dispatcher cannot exclude timers.
constexpr bool kHoldTimerEvents =
#ifdef Q_OS_WIN
    true;
#else
    false;
#endif

bool hold_timer(QObject* receiver, QEvent* event) {
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    const bool known = std::any_of(g_due_timers.begin(), g_due_timers.end(), [&](const auto& due) {
        return due.first == receiver && due.second == id;
    });
    if (!known)
        g_due_timers.emplace_back(receiver, id);
    return true;
}

// Queued calls Qt's accessibility bridge (AT-SPI) and its D-Bus connection make to their own objects of the
// main thread: the screen reader is answered during a wait. Known by the classes they derive from.
bool is_accessibility_or_bus_object(const QObject* object) {
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        const QByteArrayView name(meta->className());
        if (name.startsWith("QDBus") || name.startsWith("QSpi") || name.startsWith("AtSpi") ||
            name.startsWith("QAccessib") || name.startsWith("QAtSpi") || name == "DBusConnection")
            return true;
    }
    return false;
}

// What a restricted wait lets through.
bool passes(const QObject* receiver, const QEvent& event) {
    switch (event.type()) {
    // Painting, and showing, laying out and styling what is painted.
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
    case QEvent::WinIdChange:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ShowWindowRequest:
    case QEvent::ZOrderChange:
    case QEvent::LayoutRequest:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::StyleAnimationUpdate:
    // The window system: the windows' state, screens, themes, activation, modality.
    case QEvent::WindowStateChange:
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
    case QEvent::ScreenChangeInternal:
    case QEvent::WindowChangeInternal:
    case QEvent::ThemeChange:
    case QEvent::OrientationChange:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
    case QEvent::GrabMouse:
    case QEvent::UngrabMouse:
    case QEvent::GrabKeyboard:
    case QEvent::UngrabKeyboard:
    // State changes the code that runs sends to a widget at once, so that it paints what it now is.
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationLayoutDirectionChange:
    case QEvent::ApplicationWindowIconChange:
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
    case QEvent::IconTextChange:
    case QEvent::ModifiedChange:
    case QEvent::ReadOnlyChange:
    case QEvent::ContentsRectChange:
    case QEvent::CursorChange:
    case QEvent::ToolTipChange:
    case QEvent::MouseTrackingChange:
    case QEvent::TabletTrackingChange:
    case QEvent::AcceptDropsChange:
    case QEvent::ActionChanged:
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    // The object tree's bookkeeping, sent at once by the code that changes it.
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::ParentAboutToChange:
    case QEvent::ParentChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::ThreadChange:
    // The input method asking where the cursor is (a question: no text goes in). The accessibility bus
    // reads the widgets through their interfaces, directly; its own queued calls pass below.
    case QEvent::InputMethodQuery:
    // Timers are held where they fall due (the loop's flag); a timer event seen here was sent directly.
    case QEvent::Timer:
        return true;
    case QEvent::MetaCall:
        return is_accessibility_or_bus_object(receiver);
    default:
        return false;
    }
}

class HoldFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == WorkEvent::type_id()) {
            std::function<void()> work = static_cast<WorkEvent*>(event)->take();
            if (g_depth > 0 || g_work_holds > 0)
                g_held.push_back(HeldEvent{watched, std::make_unique<WorkEvent>(std::move(work))});
            else if (work)
                work();
            return true;
        }
        if (g_depth == 0)
            return false;
        if (kHoldTimerEvents && event->type() == QEvent::Timer)
            return hold_timer(watched, event);
        if (passes(watched, *event))
            return false;
        if (event->type() == QEvent::SockAct || event->type() == QEvent::SockClose)
            return true;
        std::unique_ptr<QEvent> copy(event->clone());
        const QEvent& copied = *copy;
        if (typeid(copied) != typeid(*event))
            return false;
        g_held.push_back(HeldEvent{watched, std::move(copy)});
        return true;
    }
};

void install_filter_once() {
    static QPointer<HoldFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new HoldFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// Counts the restricted waits in progress; the last one to end lets the held events go, in their order.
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
    // From another thread (the Windows console's handler) the filter was installed before, by the program's.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        install_filter_once();
    QCoreApplication::postEvent(context, new WorkEvent(std::move(work)));
}

PostedWorkHold::PostedWorkHold() {
    install_filter_once();
    ++g_work_holds;
}

PostedWorkHold::~PostedWorkHold() {
    if (--g_work_holds == 0 && g_depth == 0)
        release_held();
}

QEvent::Type port_notification_event() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void post_port_notification(QObject* receiver) {
    QCoreApplication::postEvent(receiver, new QEvent(port_notification_event()));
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
            break;
        const auto remaining = wanted - elapsed;
        if (remaining > turn) {
            precise_sleep(turn);
        } else {
            // The last stretch sleeps through; the wait ends as close to its time as wait_seconds.
            sleep_past(start + std::chrono::ceil<clock::duration>(wanted));
        }
    }
    record_pause(wanted.count(), std::chrono::duration<double>(clock::now() - start).count());
}
