// Changes between two lists (see ListChanges.h).
#include "ListChanges.h"

#include <QHash>
#include <QSet>

namespace lup::send {

// Compares two lists of persons by name and words the outcome for the user. compareLists reduces
// each list to one person per name, then walks the original vectors so that its lines keep list
// order. changeSummary sets the resulting counts behind the size of the new list.
QString isoBirthday(const Person& p) {
    const QString dayMonth =
        QStringLiteral("%1-%2").arg(p.month, 2, 10, QLatin1Char('0')).arg(p.day, 2, 10, QLatin1Char('0'));
    // Year 0 means no year: 5 March gives --03-05, and with the year 1980 it gives 1980-03-05.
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
    // With 4 persons under 3 different names, the text says that the desktop keeps 3.
    if (names.size() < qsizetype(persons.size()))
        summary += QStringLiteral(", of whom the desktop keeps %1 (one per name)").arg(names.size());
    return summary + QStringLiteral(": %1 added, %2 removed, %3 changed")
                         .arg(changes.added)
                         .arg(changes.removed)
                         .arg(changes.changed);
}

ListChanges compareLists(const std::vector<Person>& before, const std::vector<Person>& after) {
    // The desktop keeps the last of equal names.
    QHash<QString, Person> old;
    for (const Person& p : before)
        old.insert(p.name, p);
    QHash<QString, Person> now;
    for (const Person& p : after)
        now.insert(p.name, p);

    ListChanges changes;
    QSet<QString> seen;
    for (const Person& p : after) {
        // A repeated name is reported once, at its first place in the list but with the birthday
        // of its last entry.
        if (seen.contains(p.name)) continue;
        seen.insert(p.name);
        const Person& latest = now[p.name];
        if (!old.contains(p.name)) {
            changes.lines << QStringLiteral("added: %1 (%2)").arg(p.name, isoBirthday(latest));
            ++changes.added;
        } else if (old[p.name] != latest) {
            changes.lines
                << QStringLiteral("changed: %1 (%2 -> %3)").arg(p.name, isoBirthday(old[p.name]), isoBirthday(latest));
            ++changes.changed;
        }
    }
    // Keeps a name that stood twice in the old list from counting as two removals.
    QSet<QString> gone;
    for (const Person& p : before) {
        if (now.contains(p.name) || gone.contains(p.name)) continue;
        gone.insert(p.name);
        changes.lines << QStringLiteral("removed: %1 (%2)").arg(p.name, isoBirthday(old[p.name]));
        ++changes.removed;
    }
    return changes;
}

} // namespace lup::send
