// Composing a birthday notification from the language's message templates: its name (key), title
// and body, with the age unless the birth year is not given.
#pragma once

#include "reminders/Notification.h"

#include <QString>

namespace lup::reminders {

// The six templates of the current language: 0/1 for today, 2/3 for tomorrow, 4/5 for two or more
// days ahead ("%days%" stands for the number of days); the odd ones are followed by the age.
struct MessageTemplates {
    QString sMsg0, sMsg1, sMsg2, sMsg3, sMsg4, sMsg5;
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

} // namespace lup::reminders
