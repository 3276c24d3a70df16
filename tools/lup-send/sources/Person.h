// What every source of birthdays (a vCard file, a folder of cards, a CardDAV address book) yields:
// persons with name and date, whether the year is known, and warnings for what it had to leave out.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace lup::send {

struct Person {
    QString name;
    int year = 0; // 0: the year is not known
    int month = 0;
    int day = 0;

    bool operator==(const Person&) const = default;
};

struct Persons {
    std::vector<Person> persons;
    QStringList warnings; // one line each, for stderr
    int withoutBirthday = 0;

    void append(Persons&& other) {
        persons.insert(persons.end(), other.persons.begin(), other.persons.end());
        warnings += other.warnings;
        withoutBirthday += other.withoutBirthday;
    }
};

// One source of birthdays. read() throws SourceError (or UsageError for unusable local input).
class BirthdaySource {
public:
    virtual ~BirthdaySource() = default;
    virtual Persons read() = 0;
};

} // namespace lup::send
