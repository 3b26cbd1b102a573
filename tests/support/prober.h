#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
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

    void stop();
    std::chrono::microseconds longest() const { return m_longest; }
    int answered() const { return m_answered; }

private:
    void run();

    QObject* m_target;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_sample;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_last{0};
    std::atomic<int> m_answered{0};
    std::atomic<std::chrono::microseconds> m_longest{std::chrono::microseconds(0)};
    std::thread m_thread;
};
