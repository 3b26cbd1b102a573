/*
 * A background thread queues a small call onto the target's thread, polls every 200 µs until that
 * call reports its probe number, and records the slowest round trip and how many were answered.
 * The queued call holds its own share of Answers, so it can still run safely after the Prober is
 * gone.
 */
#include "tests/support/prober.h"

#include <algorithm>

namespace {
constexpr std::chrono::microseconds kPoll(200); // how often the asking thread looks for the answer
} // namespace

Prober::Prober(QObject* target, std::chrono::milliseconds interval, std::function<void()> sample)
    : m_target(target), m_interval(interval), m_answers(std::make_shared<Answers>()) {
    m_answers->sample = std::move(sample);
    m_thread = std::thread([this] { run(); });
}

Prober::~Prober() {
    stop();
}

void Prober::stop() {
    m_answers->stopped = true;
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void Prober::run() {
    using clock = std::chrono::steady_clock;
    for (int probe = 1; !m_stop; ++probe) {
        const auto asked = clock::now();
        // The lambda copies the shared_ptr rather than capturing this, so a late call touches only
        // Answers.
        QMetaObject::invokeMethod(
            m_target,
            [answers = m_answers, probe] {
                if (answers->stopped)
                    return;
                if (answers->sample)
                    answers->sample();
                answers->last = probe;
            },
            Qt::QueuedConnection);
        while (m_answers->last.load() != probe && !m_stop)
            std::this_thread::sleep_for(kPoll);
        // This is reached when stop() ended the wait, and the unanswered probe is not timed.
        if (m_answers->last.load() != probe)
            break;
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - asked);
        // Only this thread writes m_longest, so the separate load and store lose no larger value.
        m_longest = std::max(m_longest.load(), took);
        ++m_answered;
        std::this_thread::sleep_for(m_interval);
    }
}
