#pragma once

#include <QtGlobal>

#include <chrono>

// Sleeps about `length` with the finest resolution the system offers. On Windows the default timer
// resolution (15.6 ms) would stretch a 5 ms sleep threefold, so there it waits on a high-resolution timer.
void precise_sleep(std::chrono::nanoseconds length);

// Returns once the monotonic clock has passed `deadline`: sleeps most of the way, then in small steps.
void sleep_past(std::chrono::steady_clock::time_point deadline);

// What the program's pauses (wait_seconds, restricted_wait) really lasted, measured by the program itself.
struct PauseRecord {
    qint64 pauses = 0;
    double asked = 0;   // seconds asked, summed
    double taken = 0;   // seconds they lasted, summed
    double longest = 0; // the largest overrun of a single pause, in seconds
    friend bool operator==(const PauseRecord&, const PauseRecord&) = default;
};

// Adds one pause to the program's record (user-interface thread).
void record_pause(double asked, double taken);
PauseRecord pause_record();
void reset_pause_record();

// Whether pauses asked `asked` seconds in all and lasting `taken` keep the frames' pacing: they may run
// over by 2 % of the time asked or by 5 ms, whichever is more, and never end early.
bool pacing_kept(double asked, double taken);
