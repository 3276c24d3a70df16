// Composing the name, title and body of a birthday notification.
#include "reminders/NotificationText.h"

namespace lup::reminders {

namespace {
const QString kDaysPlaceholder = QStringLiteral("%days%");
}

QString NotificationName(int recNo, int daysAhead) {
    return QStringLiteral("LUP_%1_%2").arg(recNo).arg(daysAhead);
}

QString NotificationBody(const MessageTemplates& templates, int daysAhead, const QString& noYear, int age) {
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
    return n;
}

} // namespace lup::reminders
