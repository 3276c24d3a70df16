// Belated reminders after days away: which past days' birthdays a scan still has to announce, from
// the day of the last completed scan and today.
#pragma once

#include <QDate>
#include <optional>
#include <vector>

namespace lup::reminders {

// How far back a scan announces birthdays it missed.
inline constexpr int kBelatedDaysMax = 7;

// The days between the last completed scan and today that no scan covered, oldest first, at most the
// kBelatedDaysMax days before today. None on a first scan ever (no last day), on the day of the last
// scan or the day after it, and when the last day lies after today (the clock was set back): a
// clock set forward by months announces only the last kBelatedDaysMax days.
std::vector<QDate> BelatedDays(std::optional<QDate> lastScanDay, QDate today);

// Where the day of the last completed scan is kept. Neither call throws: a record that cannot be
// read counts as none, one that cannot be written is logged.
class ScanDayRecord {
public:
    virtual ~ScanDayRecord() = default;
    virtual std::optional<QDate> lastScanDay() = 0;
    virtual void recordScanDay(QDate day) = 0;
};

} // namespace lup::reminders
