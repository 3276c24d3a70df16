// An alarm at an absolute instant of the wall clock, as the midnight timer needs it: it must not be
// late after a sleep and must notice when the clock is set.
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace lup::reminders {

enum class AlarmWake {
    Expired,      // the instant has been reached (or was already past when armed)
    ClockChanged, // the wall clock was set or the machine resumed; the alarm is no longer armed
};

class WallClockAlarm {
public:
    virtual ~WallClockAlarm() = default;
    // Arms (or re-arms) for msecsSinceEpoch (UTC). Throws std::runtime_error when it cannot.
    virtual void armAt(qint64 msecsSinceEpoch) = 0;
    virtual void cancel() = 0;
    // Called on the owning thread's event loop; the alarm is disarmed by then.
    std::function<void(AlarmWake)> onWake;
};

// The real backend: a CLOCK_REALTIME timerfd (absolute, cancelled when the clock is set) watched by
// a QSocketNotifier on the current thread's event loop.
std::unique_ptr<WallClockAlarm> createTimerFdAlarm();

} // namespace lup::reminders
