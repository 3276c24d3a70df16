// The source of "today" and "now" for the date logic. Code that depends on the date takes a Clock
// from outside so that tests can pass a fixed one.
#pragma once

#include <QDate>
#include <QDateTime>

namespace lup::reminders {

class Clock {
public:
    virtual ~Clock() = default;
    // The local calendar date.
    virtual QDate today() const = 0;
    // The local date and time of day, to the millisecond.
    virtual QDateTime now() const = 0;
};

// The system's wall clock in the local time zone.
class SystemClock final : public Clock {
public:
    QDate today() const override { return QDate::currentDate(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace lup::reminders
