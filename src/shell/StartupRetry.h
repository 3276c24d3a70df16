// Tries a start-up that failed for a passing reason (the file busy, its folder missing, the disk
// full) again by itself: after each delay of a list in turn, the last one repeated, and at once when
// asked. A timer, never a wait: the UI thread stays free between attempts.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

namespace lup::shell {

class StartupRetry : public QObject {
    Q_OBJECT
public:
    using Delays = std::vector<std::chrono::milliseconds>;
    // 5 s, 30 s, then every 3 minutes.
    static Delays defaultDelays();

    explicit StartupRetry(QObject* parent = nullptr);

    // One attempt; returns true when no further attempt is wanted (it succeeded, or failed for good).
    std::function<bool()> attempt;

    // Waits the first delay, then attempts. delays empty: the default ones.
    void start(Delays delays = {});
    // Attempts at once when an attempt is waiting; afterwards waits as before unless it ended.
    // Returns true when no attempt is waiting any more.
    bool tryNow();
    bool pending() const noexcept { return m_pending; }
    // Attempts made since start().
    int attempts() const noexcept { return m_attempts; }
    void stop();

private:
    void runAttempt();
    void scheduleNext();

    Delays m_delays;
    size_t m_next = 0;
    int m_attempts = 0;
    bool m_pending = false;
    bool m_running = false;
    QTimer m_timer;
};

} // namespace lup::shell
