// The scan's inputs read through the storage layer's table cursors.
#include "reminders/BirthdayRows.h"

#include "reminders/BirthdayScan.h"
#include "storage/Table.h"

namespace lup::reminders {

// Moves the caller's own cursor, as the adapter holds only a reference; the table must outlive it.
void TableBirthdayRows::First() {
    m_table.First();
}
void TableBirthdayRows::Next() {
    m_table.Next();
}
bool TableBirthdayRows::Eof() const {
    return m_table.Eof();
}
int TableBirthdayRows::RecNo() const {
    return m_table.RecNo();
}
QString TableBirthdayRows::Birthday() const {
    return m_table.FieldByName(QStringLiteral("Birthday")).AsString();
}
QString TableBirthdayRows::Name() const {
    return m_table.FieldByName(QStringLiteral("Name")).AsString();
}
QString TableBirthdayRows::NoYear() const {
    return m_table.FieldByName(QStringLiteral("NoYear")).AsString();
}

ReminderValues TableReminderSettings::read() {
    // Without a row there are no fields to read. The zeros returned switch off the advance
    // reminders, while CheckReminders still announces a birthday on its day.
    if (m_table.IsEmpty()) return {};
    ReminderValues values;
    values.Reminder1 = m_table.FieldByName(QStringLiteral("Reminder1")).AsInteger();
    values.Reminder2 = m_table.FieldByName(QStringLiteral("Reminder2")).AsInteger();
    values.Reminder3 = m_table.FieldByName(QStringLiteral("Reminder3")).AsInteger();
    values.Reminder4 = m_table.FieldByName(QStringLiteral("Reminder4")).AsInteger();
    return values;
}

// Both adapters live only for this call. The scan walks tblBirthdays from its first row, but
// tblData is read where its cursor stands, so the caller must have it on the settings row.
void BirthdayScan::ScanBirthdays(storage::Table& tblBirthdays, storage::Table& tblData,
                                 const MessageTemplates& templates) {
    TableBirthdayRows rows(tblBirthdays);
    TableReminderSettings settings(tblData);
    ScanBirthdays(rows, settings, templates);
}

} // namespace lup::reminders
