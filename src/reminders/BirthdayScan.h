// The birthday scan: walks every row of the birthday list, works out the days-ahead value of each
// and presents a notification for every reminder the settings make due.
#pragma once

#include "reminders/BirthdayDates.h"
#include "reminders/BirthdayRows.h"
#include "reminders/Clock.h"
#include "reminders/DateParse.h"
#include "reminders/Notification.h"
#include "reminders/NotificationText.h"
#include "reminders/ShortDateFormat.h"

#include <QDate>

namespace lup::storage {
class Table;
}

namespace lup::reminders {

class BirthdayScan {
public:
    // All three must outlive the scan.
    BirthdayScan(const Clock& clock, DateFormatSource& dateFormat, NotificationCenter& notificationCenter);

    // One run over all rows from the first. Rows with an empty Birthday are skipped; a row whose text
    // is not a valid date is skipped too, the other rows are still evaluated, and afterwards the
    // DateError of the first such row is thrown. The date format is read once per run, today and the
    // settings once per row. Other errors (storage, presenting) end the run at once.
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
    const Clock& m_clock;
    DateFormatSource& m_dateFormat;
    NotificationCenter& m_notificationCenter;
};

} // namespace lup::reminders
