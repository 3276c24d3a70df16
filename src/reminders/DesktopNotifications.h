// The notification centre on the desktop's org.freedesktop.Notifications service (session bus),
// with the tray balloon as fallback when no service answers. The only unit that speaks D-Bus.
#pragma once

#include "reminders/Notification.h"

#include <QString>
#include <chrono>
#include <memory>

namespace lup::reminders {

// How long the centre waits for the notification service to answer one call before it takes the
// service for gone. Nothing blocks meanwhile; presentations queue up behind the call.
inline constexpr std::chrono::milliseconds kNotificationReplyTimeout{25000};

// A centre on the session bus. The fallback must outlive the centre.
//
// Presenting never waits for the service: the notification joins a queue and the call returns. The
// queue is sent one call at a time, each as soon as the answer to the one before has come in, so a
// slow or stopped service costs the caller nothing, and a name presented again while its earlier
// toast is still on its way replaces that toast once the service has answered (a waiting
// presentation of the same name is simply overwritten by the newer one). The server's capabilities
// are asked for at creation and again after the service changed or failed; the body is escaped when
// it announces body-markup. Every notification carries the installed icon's name (lupWin) and the
// desktop entry, and the image (hint image-data) when one is given; one that StaysUntilClosed is sent with no expiry (0), the others with the service's
// default (-1). Where the service announces actions, a notification with an Activated handler offers
// it as its default action, and the service's ActionInvoked for that toast calls it (once per click;
// forgotten when the toast closes or is replaced by a presentation without one).
//
// When the service is missing, vanishes, or does not answer within replyTimeout, the notification
// goes to fallback.showBalloon(Title, AlertBody, Shown), and so does everything still queued behind
// it (a call the service refuses with an error goes there alone); the fact is logged once (category
// lup.reminders). A name whose new toast timed out is sent as new the next time; a name whose
// replacing call timed out keeps its id, which the service keeps whether or not it carried the
// replacement out. After a timeout the next presentation asks the service again, so a service that
// comes back is used again. A notification's Shown is called once the service has taken it, or
// goes with it to the fallback.
std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback,
                                                                    const QString& appName = "Wiegenfestwecker",
                                                                    const NotificationImage& image = {});

// The same on the bus at busAddress (a private bus, as tests start one). An address that cannot be
// reached leaves the centre on its fallback.
std::unique_ptr<NotificationCenter>
createDesktopNotificationCenter(BalloonFallback& fallback, const QString& appName, const QString& busAddress,
                                std::chrono::milliseconds replyTimeout = kNotificationReplyTimeout,
                                const NotificationImage& image = {});

} // namespace lup::reminders
