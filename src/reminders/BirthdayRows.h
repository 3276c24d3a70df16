// The two inputs of the scan as small interfaces: the rows of the birthday list under a cursor,
// and the reminder settings; with adapters over the storage layer's table cursor.
#pragma once

#include <QString>
#include <cstdint>

namespace lup::storage {
class Table;
}

namespace lup::reminders {

// A cursor over the birthday list in ascending _id order; the text accessors read the current row.
class BirthdayRows {
public:
    virtual ~BirthdayRows() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual int RecNo() const = 0; // 1-based position of the current row
    virtual QString Birthday() const = 0;
    virtual QString Name() const = 0;
    virtual QString NoYear() const = 0; // as text: exactly "1" means the year is not given
};

struct ReminderValues {
    int64_t Reminder1 = 0; // 1: also one day ahead
    int64_t Reminder2 = 0; // lead times in days; 0 or below: off
    int64_t Reminder3 = 0;
    int64_t Reminder4 = 0;
};

// The settings row; read afresh every time a row is evaluated.
class ReminderSettings {
public:
    virtual ~ReminderSettings() = default;
    virtual ReminderValues read() = 0;
};

// The Birthdays cursor as BirthdayRows (columns Birthday, Name, NoYear).
class TableBirthdayRows final : public BirthdayRows {
public:
    explicit TableBirthdayRows(storage::Table& table) : m_table(table) {}
    void First() override;
    void Next() override;
    bool Eof() const override;
    int RecNo() const override;
    QString Birthday() const override;
    QString Name() const override;
    QString NoYear() const override;

private:
    storage::Table& m_table;
};

// The Data cursor's current (first) row as settings; an empty table reads as all off, NULL as 0.
class TableReminderSettings final : public ReminderSettings {
public:
    explicit TableReminderSettings(storage::Table& table) : m_table(table) {}
    ReminderValues read() override;

private:
    storage::Table& m_table;
};

} // namespace lup::reminders
