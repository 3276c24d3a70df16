// The belated-days rule.
#include "reminders/BelatedDays.h"

#include <algorithm>

namespace lup::reminders {

std::vector<QDate> BelatedDays(std::optional<QDate> lastScanDay, QDate today) {
    std::vector<QDate> days;
    if (!lastScanDay || !lastScanDay->isValid() || !today.isValid() || *lastScanDay >= today) return days;
    // With the last scan on the 1st and today the 20th, the later start wins and the 13th to the
    // 19th are returned, seven days.
    const QDate first = std::max(lastScanDay->addDays(1), today.addDays(-kBelatedDaysMax));
    for (QDate day = first; day < today; day = day.addDays(1))
        days.push_back(day);
    return days;
}

} // namespace lup::reminders
