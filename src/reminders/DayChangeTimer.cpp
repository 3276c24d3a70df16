// The midnight timer on an absolute wall-clock alarm.
#include "reminders/DayChangeTimer.h"

#include <QTime>
#include <algorithm>

namespace lup::reminders {

namespace {
qint64 startOfDay(QDate date) {
    return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
}
} // namespace

DayChangeTimer::DayChangeTimer(const Clock& clock, std::unique_ptr<WallClockAlarm> alarm, QObject* parent)
    : QObject(parent), m_clock(clock), m_alarm(alarm ? std::move(alarm) : createTimerFdAlarm()) {
    m_alarm->onWake = [this](AlarmWake wake) { onWake(wake); };
}

DayChangeTimer::~DayChangeTimer() {
    m_alarm->onWake = nullptr;
    m_alarm->cancel();
}

void DayChangeTimer::Arm() {
    Arm(m_clock.today());
}

void DayChangeTimer::Arm(QDate scannedDate) {
    // The instant the next day begins, on the wall clock: never "now", so never an interval of 0.
    const qint64 at = startOfDay(scannedDate.addDays(1));
    m_alarm->armAt(at);
    m_scannedDate = scannedDate;
    m_armed = true;
    m_armedFor = at;
}

void DayChangeTimer::Disable() {
    m_alarm->cancel();
    m_armed = false;
    m_armedFor = 0;
}

void DayChangeTimer::RunTick(const std::function<void()>& scan) {
    const QDate date = m_clock.today();
    Disable();
    try {
        scan();
    } catch (...) {
        Arm(date);
        throw;
    }
    Arm(date);
}

qint64 DayChangeTimer::MidnightInterval(const Clock& clock) {
    const QDateTime tomorrow(clock.today().addDays(1), QTime(0, 0));
    const QDateTime now = clock.now();
    return std::max<qint64>(1, now.msecsTo(tomorrow));
}

void DayChangeTimer::onWake(AlarmWake) {
    // Whatever woke us (the alarm, a resume, a set clock): the backend is disarmed now. Scan when the
    // day has changed since the last scan, and be armed for the next midnight in every case.
    m_armed = false;
    m_armedFor = 0;
    if (!OnTimer || m_clock.today() == m_scannedDate) {
        Arm();
        return;
    }
    try {
        OnTimer();
    } catch (...) {
        if (!m_armed) Arm();
        throw;
    }
    if (!m_armed) Arm();
}

} // namespace lup::reminders
