// The notification centre on the desktop's org.freedesktop.Notifications service (session bus),
// with the tray balloon as fallback when no service answers. The only unit that speaks D-Bus.
#pragma once

#include "reminders/Notification.h"

#include <QString>
#include <memory>

namespace lup::reminders {

// A centre on the session bus. The fallback must outlive the centre. Presenting blocks for at most
// a short call timeout; when the service is missing or does not answer, the notification goes to
// fallback.showBalloon(Title, AlertBody) and the fact is logged (category lup.reminders).
std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback,
                                                                    const QString& appName = "Wiegenfestwecker");

// The same on the bus at busAddress (a private bus, as tests start one). An address that cannot be
// reached leaves the centre on its fallback.
std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback, const QString& appName,
                                                                    const QString& busAddress);

} // namespace lup::reminders
