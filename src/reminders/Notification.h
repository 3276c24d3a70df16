// A desktop notification as the reminders compose it, the centre that presents it, and the tray
// balloon the desktop centre falls back on when no notification service runs.
#pragma once

#include <QString>

namespace lup::reminders {

struct Notification {
    QString Name;      // key: presenting a name whose toast is still shown replaces that toast
    QString Title;     // first, emphasised line (plain text)
    QString AlertBody; // text below the title (plain text; the centre escapes it where needed)
    bool EnableSound = true;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Shows the notification now. The object stays the caller's.
    virtual void PresentNotification(const Notification& notification) = 0;
};

// Implemented by the shell with the tray icon's balloon.
class BalloonFallback {
public:
    virtual ~BalloonFallback() = default;
    virtual void showBalloon(const QString& title, const QString& text) = 0;
};

} // namespace lup::reminders
