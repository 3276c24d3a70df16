// The coming birthdays of the whole list, for the window that shows who is next: for each person the
// day of the next birthday, how many days away it is and the age then, by the same rules as the scan.
#pragma once

#include "reminders/BirthdayRows.h"
#include "reminders/Clock.h"
#include "reminders/ShortDateFormat.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace lup::reminders {

struct UpcomingBirthday {
    enum class Problem { None, NoBirthday, NotADate };

    QString name;
    int position = 0;                // 1-based row position in the list
    Problem problem = Problem::None; // why the birthday cannot be read
    QString birthdayText;            // the Birthday text as stored
    QDate date;                      // the day of the next birthday (28 February for 29 February in a common year)
    int daysAhead = 0;               // 0 (today) to 365
    std::optional<int> age;          // the age turned that day; none when the year is not given

    bool readable() const noexcept { return problem == Problem::None; }
};

struct UpcomingList {
    QDate today;
    ShortDateFormat format;
    // The readable birthdays by days ahead (list order within a day), then the unreadable ones in list order.
    std::vector<UpcomingBirthday> entries;
};

class UpcomingBirthdays {
public:
    // Both must outlive this object.
    UpcomingBirthdays(const Clock& clock, DateFormatSource& dateFormat);

    // Walks rows from the first (leaving them past the last); today and the date format are read once.
    UpcomingList list(BirthdayRows& rows) const;

private:
    const Clock& m_clock;
    DateFormatSource& m_dateFormat;
};

// Day and month of date, two digits each, in the order and with the separator of format: "24.12" for
// day.month.year, "12/24" for month/day/year and year-month-day alike.
QString DayMonthText(QDate date, const ShortDateFormat& format);

} // namespace lup::reminders
