// Checks between a source and the sent list (see PersonRules.h).
#include "PersonRules.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace lup::send {

namespace {

constexpr size_t kNamesShown = 10; // in the warning for one name that many contacts share

int ageOn(const QDate& today, const Person& p) {
    const bool hadBirthday = std::pair(today.month(), today.day()) >= std::pair(p.month, p.day);
    return today.year() - p.year - (hadBirthday ? 0 : 1);
}

void dropYears(Persons& list, const QDate& today) {
    for (Person& p : list.persons) {
        if (p.year == 0) continue;
        if (QDate(p.year, p.month, p.day) > today) {
            list.warnings << QStringLiteral("%1: the birthday %2 lies in the future; sent without a year")
                                 .arg(p.name, QDate(p.year, p.month, p.day).toString(Qt::ISODate));
            p.year = 0;
        } else if (const int age = ageOn(today, p); age > kOldestAge) {
            list.warnings << QStringLiteral("%1: the birth year %2 would make them %3 years old; sent without a year")
                                 .arg(p.name)
                                 .arg(p.year)
                                 .arg(age);
            p.year = 0;
        }
    }
}

// Name with a suffix that no other person of the list carries; taken holds every name of the list.
template <typename Names> QString freeName(const QString& name, const QString& suffix, const Names& taken) {
    QString candidate = QStringLiteral("%1 (%2)").arg(name, suffix);
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1 (%2-%3)").arg(name, suffix).arg(n);
    return candidate;
}

// A person of a group as its group and date, for finding the same person twice.
std::pair<quint64, quint64> groupDateKey(int group, const Person& p) {
    return {quint64(quint32(group)) << 32 | quint32(p.year), quint64(quint32(p.month)) << 32 | quint32(p.day)};
}

// Every step is a hash lookup per person, and the groups of equal names lie in one array, so that a
// book of many equal names costs no more per card than any other.
void sameNames(Persons& list, bool distinct, const QString& hint) {
    // Each name's group, numbered in the order of its first person.
    QHash<QString, int> groupOf;
    groupOf.reserve(qsizetype(list.persons.size()));
    std::vector<int> group(list.persons.size());
    std::vector<int> sizes;
    for (size_t i = 0; i < list.persons.size(); ++i) {
        const qsizetype names = groupOf.size();
        int& g = groupOf[list.persons[i].name];
        if (groupOf.size() != names) {
            g = int(sizes.size());
            sizes.push_back(0);
        }
        group[i] = g;
        ++sizes[size_t(g)];
    }

    // The same person twice (a card in two books) loses nothing: it is sent once. Only a name that
    // several persons carry can repeat a person.
    QSet<std::pair<quint64, quint64>> seen;
    size_t kept = 0;
    for (size_t i = 0; i < list.persons.size(); ++i) {
        const int g = group[i];
        if (sizes[size_t(g)] > 1) {
            const auto key = groupDateKey(g, list.persons[i]);
            if (seen.contains(key)) {
                --sizes[size_t(g)];
                continue;
            }
            seen.insert(key);
        }
        if (kept != i) {
            list.persons[kept] = std::move(list.persons[i]);
            group[kept] = g;
        }
        ++kept;
    }
    list.persons.resize(kept);
    group.resize(kept);

    // The persons of each group, in list order, one group after the other.
    std::vector<size_t> start(sizes.size() + 1, 0);
    for (size_t g = 0; g < sizes.size(); ++g)
        start[g + 1] = start[g] + size_t(sizes[g]);
    std::vector<size_t> members(kept);
    std::vector<size_t> filled(start.begin(), start.end() - 1);
    for (size_t i = 0; i < kept; ++i)
        members[filled[size_t(group[i])]++] = i;

    std::vector<int> years;
    for (size_t g = 0; g < sizes.size(); ++g) {
        const size_t count = start[g + 1] - start[g];
        if (count < 2) continue;
        const size_t* first = members.data() + start[g];
        const QString name = list.persons[first[0]].name;
        if (!distinct) {
            list.warnings << QStringLiteral("%1 contacts are named \"%2\"; the desktop keeps only the last one (%3)")
                                 .arg(count)
                                 .arg(name, hint);
            continue;
        }
        years.clear(); // how many of the group were born in each year: sorted, equal years side by side
        for (size_t k = 0; k < count; ++k)
            years.push_back(list.persons[first[k]].year);
        std::sort(years.begin(), years.end());
        const auto onlyOne = [&](int year) {
            const auto [from, to] = std::equal_range(years.begin(), years.end(), year);
            return to - from == 1;
        };
        QStringList given;
        for (size_t k = 0; k < count; ++k) {
            Person& p = list.persons[first[k]];
            const bool yearTellsApart = p.year != 0 && onlyOne(p.year);
            p.name = freeName(name, yearTellsApart ? QString::number(p.year) : QString::number(k + 1), groupOf);
            groupOf.insert(p.name, -1);
            if (k < kNamesShown) given << QStringLiteral("\"%1\"").arg(p.name);
        }
        if (count > kNamesShown) given << QStringLiteral("and %1 more").arg(count - kNamesShown);
        list.warnings << QStringLiteral("%1 contacts are named \"%2\"; sent as %3")
                             .arg(count)
                             .arg(name, given.join(QStringLiteral(", ")));
    }
}

} // namespace

void applyPersonRules(Persons& persons, const PersonRules& rules) {
    dropYears(persons, rules.today);
    sameNames(persons, rules.distinctNames, rules.distinctHint);
}

void dropImpossibleYears(Persons& persons, const QDate& today) {
    dropYears(persons, today);
}

void handleSameNames(Persons& persons, bool distinctNames, const QString& distinctHint) {
    sameNames(persons, distinctNames, distinctHint);
}

std::vector<companion::ListEntry> toListEntries(const std::vector<Person>& persons, const DateFormat& format) {
    std::vector<companion::ListEntry> entries;
    entries.reserve(persons.size());
    for (const Person& p : persons)
        entries.push_back({p.name, format.format(p.year ? p.year : kNoYearPlaceholder, p.month, p.day),
                           p.year ? QStringLiteral("0") : QStringLiteral("1")});
    return entries;
}

} // namespace lup::send
