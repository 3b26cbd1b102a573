#include "core/pause_clock.h"

#include <thread>

// The system's sleep is as fine as the kernel's timers, well under a millisecond.
void precise_sleep(std::chrono::nanoseconds length) {
    if (length.count() > 0)
        std::this_thread::sleep_for(length);
}
