#pragma once

#include <QObject>

#include <functional>

// Work the program posts to itself (the port's data announcement, the lost-port close, a message told after
// a reply) goes through post_work, so that a restricted wait can hold it back. It runs from the event loop,
// in posting order, for as long as `context` lives; posted during or before a restricted wait, it runs after.
void post_work(QObject* context, std::function<void()> work);

// Returns after more than `seconds` have passed on a monotonic clock. Meanwhile the windows are painted and
// the window system and the accessibility bus are answered, but no handler of the program's own runs:
// operator input (the window's close included), socket notifiers, timers and work posted through post_work
// all wait and are delivered after the running handler, in order, as under a wait that takes no events.
// `each_turn` runs between the turns of the loop. Without an application object it only sleeps.
void restricted_wait(double seconds, const std::function<void()>& each_turn = {});

// Whether a restricted wait is running (the program's own handlers are held).
bool in_restricted_wait();
