// The checks between a source and the list that is sent: years that cannot be true are dropped,
// persons whose names are equal (the desktop keys persons by name) are named or told apart, and
// the persons are written as list entries in the desktop's date format.
#pragma once

#include "Person.h"
#include "DateFormat.h"
#include "companion/link/ListText.h"

#include <QDate>
#include <vector>

namespace lup::send {

// A year-less birthday is written with this leap year, so that 29 February stays a valid date.
inline constexpr int kNoYearPlaceholder = 2000;
// A year that makes a person older than this is taken for a typing error.
inline constexpr int kOldestAge = 130;

struct PersonRules {
    QDate today;                // the clock: years after it, or more than kOldestAge before it, are dropped
    bool distinctNames = false; // equal names get the birth year or a number added instead of a warning
    // How the user turns distinctNames on where the warning is read (an option, a profile setting).
    QString distinctHint = QStringLiteral("--distinct-names tells them apart");
};

// Applies the rules to persons in place and adds a warning for every change or loss: first the years,
// then the names.
void applyPersonRules(Persons& persons, const PersonRules& rules);
// The two rules one by one, for lists made of several sources: the years are a matter of each card,
// the names of the whole list.
void dropImpossibleYears(Persons& persons, const QDate& today);
void handleSameNames(Persons& persons, bool distinctNames, const QString& distinctHint);

std::vector<companion::ListEntry> toListEntries(const std::vector<Person>& persons, const DateFormat& format);

} // namespace lup::send
