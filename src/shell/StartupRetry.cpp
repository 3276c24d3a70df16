/*
 * Repeats an attempt on a single-shot timer until it reports that it is done, throws, or is
 * stopped. start() resets the state, and runAttempt() arms the next delay itself after each
 * failure, so attempts do not overlap.
 */
#include "shell/StartupRetry.h"

namespace lup::shell {

using namespace std::chrono_literals;

StartupRetry::Delays StartupRetry::defaultDelays() {
    return {5s, 30s, 3min};
}

StartupRetry::StartupRetry(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StartupRetry::runAttempt);
}

void StartupRetry::start(Delays delays) {
    m_delays = delays.empty() ? defaultDelays() : std::move(delays);
    m_next = 0;
    m_attempts = 0;
    m_pending = true;
    scheduleNext();
}

void StartupRetry::stop() {
    m_timer.stop();
    m_pending = false;
}

bool StartupRetry::tryNow() {
    // Called from within a running attempt, this starts no second one and just reports the state.
    if (m_pending && !m_running) {
        m_timer.stop();
        runAttempt();
    }
    return !m_pending;
}

void StartupRetry::scheduleNext() {
    // With three delays the index runs 0, 1, 2, 2 and so on, so the last delay repeats.
    const auto delay = m_delays[std::min(m_next, m_delays.size() - 1)];
    ++m_next;
    m_timer.start(delay);
}

void StartupRetry::runAttempt() {
    if (!m_pending || m_running) return;
    m_running = true;
    ++m_attempts;
    bool done = true;
    try {
        // An empty attempt counts as done and ends the retry.
        done = !attempt || attempt();
    } catch (...) {
        // Cleared before the rethrow; left set, it would block every attempt after a new start().
        m_running = false;
        stop();
        throw;
    }
    m_running = false;
    // The attempt may have stopped or restarted the retry itself.
    if (!m_pending || m_timer.isActive()) return;
    if (done)
        m_pending = false;
    else
        scheduleNext();
}

} // namespace lup::shell
