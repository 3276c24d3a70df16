// Composing the name, title and body of a birthday notification.
#include "reminders/NotificationText.h"

namespace lup::reminders {

namespace {
// Builds the notifications for birthdays ahead and for those noticed afterwards. Both kinds take
// the same path: a key from the row position and the day, the person's name as title, and a body
// chosen by whether the birth year is given, with its placeholders filled in. The callbacks and
// the action label are left empty here.
const QString kDaysPlaceholder = QStringLiteral("%days%");
const QString kWeekdayPlaceholder = QStringLiteral("%weekday%");
const QString kAgePlaceholder = QStringLiteral("%age%");
} // namespace

QString NotificationName(int recNo, int daysAhead) {
    // Row 7 two days ahead gives "LUP_7_2" and a day later "LUP_7_1", so the later reminder does
    // not replace the earlier one, while a repeat on the same day does.
    return QStringLiteral("LUP_%1_%2").arg(recNo).arg(daysAhead);
}

QString NotificationBody(const MessageTemplates& templates, int daysAhead, const QString& noYear, int age) {
    // Only the exact text "1" hides the age; an empty value counts as a given year.
    const bool yearGiven = noYear != QLatin1String("1");
    QString body;
    if (daysAhead == 0) {
        body = yearGiven ? templates.sMsg1 : templates.sMsg0;
    } else if (daysAhead == 1) {
        body = yearGiven ? templates.sMsg3 : templates.sMsg2;
    } else {
        body = yearGiven ? templates.sMsg5 : templates.sMsg4;
        const qsizetype p = body.indexOf(kDaysPlaceholder);
        if (p >= 0) body.replace(p, kDaysPlaceholder.size(), QString::number(daysAhead));
    }
    // The age always goes at the very end, so "In %days% days turns" with 3 and 40 becomes "In 3
    // days turns 40".
    if (yearGiven) body += u' ' + QString::number(age);
    return body;
}

Notification ComposeBirthdayNotification(const MessageTemplates& templates, int recNo, const QString& name,
                                         const QString& noYear, int daysAhead, int age) {
    Notification n;
    n.Name = NotificationName(recNo, daysAhead);
    n.Title = name;
    n.AlertBody = NotificationBody(templates, daysAhead, noYear, age);
    n.EnableSound = true;
    // Today's birthday waits for the person; the ones ahead come again on later days.
    n.StaysUntilClosed = daysAhead == 0;
    return n;
}

QString BelatedNotificationName(int recNo, QDate day) {
    // The date keeps this key the same on whichever later day it is composed.
    return QStringLiteral("LUP_%1_on_%2").arg(recNo).arg(day.toString(Qt::ISODate));
}

QString BelatedBody(const BuiltInReminderTexts& texts, QDate day, const QString& noYear, int age) {
    const bool yearGiven = noYear != QLatin1String("1");
    // Qt counts Monday as 1 and Sunday as 7, hence the shift to a list index. An invalid date has
    // weekday 0, gives -1 and fails the range check below.
    const qsizetype weekday = day.dayOfWeek() - 1;
    const QString dayName = weekday >= 0 && weekday < texts.weekdays.size() ? texts.weekdays.at(weekday)
                                                                           : day.toString(Qt::ISODate);
    QString body = yearGiven ? texts.belatedWithAge : texts.belated;
    body.replace(kWeekdayPlaceholder, dayName);
    if (yearGiven) body.replace(kAgePlaceholder, QString::number(age));
    return body;
}

Notification ComposeBelatedNotification(const BuiltInReminderTexts& texts, int recNo, const QString& name,
                                        const QString& noYear, QDate day, int age) {
    Notification n;
    n.Name = BelatedNotificationName(recNo, day);
    n.Title = name;
    n.AlertBody = BelatedBody(texts, day, noYear, age);
    n.EnableSound = true;
    // Announced once only, after days away: it waits for the person like today's.
    n.StaysUntilClosed = true;
    return n;
}

} // namespace lup::reminders
