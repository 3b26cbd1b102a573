/*
 * Sleeps until a steady-clock deadline, and keeps a process-wide tally of pauses that record_pause
 * adds to and pause_record copies out.
 */
#include "core/pause_clock.h"

#include "core/constants.h"

#include <algorithm>

namespace {

PauseRecord g_record;

} // namespace

void sleep_past(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono_literals;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline)
            return;
        // Sleep most of the remainder, then in small steps, so the wait ends close to its time.
        const auto remaining = deadline - now;
        // With 10 ms left it sleeps 9 ms, then in 100 µs steps until the clock passes the
        // deadline.
        if (remaining > 2ms)
            precise_sleep(remaining - 1ms);
        else
            precise_sleep(100us);
    }
}

void record_pause(double asked, double taken) {
    ++g_record.pauses;
    g_record.asked += asked;
    g_record.taken += taken;
    // longest starts at 0, so a pause that ends early never lowers it.
    g_record.longest = std::max(g_record.longest, taken - asked);
}

PauseRecord pause_record() {
    return g_record;
}

void reset_pause_record() {
    g_record = PauseRecord{};
}

bool pacing_kept(double asked, double taken) {
    const double allowed = std::max(asked * limits::kPacingShare, limits::kPacingSlackMs / 1000.0);
    // Ending early fails even when the allowance would cover the difference.
    return taken >= asked && taken - asked <= allowed;
}
