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

// Name with a suffix that no other person of the list carries.
QString freeName(const QString& name, const QString& suffix, const QSet<QString>& taken) {
    QString candidate = QStringLiteral("%1 (%2)").arg(name, suffix);
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1 (%2-%3)").arg(name, suffix).arg(n);
    return candidate;
}

// Equal persons (name and date) have equal keys.
QString personKey(const Person& p) {
    return p.name + QChar(0) + QString::number(p.year) + QLatin1Char('-') + QString::number(p.month) +
           QLatin1Char('-') + QString::number(p.day);
}

// Every step is a hash lookup per person, so that a book of many equal names costs no more per card
// than any other.
void sameNames(Persons& list, bool distinct, const QString& hint) {
    // The same person twice (a card in two books) loses nothing: it is sent once.
    std::vector<Person> unique;
    unique.reserve(list.persons.size());
    QSet<QString> seen;
    seen.reserve(qsizetype(list.persons.size()));
    for (Person& p : list.persons)
        if (const QString key = personKey(p); !seen.contains(key)) {
            seen.insert(key);
            unique.push_back(std::move(p));
        }
    list.persons = std::move(unique);

    QHash<QString, std::vector<size_t>> byName;
    QStringList order;
    for (size_t i = 0; i < list.persons.size(); ++i) {
        auto& group = byName[list.persons[i].name];
        if (group.empty()) order << list.persons[i].name;
        group.push_back(i);
    }
    QSet<QString> taken(order.cbegin(), order.cend());
    for (const QString& name : order) {
        const std::vector<size_t>& group = byName.value(name);
        if (group.size() < 2) continue;
        if (!distinct) {
            list.warnings << QStringLiteral("%1 contacts are named \"%2\"; the desktop keeps only the last one (%3)")
                                 .arg(group.size())
                                 .arg(name, hint);
            continue;
        }
        QHash<int, int> perYear; // how many of the group were born in each year
        for (size_t i : group)
            ++perYear[list.persons[i].year];
        QStringList given;
        for (size_t k = 0; k < group.size(); ++k) {
            Person& p = list.persons[group[k]];
            const bool yearTellsApart = p.year != 0 && perYear.value(p.year) == 1;
            p.name = freeName(name, yearTellsApart ? QString::number(p.year) : QString::number(k + 1), taken);
            taken.insert(p.name);
            if (k < kNamesShown) given << QStringLiteral("\"%1\"").arg(p.name);
        }
        if (group.size() > kNamesShown) given << QStringLiteral("and %1 more").arg(group.size() - kNamesShown);
        list.warnings << QStringLiteral("%1 contacts are named \"%2\"; sent as %3")
                             .arg(group.size())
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
