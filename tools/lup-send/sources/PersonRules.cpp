// Checks between a source and the sent list (see PersonRules.h).
#include "PersonRules.h"

#include <QHash>
#include <algorithm>
#include <tuple>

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

// The persons of each group in list order, one group after the other: group g's are members[start[g]]
// up to members[start[g + 1]].
struct Groups {
    std::vector<size_t> start, members;
};

Groups inOrder(const std::vector<int>& group, size_t groups) {
    Groups out;
    out.start.assign(groups + 1, 0);
    for (const int g : group)
        ++out.start[size_t(g) + 1];
    for (size_t g = 0; g < groups; ++g)
        out.start[g + 1] += out.start[g];
    out.members.resize(group.size());
    std::vector<size_t> filled(out.start.begin(), out.start.end() - 1);
    for (size_t i = 0; i < group.size(); ++i)
        out.members[filled[size_t(group[i])]++] = i;
    return out;
}

// The persons that repeat an earlier one of their group (name and date equal): each group's dates are
// sorted, equal ones side by side, the first in the list first.
std::vector<bool> repeats(const std::vector<Person>& persons, const std::vector<int>& group, size_t groups) {
    std::vector<bool> repeated(persons.size());
    const Groups all = inOrder(group, groups);
    std::vector<std::tuple<int, int, int, size_t>> dates;
    for (size_t g = 0; g < groups; ++g) {
        if (all.start[g + 1] - all.start[g] < 2) continue;
        dates.clear();
        for (size_t k = all.start[g]; k < all.start[g + 1]; ++k) {
            const Person& p = persons[all.members[k]];
            dates.emplace_back(p.year, p.month, p.day, all.members[k]);
        }
        std::sort(dates.begin(), dates.end());
        for (size_t k = 1; k < dates.size(); ++k) {
            const auto& [year, month, day, i] = dates[k];
            const auto& [y, m, d, earlier] = dates[k - 1];
            if (year == y && month == m && day == d) repeated[i] = true;
        }
    }
    return repeated;
}

// One hash lookup per person, and the groups of equal names lie in one array, so that a book of many
// equal names costs no more per card than any other.
void sameNames(Persons& list, bool distinct, const QString& hint) {
    // Each name's group, numbered in the order of its first person.
    QHash<QString, int> groupOf;
    groupOf.reserve(qsizetype(list.persons.size()));
    std::vector<int> group(list.persons.size());
    size_t groups = 0;
    for (size_t i = 0; i < list.persons.size(); ++i) {
        const qsizetype names = groupOf.size();
        int& g = groupOf[list.persons[i].name];
        if (groupOf.size() != names) g = int(groups++);
        group[i] = g;
    }

    // The same person twice (a card in two books) loses nothing: it is sent once.
    const std::vector<bool> repeated = repeats(list.persons, group, groups);
    size_t kept = 0;
    for (size_t i = 0; i < list.persons.size(); ++i) {
        if (repeated[i]) continue;
        if (kept != i) {
            list.persons[kept] = std::move(list.persons[i]);
            group[kept] = group[i];
        }
        ++kept;
    }
    list.persons.resize(kept);
    group.resize(kept);

    const Groups byName = inOrder(group, groups);
    std::vector<int> years;
    for (size_t g = 0; g < groups; ++g) {
        const size_t count = byName.start[g + 1] - byName.start[g];
        if (count < 2) continue;
        const size_t* first = byName.members.data() + byName.start[g];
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
