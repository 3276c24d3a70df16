// Changes between two lists (see ListChanges.h).
#include "ListChanges.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace lup::send {

QString isoBirthday(const Person& p) {
    const QString dayMonth =
        QStringLiteral("%1-%2").arg(p.month, 2, 10, QLatin1Char('0')).arg(p.day, 2, 10, QLatin1Char('0'));
    // Year 0 stands for an unknown year. The padding keeps the fields at fixed width: year 980,
    // month 3, day 5 gives "0980-03-05", and without the year "--03-05".
    return p.year ? QStringLiteral("%1-%2").arg(p.year, 4, 10, QLatin1Char('0')).arg(dayMonth)
                  : QStringLiteral("--") + dayMonth;
}

QString personCount(qsizetype n) {
    return n == 1 ? QStringLiteral("1 person") : QStringLiteral("%1 persons").arg(n);
}

QString changeSummary(const std::vector<Person>& persons, const ListChanges& changes) {
    QSet<QString> names;
    for (const Person& p : persons)
        names.insert(p.name);
    QString summary = personCount(qsizetype(persons.size()));
    // The set drops repeated names, so a smaller set means duplicates: entries Ann, Bob, Ann give
    // "3 persons, of whom the desktop keeps 2 (one per name)".
    if (names.size() < qsizetype(persons.size()))
        summary += QStringLiteral(", of whom the desktop keeps %1 (one per name)").arg(names.size());
    return summary + QStringLiteral(": %1 added, %2 removed, %3 changed")
                         .arg(changes.added)
                         .arg(changes.removed)
                         .arg(changes.changed);
}

namespace {

// Where a name appears in the two lists (the desktop keeps the last of equal names); -1: not there.
struct Places {
    qsizetype firstBefore = -1, lastBefore = -1;
    qsizetype firstAfter = -1, lastAfter = -1;
};

} // namespace

// One hash table for the names of both lists, each looked up once: the rest goes by number.
ListChanges compareLists(const std::vector<Person>& before, const std::vector<Person>& after) {
    QHash<QString, qsizetype> idOf;
    idOf.reserve(qsizetype(std::max(before.size(), after.size())));
    std::vector<Places> places;
    // Returns the id of each entry's name, in list order, and notes the entry's index in places.
    // Ids are indexes into places, which both calls share, so a name found in both lists has one
    // id.
    const auto placesOf = [&](const std::vector<Person>& list, bool isAfter) {
        std::vector<qsizetype> ids(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const qsizetype names = idOf.size();
            qsizetype& id = idOf[list[i].name];
            // operator[] inserts a missing name with id 0, which is also a valid id; only the
            // growth of the table tells a new name from the first one.
            if (idOf.size() != names) {
                id = qsizetype(places.size());
                places.emplace_back();
            }
            Places& p = places[size_t(id)];
            qsizetype& first = isAfter ? p.firstAfter : p.firstBefore;
            if (first < 0) first = qsizetype(i);
            (isAfter ? p.lastAfter : p.lastBefore) = qsizetype(i);
            ids[i] = id;
        }
        return ids;
    };
    const std::vector<qsizetype> beforeIds = placesOf(before, false);
    const std::vector<qsizetype> afterIds = placesOf(after, true);

    ListChanges changes;
    for (size_t i = 0; i < after.size(); ++i) {
        const Places& p = places[size_t(afterIds[i])];
        // For Ann (1 May), Bob, Ann (2 May), index 0 reports Ann with the 2 May entry and index 2
        // is skipped.
        if (p.firstAfter != qsizetype(i)) continue; // each name once, where it first appears
        const Person& latest = after[size_t(p.lastAfter)];
        if (p.lastBefore < 0) {
            // Both values go into one arg call, so a "%2" inside a name stays text and is not
            // replaced by the date.
            changes.lines << QStringLiteral("added: %1 (%2)").arg(latest.name, isoBirthday(latest));
            ++changes.added;
        } else if (const Person& earlier = before[size_t(p.lastBefore)]; earlier != latest) {
            changes.lines
                << QStringLiteral("changed: %1 (%2 -> %3)").arg(latest.name, isoBirthday(earlier), isoBirthday(latest));
            ++changes.changed;
        }
    }
    for (size_t i = 0; i < before.size(); ++i) {
        const Places& p = places[size_t(beforeIds[i])];
        // A name that is also in the new list was settled by the loop above; the removals
        // therefore follow all other lines.
        if (p.firstBefore != qsizetype(i) || p.lastAfter >= 0) continue;
        const Person& earlier = before[size_t(p.lastBefore)];
        changes.lines << QStringLiteral("removed: %1 (%2)").arg(earlier.name, isoBirthday(earlier));
        ++changes.removed;
    }
    return changes;
}

} // namespace lup::send
