// The coming birthdays of the list.
#include "reminders/UpcomingBirthdays.h"

#include "reminders/BirthdayDates.h"
#include "reminders/DateParse.h"

#include <algorithm>
#include <iterator>

namespace lup::reminders {

// Turns the stored rows into one list ordered by how soon each birthday comes. Each row is parsed,
// moved to the right century and measured against today; rows that fail stay in the result with
// their reason. The day and the format used travel with the list, so its dates can be written in
// the same format. The clock and the format source are held by reference.
UpcomingBirthdays::UpcomingBirthdays(const Clock& clock, DateFormatSource& dateFormat)
    : m_clock(clock), m_dateFormat(dateFormat) {}

UpcomingList UpcomingBirthdays::list(BirthdayRows& rows) const {
    // One reading serves all rows, so a walk across midnight cannot mix two days.
    UpcomingList result{m_clock.today(), m_dateFormat.current(), {}};
    const QDate today = result.today;
    std::vector<UpcomingBirthday> unreadable;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        UpcomingBirthday entry;
        entry.name = rows.Name();
        entry.position = rows.RecNo();
        entry.birthdayText = rows.Birthday();
        if (entry.birthdayText.isEmpty()) {
            entry.problem = UpcomingBirthday::Problem::NoBirthday;
            unreadable.push_back(std::move(entry));
            continue;
        }
        const QDate birth = TryParseDate(entry.birthdayText, result.format, today.year());
        if (!birth.isValid()) {
            entry.problem = UpcomingBirthday::Problem::NotADate;
            unreadable.push_back(std::move(entry));
            continue;
        }
        const QDate corrected = CorrectCentury(birth, today.year());
        entry.daysAhead = DaysAhead(corrected, today);
        // Derived from the distance so the two always agree: 3 days from 30 December is 2 January.
        entry.date = today.addDays(entry.daysAhead);
        if (rows.NoYear() != QLatin1String("1")) entry.age = AgeAtNextBirthday(corrected, today);
        result.entries.push_back(std::move(entry));
    }
    std::stable_sort(result.entries.begin(), result.entries.end(),
                     [](const UpcomingBirthday& a, const UpcomingBirthday& b) { return a.daysAhead < b.daysAhead; });
    // Appended only after the sort, since their daysAhead is still 0 and would place them among
    // today's birthdays.
    std::move(unreadable.begin(), unreadable.end(), std::back_inserter(result.entries));
    return result;
}

QString DayMonthText(QDate date, const ShortDateFormat& format) {
    // Padded to two digits: 5 March gives "05" and "03".
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    if (format.Order == DateOrder::DMY) return day + format.Separator + month;
    return month + format.Separator + day;
}

} // namespace lup::reminders
