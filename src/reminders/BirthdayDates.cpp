// Calendar rules of the reminders.
#include "reminders/BirthdayDates.h"

namespace lup::reminders {

QDate CorrectCentury(QDate birth, int currentYear) {
    if (birth.year() <= currentYear) return birth;
    // 29 February of a leap year can land on a common year (2000 -> 1900).
    return BirthdayInYear(birth, birth.year() - 100);
}

QDate BirthdayInYear(QDate birth, int year) {
    if (birth.month() == 2 && birth.day() == 29 && !QDate::isLeapYear(year)) return QDate(year, 2, 28);
    return QDate(year, birth.month(), birth.day());
}

int DaysAhead(QDate correctedBirth, QDate today) {
    const QDate thisYear = BirthdayInYear(correctedBirth, today.year());
    if (thisYear >= today) return int(today.daysTo(thisYear));
    return int(today.daysTo(BirthdayInYear(correctedBirth, today.year() + 1)));
}

int AgeAtNextBirthday(QDate birth, QDate today) {
    const int age = today.year() - birth.year();
    return BirthdayInYear(birth, today.year()) < today ? age + 1 : age;
}

} // namespace lup::reminders
