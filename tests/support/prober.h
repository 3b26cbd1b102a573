#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// From another thread, asks the user-interface thread again and again for a trivial answer and keeps the
// longest time an answer took, as the accessibility bus or the window manager's ping would see it.
class Prober {
public:
    // Asks every `interval` once the previous answer came; `sample` runs on the user-interface thread with
    // every answer.
    explicit Prober(QObject* target, std::chrono::milliseconds interval, std::function<void()> sample = {});
    ~Prober();
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    // Called on the user-interface thread; no sample runs after it.
    void stop();
    std::chrono::microseconds longest() const { return m_longest; }
    int answered() const { return m_answered; }

private:
    void run();

    // What a question on its way holds: it may be answered after the prober stopped or went (a queued call
    // cannot be taken back), and then it finds `stopped` and does nothing.
    struct Answers {
        std::function<void()> sample;
        bool stopped = false; // read and written on the user-interface thread only
        std::atomic<int> last{0};
    };

    QObject* m_target;
    std::chrono::milliseconds m_interval;
    std::shared_ptr<Answers> m_answers;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::atomic<std::chrono::microseconds> m_longest{std::chrono::microseconds(0)};
    std::thread m_thread;
};
