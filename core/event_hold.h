#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// All work the program posts to itself (the port's data announcement, the lost-port close, a message told
// after a reply, a box asked for during a wait) goes through post_work, so that a restricted wait can hold
// it back; the program makes no other queued call (a test reads the sources). It runs from the event loop,
// in posting order, for as long as `context` lives; posted during or before a restricted wait, it runs after.
// Needs the application object; `context` lives in its thread.
void post_work(QObject* context, std::function<void()> work);

// Returns after more than `seconds` have passed on a monotonic clock. Meanwhile the windows are painted and
// the window system and the accessibility bus are answered -- a list of what passes, in event_hold.cpp --
// and nothing else: operator input (the window's close included), focus changes, input-method text, drag
// and drop, socket notifiers, timers, work posted through post_work and any other event wait and are
// delivered after the running handler, in order, as under a wait that takes no events. `each_turn` runs
// between the turns of the loop. Without an application object it only sleeps.
void restricted_wait(double seconds, const std::function<void()>& each_turn = {});

// Whether a restricted wait is running (the program's own handlers are held).
bool in_restricted_wait();

// While one lives, work posted through post_work (the port's data announcement, a lost port's close...) waits
// and runs after the last one ends, in posting order; everything else passes, so a question asked meanwhile
// stays answerable and the windows paint. The window holds replies this way while it asks the operator
// whether to give up work that a reply would overwrite.
class PostedWorkHold {
public:
    PostedWorkHold();
    ~PostedWorkHold();
    PostedWorkHold(const PostedWorkHold&) = delete;
    PostedWorkHold& operator=(const PostedWorkHold&) = delete;
};

// The event a serial port without a socket notifier (the Windows port's reading thread) posts to itself when
// bytes or a line failure wait; a restricted wait holds it like the other port's notifier.
QEvent::Type port_notification_event();

// Posts port_notification_event to `receiver`; callable from any thread.
void post_port_notification(QObject* receiver);
