#include "core/pause_clock.h"

#include <windows.h>

namespace {

// CreateWaitableTimerExW's flag for a timer that is not bound to the system's timer resolution (Windows
// 10 1803 and later); MinGW's headers do not name it.
constexpr DWORD kHighResolutionTimer = 0x00000002;
constexpr LONGLONG kTicksPerSecond = 10'000'000; // the timer counts in 100 ns

// One timer per thread, closed with the thread.
class HighResolutionTimer {
public:
    HighResolutionTimer()
        : m_handle(CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS)) {}
    ~HighResolutionTimer() {
        if (m_handle)
            CloseHandle(m_handle);
    }
    HighResolutionTimer(const HighResolutionTimer&) = delete;
    HighResolutionTimer& operator=(const HighResolutionTimer&) = delete;

    // False when the system has no such timer or refused it.
    bool sleep(std::chrono::nanoseconds length) {
        if (!m_handle)
            return false;
        LARGE_INTEGER due;
        // Negative: relative to now.
        due.QuadPart = -std::max<LONGLONG>(1, length.count() * kTicksPerSecond / 1'000'000'000);
        if (!SetWaitableTimer(m_handle, &due, 0, nullptr, nullptr, FALSE))
            return false;
        return WaitForSingleObject(m_handle, INFINITE) == WAIT_OBJECT_0;
    }

private:
    HANDLE m_handle;
};

// Without a high-resolution timer (older systems), the system's timer resolution is raised to 1 ms for the
// rest of the run, and Sleep rounds up to whole milliseconds.
void sleep_at_one_millisecond(std::chrono::nanoseconds length) {
    static const bool raised = timeBeginPeriod(1) == TIMERR_NOERROR;
    Q_UNUSED(raised);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(length).count();
    Sleep(DWORD(std::max<long long>(1, ms)));
}

} // namespace

void precise_sleep(std::chrono::nanoseconds length) {
    if (length.count() <= 0)
        return;
    thread_local HighResolutionTimer timer;
    if (!timer.sleep(length))
        sleep_at_one_millisecond(length);
}
