// The midnight timer: ticks shortly after every local midnight so that the scan runs on each new
// day, also after the machine slept or the clock was set.
#pragma once

#include "reminders/Clock.h"
#include "reminders/WallClockAlarm.h"

#include <QDate>
#include <QObject>
#include <functional>
#include <memory>

namespace lup::reminders {

class DayChangeTimer : public QObject {
    Q_OBJECT
public:
    // alarm: the wall-clock backend; null means the real one (createTimerFdAlarm()).
    explicit DayChangeTimer(const Clock& clock, std::unique_ptr<WallClockAlarm> alarm = nullptr,
                            QObject* parent = nullptr);
    ~DayChangeTimer() override;

    // Arms for the next local midnight after today; today becomes the date of the last scan.
    void Arm();
    // Arms for the local midnight that ends scannedDate (at once when that is already past).
    void Arm(QDate scannedDate);
    void Disable();
    bool armed() const noexcept { return m_armed; }
    // The instant the timer is armed for (ms since the epoch, UTC); 0 when off.
    qint64 armedFor() const noexcept { return m_armedFor; }

    // Called on a tick: when a wake finds the local date different from that of the last scan. The
    // handler should call RunTick with the scan. Whatever it does, the timer is armed afterwards.
    std::function<void()> OnTimer;

    // A tick in the right order: disable, run scan, re-arm for the midnight after the date the scan
    // ran on, also when scan throws; the exception then goes on to the caller.
    void RunTick(const std::function<void()>& scan);

    // Whole milliseconds from now to the next local midnight (at least 1).
    static qint64 MidnightInterval(const Clock& clock);

private:
    void onWake(AlarmWake wake);

    const Clock& m_clock;
    std::unique_ptr<WallClockAlarm> m_alarm;
    QDate m_scannedDate;
    bool m_armed = false;
    qint64 m_armedFor = 0;
};

} // namespace lup::reminders
