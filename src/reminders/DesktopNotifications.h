// The notification centre on the desktop's org.freedesktop.Notifications service (session bus),
// with the tray balloon as fallback when no service answers. The only unit that speaks D-Bus.
#pragma once

#include "reminders/Notification.h"

#include <QString>
#include <memory>

namespace lup::reminders {

// A centre on the session bus. The fallback must outlive the centre. The server's capabilities are
// asked for at creation; presenting waits (for at most a short call timeout) only for that answer,
// once, and for the id of a toast of the same name still on its way; the toast itself is sent
// without waiting. When the service is missing or does not answer, the notification goes to
// fallback.showBalloon(Title, AlertBody) (once the failed call has come back) and the fact is logged
// (category lup.reminders).
std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback,
                                                                    const QString& appName = "Wiegenfestwecker");

// The same on the bus at busAddress (a private bus, as tests start one). An address that cannot be
// reached leaves the centre on its fallback.
std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback, const QString& appName,
                                                                    const QString& busAddress);

} // namespace lup::reminders
