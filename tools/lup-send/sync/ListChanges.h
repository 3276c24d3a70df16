// What a new list changes against the list last sent: persons added, removed, and whose birthday
// changed (persons are keyed by name, as on the desktop).
#pragma once

#include "sources/Person.h"

#include <QStringList>
#include <vector>

namespace lup::send {

struct ListChanges {
    QStringList lines; // "added: ...", "removed: ...", "changed: ...", in list order
    int added = 0;
    int removed = 0;
    int changed = 0;
    bool any() const { return added + removed + changed > 0; }
};

ListChanges compareLists(const std::vector<Person>& before, const std::vector<Person>& after);

// "1 person", "2 persons".
QString personCount(qsizetype n);

// "4 persons: 1 added, 0 removed, 2 changed"; when names repeat, also how many the desktop keeps (one
// person per name), which is what the changes count.
QString changeSummary(const std::vector<Person>& persons, const ListChanges& changes);

// 1980-12-24, or --12-24 without a year.
QString isoBirthday(const Person& p);

} // namespace lup::send
