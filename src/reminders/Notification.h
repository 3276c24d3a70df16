// A desktop notification as the reminders compose it, the centre that presents it, and the tray
// balloon the desktop centre falls back on when no notification service runs.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace lup::reminders {

struct Notification {
    QString Name;      // key: presenting a name whose toast is still shown replaces that toast
    QString Title;     // first, emphasised line (plain text)
    QString AlertBody; // text below the title (plain text; the centre escapes it where needed)
    bool EnableSound = true;
    // Called once the user has been shown it: the notification service took it, or the fallback
    // showed it. Never called for a notification that was not shown; a newer presentation of the
    // same name that stands in for it before it went out calls it too.
    std::function<void()> Shown = {};
    // A birthday today: the notification stays until the user closes it (no expiry); otherwise the
    // notification service's own time applies.
    bool StaysUntilClosed = false;
    // The default action (a click on the notification), offered where the service announces actions;
    // ActionLabel names it for services that show it. Empty: no action.
    std::function<void()> Activated = {};
    QString ActionLabel = {};
};

// The application's icon as pixels (8-bit RGBA, row by row), sent along with each notification so
// that a service shows it whether or not it finds the installed icon by name.
struct NotificationImage {
    int width = 0;
    int height = 0;
    QByteArray rgba;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Shows the notification now. The object stays the caller's.
    virtual void PresentNotification(const Notification& notification) = 0;
    // The application's name the notifications are sent under (it follows the language).
    virtual void setApplicationName(const QString& name) { (void)name; }
};

// Implemented by the shell with the tray icon's balloon. Nothing handed to it is dropped: what cannot
// be shown at once waits until it can. `shown`, when set, is called once it has been shown.
class BalloonFallback {
public:
    virtual ~BalloonFallback() = default;
    virtual void showBalloon(const QString& title, const QString& text, std::function<void()> shown) = 0;
};

} // namespace lup::reminders
