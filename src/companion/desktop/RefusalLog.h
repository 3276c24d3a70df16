// Keeps the log of refused companion connections short however hard the endpoint is flooded: the
// first refusal of a kind in a minute is written whole, the others of that minute are counted and
// written as one line when the minute is over (or when the next refusal of that kind comes later).
#pragma once

#include "companion/desktop/Endpoint.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace lup::companion {

class RefusalLog {
public:
    static constexpr std::chrono::seconds kWindow{60};
    using Writer = std::function<void(const QString& line)>;

    RefusalLog(MonotonicClock clock, Writer write);
    void setClock(MonotonicClock clock) { m_clock = std::move(clock); }

    // One refused connection. `kind` groups alike refusals (such as "busy" or "wrong code");
    // `line` is what is written when this one is written whole.
    void refused(const QString& kind, const QString& line);
    // Writes the count of every kind whose minute is over.
    void flush();
    // How long until flush() has something to write; nullopt when nothing is being counted.
    std::optional<std::chrono::milliseconds> nextFlushIn() const;

private:
    struct Window {
        std::chrono::milliseconds start{0};
        qint64 suppressed = 0;
    };
    void writeSummary(const QString& kind, const Window& window);

    MonotonicClock m_clock;
    Writer m_write;
    QHash<QString, Window> m_windows;
};

} // namespace lup::companion
