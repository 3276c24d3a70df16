/*
 * Thins out repeated log lines with one window per kind in a hash: while an entry exists, further
 * lines of that kind are only counted. Windows have no timer of their own and close when refused()
 * or flush() runs. For a count to appear without another refusal, flush() has to be called, and
 * nextFlushIn() gives the delay for that.
 */
#include "companion/desktop/RefusalLog.h"

namespace lup::companion {

using namespace std::chrono;

RefusalLog::RefusalLog(MonotonicClock clock, Writer write) : m_clock(std::move(clock)), m_write(std::move(write)) {}

void RefusalLog::refused(const QString& kind, const QString& line) {
    // Closing expired windows first means a refusal arriving after 60 s opens a new window and is
    // written, not added to the old count.
    flush();
    const milliseconds now = m_clock();
    auto it = m_windows.find(kind);
    if (it != m_windows.end()) {
        ++it->suppressed;
        return;
    }
    m_windows.insert(kind, Window{now, 0});
    m_write(line);
}

void RefusalLog::flush() {
    const milliseconds now = m_clock();
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (now - it->start < kWindow) {
            ++it;
            continue;
        }
        writeSummary(it.key(), *it);
        it = m_windows.erase(it);
    }
}

std::optional<milliseconds> RefusalLog::nextFlushIn() const {
    std::optional<milliseconds> next;
    const milliseconds now = m_clock();
    for (const Window& window : m_windows) {
        if (window.suppressed == 0) continue;
        // With a start of 10 s and a clock at 45 s this gives 25 s; an overdue window gives 0, not
        // a negative wait.
        const milliseconds in = std::max(window.start + kWindow - now, 0ms);
        if (!next || in < *next) next = in;
    }
    return next;
}

void RefusalLog::writeSummary(const QString& kind, const Window& window) {
    if (window.suppressed == 0) return;
    m_write(QStringLiteral("%1 more companion connection%2 refused (%3) within %4 s of the one logged before")
                .arg(window.suppressed)
                .arg(window.suppressed == 1 ? QString() : QStringLiteral("s"))
                .arg(kind)
                .arg(duration_cast<seconds>(kWindow).count()));
}

} // namespace lup::companion
