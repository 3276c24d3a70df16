// The birthday scan: walks every row of the birthday list, works out the days-ahead value of each
// and presents a notification for every reminder the settings make due, and a belated one for a
// birthday on a day no scan covered (the machine off, asleep, or the program not running).
#pragma once

#include "reminders/BelatedDays.h"
#include "reminders/BirthdayDates.h"
#include "reminders/BirthdayRows.h"
#include "reminders/Clock.h"
#include "reminders/DateParse.h"
#include "reminders/Notification.h"
#include "reminders/NotificationText.h"
#include "reminders/ShortDateFormat.h"

#include <QDate>
#include <functional>
#include <vector>

namespace lup::storage {
class Table;
}

namespace lup::reminders {

class BirthdayScan {
public:
    // All must outlive the scan. Without a scanDays record no belated reminders are made.
    BirthdayScan(const Clock& clock, DateFormatSource& dateFormat, NotificationCenter& notificationCenter,
                 ScanDayRecord* scanDays = nullptr);

    // Opens the list on a person (row position and name); set, every birthday notification offers it
    // as its default action.
    std::function<void(int recNo, const QString& name)> OpenPerson;

    // One run over all rows from the first. Rows with an empty Birthday are skipped; a row whose text
    // is not a valid date is skipped too, the other rows are still evaluated, and afterwards the
    // DateError of the first such row is thrown. The date format is read once per run, today and the
    // settings once per row. Other errors (storage, presenting) end the run at once.
    // The days no scan covered (BelatedDays of the recorded day and the run's first today) are read
    // once; a row whose birthday fell on one of them gets a belated notification. A run that walked
    // every row (a DateError included) records its first today as the last scan day.
    void ScanBirthdays(BirthdayRows& rows, ReminderSettings& settings, const MessageTemplates& templates);
    // The same over the Birthdays cursor and the settings row of the Data cursor.
    void ScanBirthdays(storage::Table& tblBirthdays, storage::Table& tblData, const MessageTemplates& templates);

    // The reminder rules for the current row: today (always), one day ahead (Reminder1 = 1), then the
    // lead times Reminder2..4 (above 0 and equal to daysAhead), each presenting its own notification.
    void CheckReminders(const BirthdayRows& row, ReminderSettings& settings, const MessageTemplates& templates,
                        int daysAhead, QDate correctedBirth, QDate today);

    // Composes the notification for the current row and presents it.
    void PresentBirthdayNotification(const BirthdayRows& row, const MessageTemplates& templates, int daysAhead,
                                     QDate correctedBirth, QDate today);

private:
    void presentBelated(const BirthdayRows& row, const MessageTemplates& templates, const std::vector<QDate>& days,
                        QDate correctedBirth);
    void offerOpen(Notification& n, const BirthdayRows& row, const MessageTemplates& templates) const;

    const Clock& m_clock;
    DateFormatSource& m_dateFormat;
    NotificationCenter& m_notificationCenter;
    ScanDayRecord* m_scanDays;
};

} // namespace lup::reminders
