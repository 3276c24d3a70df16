// Changes between two lists (see ListChanges.h).
#include "ListChanges.h"

#include <QHash>
#include <QSet>

namespace lup::send {

QString isoBirthday(const Person& p) {
    const QString dayMonth =
        QStringLiteral("%1-%2").arg(p.month, 2, 10, QLatin1Char('0')).arg(p.day, 2, 10, QLatin1Char('0'));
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
    if (names.size() < qsizetype(persons.size()))
        summary += QStringLiteral(", of whom the desktop keeps %1 (one per name)").arg(names.size());
    return summary + QStringLiteral(": %1 added, %2 removed, %3 changed")
                         .arg(changes.added)
                         .arg(changes.removed)
                         .arg(changes.changed);
}

namespace {

// Where each name first and last appears in a list; the desktop keeps the last of equal names.
struct Place {
    size_t first = 0;
    size_t last = 0;
};

QHash<QString, Place> places(const std::vector<Person>& persons) {
    QHash<QString, Place> byName;
    byName.reserve(qsizetype(persons.size()));
    for (size_t i = 0; i < persons.size(); ++i) {
        const qsizetype names = byName.size();
        Place& place = byName[persons[i].name];
        if (byName.size() != names) place.first = i;
        place.last = i;
    }
    return byName;
}

} // namespace

ListChanges compareLists(const std::vector<Person>& before, const std::vector<Person>& after) {
    const QHash<QString, Place> old = places(before);
    const QHash<QString, Place> now = places(after);

    ListChanges changes;
    for (size_t i = 0; i < after.size(); ++i) {
        const Place place = now.value(after[i].name);
        if (place.first != i) continue; // each name once, where it first appears
        const Person& latest = after[place.last];
        const auto was = old.constFind(latest.name);
        if (was == old.cend()) {
            changes.lines << QStringLiteral("added: %1 (%2)").arg(latest.name, isoBirthday(latest));
            ++changes.added;
        } else if (const Person& earlier = before[was->last]; earlier != latest) {
            changes.lines
                << QStringLiteral("changed: %1 (%2 -> %3)").arg(latest.name, isoBirthday(earlier), isoBirthday(latest));
            ++changes.changed;
        }
    }
    for (size_t i = 0; i < before.size(); ++i) {
        const Place place = old.value(before[i].name);
        if (place.first != i || now.contains(before[i].name)) continue;
        const Person& earlier = before[place.last];
        changes.lines << QStringLiteral("removed: %1 (%2)").arg(earlier.name, isoBirthday(earlier));
        ++changes.removed;
    }
    return changes;
}

} // namespace lup::send
