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

// 1980-12-24, or --12-24 without a year.
QString isoBirthday(const Person& p);

} // namespace lup::send
