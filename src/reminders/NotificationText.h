// Composing a birthday notification from the language's message templates: its name (key), title
// and body, with the age unless the birth year is not given.
#pragma once

#include "reminders/Notification.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace lup::reminders {

// Texts the program brings along in the language of its captions (not from the Language table).
struct BuiltInReminderTexts {
    QString belated;        // a birthday on a day no scan covered; "%weekday%" stands for the day's name
    QString belatedWithAge; // the same with the age: "%weekday%", "%age%"
    QStringList weekdays;   // Monday first, seven names
    QString openList;       // the label of a notification's default action
};

// The six templates of the current language: 0/1 for today, 2/3 for tomorrow, 4/5 for two or more
// days ahead ("%days%" stands for the number of days); the odd ones are followed by the age. Then the
// built-in texts of the same language.
struct MessageTemplates {
    QString sMsg0, sMsg1, sMsg2, sMsg3, sMsg4, sMsg5;
    BuiltInReminderTexts builtIn;
};

// "LUP_<position>_<days ahead>": unique per row and value, so one person's toast never replaces
// another's.
QString NotificationName(int recNo, int daysAhead);

// The body for daysAhead (0 or more); noYear exactly "1" means the birth year is not given and the
// age is left out. Only the first "%days%" is replaced; a template without it is kept whole.
QString NotificationBody(const MessageTemplates& templates, int daysAhead, const QString& noYear, int age);

// Name, title (the person's name), body and sound of one reminder.
Notification ComposeBirthdayNotification(const MessageTemplates& templates, int recNo, const QString& name,
                                         const QString& noYear, int daysAhead, int age);

// "LUP_<position>_on_<yyyy-MM-dd>": the belated notification of one row for one past day.
QString BelatedNotificationName(int recNo, QDate day);

// The body of a belated notification for a birthday on day, on which the person turned age (left
// out when noYear is exactly "1"). A weekday missing from the texts is written as the date.
QString BelatedBody(const BuiltInReminderTexts& texts, QDate day, const QString& noYear, int age);

// Name, title (the person's name), body and sound of a belated reminder; it stays until closed.
Notification ComposeBelatedNotification(const BuiltInReminderTexts& texts, int recNo, const QString& name,
                                        const QString& noYear, QDate day, int age);

} // namespace lup::reminders
