// vCard (3.0 and 4.0) to birthday list: every entry with a birthday (BDAY) becomes one person,
// named from FN (or N), with a full date or, for the year-less forms, NoYear "1".
#pragma once

#include "Person.h"
#include "PersonRules.h"
#include "DateFormat.h"
#include "companion/link/ListText.h"

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace lup::send {

// Longer names are no person's: the card is skipped with a warning.
inline constexpr qsizetype kMaxNameLength = 200;

struct VCardList {
    std::vector<companion::ListEntry> entries;
    QStringList warnings; // one line each, for stderr
    int withoutBirthday = 0;
};

// data: the bytes of one or more cards, UTF-8. Every card with a usable birthday becomes a person, with
// the year as written (the rules of PersonRules.h come after). Throws UsageError when the data is not
// UTF-8 or holds no vCard at all.
Persons readVCards(const QByteArray& data);

// readVCards, the rules and the list entries in one step.
VCardList convertVCards(const QByteArray& data, const DateFormat& format,
                        const PersonRules& rules = {QDate::currentDate(), false});

} // namespace lup::send
