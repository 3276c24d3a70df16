// The calendar rules of the reminders: century correction, the birthday in a given year (29
// February standing for 28 February in a common year), the days-ahead value and the age.
#pragma once

#include <QDate>

namespace lup::reminders {

// A birth year after currentYear moves back by 100 years (month and day unchanged).
QDate CorrectCentury(QDate birth, int currentYear);

// The birth date with its year replaced by year; 29 February becomes 28 February in a common year.
QDate BirthdayInYear(QDate birth, int year);

// Whole days from today to the next birthday (0 when it is today), 0 to 365.
int DaysAhead(QDate correctedBirth, QDate today);

// The age reached on the birthday DaysAhead points to: the current year minus the birth year, plus
// one when this year's birthday lies before today.
int AgeAtNextBirthday(QDate birth, QDate today);

} // namespace lup::reminders
