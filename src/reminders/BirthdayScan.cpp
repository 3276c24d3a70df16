// The birthday scan and the reminder rules.
#include "reminders/BirthdayScan.h"

#include <optional>

namespace lup::reminders {

BirthdayScan::BirthdayScan(const Clock& clock, DateFormatSource& dateFormat, NotificationCenter& notificationCenter,
                           ScanDayRecord* scanDays)
    : m_clock(clock), m_dateFormat(dateFormat), m_notificationCenter(notificationCenter), m_scanDays(scanDays) {}

void BirthdayScan::ScanBirthdays(BirthdayRows& rows, ReminderSettings& settings, const MessageTemplates& templates) {
    const ShortDateFormat format = m_dateFormat.current();
    // Fixed before the loop, so a scan that runs past midnight records the day it began and does
    // not claim the new one as covered.
    const QDate runDay = m_clock.today();
    // Has to be read before recordScanDay below replaces the last day.
    const std::vector<QDate> belated =
        m_scanDays ? BelatedDays(m_scanDays->lastScanDay(), runDay) : std::vector<QDate>();
    // One unreadable text must not silence the rows after it: remember it and raise it at the end.
    std::optional<DateError> firstError;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString text = rows.Birthday();
        if (text.isEmpty()) continue;
        const QDate today = m_clock.today();
        const QDate birth = TryParseDate(text, format, today.year());
        if (!birth.isValid()) {
            // Only the first unreadable text is kept; the row gets no reminders.
            if (!firstError) firstError.emplace(text);
            continue;
        }
        const QDate corrected = CorrectCentury(birth, today.year());
        CheckReminders(rows, settings, templates, DaysAhead(corrected, today), corrected, today);
        presentBelated(rows, templates, belated, corrected);
    }
    // Every row was seen: the days up to this one are covered, whatever a row's text was.
    if (m_scanDays) m_scanDays->recordScanDay(runDay);
    // Thrown after the day is recorded, so one bad text does not make the next scan announce the
    // same belated days again.
    if (firstError) throw *firstError;
}

void BirthdayScan::presentBelated(const BirthdayRows& row, const MessageTemplates& templates,
                                  const std::vector<QDate>& days, QDate correctedBirth) {
    for (const QDate day : days) {
        // Skips days before the birth and days that are not the birthday. Someone born on 29
        // February 2000 matches 28 February 2023 and is given the age 23.
        if (correctedBirth > day || BirthdayInYear(correctedBirth, day.year()) != day) continue;
        Notification n = ComposeBelatedNotification(templates.builtIn, row.RecNo(), row.Name(), row.NoYear(), day,
                                                    day.year() - correctedBirth.year());
        offerOpen(n, row, templates);
        m_notificationCenter.PresentNotification(n);
    }
}

void BirthdayScan::offerOpen(Notification& n, const BirthdayRows& row, const MessageTemplates& templates) const {
    if (!OpenPerson) return;
    // Number and name are copied now, because the cursor will have moved on by the time the
    // notification is activated.
    n.Activated = [open = OpenPerson, recNo = row.RecNo(), name = row.Name()] { open(recNo, name); };
    n.ActionLabel = templates.builtIn.openList;
}

// The checks are independent and each match presents its own notification: with Reminder1 and
// Reminder2 both 1, a birthday tomorrow is presented twice. A lead above 365 never matches, as
// DaysAhead does not go beyond that.
void BirthdayScan::CheckReminders(const BirthdayRows& row, ReminderSettings& settings,
                                  const MessageTemplates& templates, int daysAhead, QDate correctedBirth, QDate today) {
    const ReminderValues values = settings.read();
    if (daysAhead == 0) PresentBirthdayNotification(row, templates, 0, correctedBirth, today);
    if (values.Reminder1 == 1 && daysAhead == 1) PresentBirthdayNotification(row, templates, 1, correctedBirth, today);
    for (const int64_t lead : {values.Reminder2, values.Reminder3, values.Reminder4}) {
        if (lead > 0 && lead == daysAhead)
            PresentBirthdayNotification(row, templates, daysAhead, correctedBirth, today);
    }
}

// The age is the one reached on the coming birthday: born 2 January 1990 and seen on 31 December
// 2024, the person is two days from turning 35, not 34.
void BirthdayScan::PresentBirthdayNotification(const BirthdayRows& row, const MessageTemplates& templates,
                                               int daysAhead, QDate correctedBirth, QDate today) {
    Notification notification = ComposeBirthdayNotification(templates, row.RecNo(), row.Name(), row.NoYear(),
                                                            daysAhead, AgeAtNextBirthday(correctedBirth, today));
    offerOpen(notification, row, templates);
    m_notificationCenter.PresentNotification(notification);
}

} // namespace lup::reminders
