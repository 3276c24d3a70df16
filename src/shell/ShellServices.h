// What the main window gets from outside: message boxes, clock, date format, the notification
// centre, the midnight alarm, the companion settings and the way to end the message loop.
// The desktop fills them with the real services; widget tests put fakes in.
#pragma once

#include "companion/desktop/Endpoint.h"
#include "companion/link/PairingSettings.h"
#include "reminders/BelatedDays.h"
#include "reminders/Clock.h"
#include "reminders/Notification.h"
#include "reminders/ShortDateFormat.h"
#include "reminders/WallClockAlarm.h"

#include <chrono>
#include <vector>

#include <functional>
#include <memory>

namespace lup::shell {

class MessageBoxes;

struct ShellServices {
    MessageBoxes* messages = nullptr;
    const reminders::Clock* clock = nullptr;
    reminders::DateFormatSource* dateFormat = nullptr;
    // Builds the notification centre; the fallback (the tray balloon) outlives it.
    std::function<std::unique_ptr<reminders::NotificationCenter>(reminders::BalloonFallback&)> makeNotificationCenter;
    // Builds the midnight timer's wall-clock alarm; empty: the real timerfd.
    std::function<std::unique_ptr<reminders::WallClockAlarm>()> makeAlarm;
    // The companion endpoint's configuration. Empty: no endpoint. Throwing: its message is shown once
    // and the endpoint stays off.
    std::function<companion::EndpointConfig()> companionConfig;
    // Where what the desktop last applied is kept (stated to companions in the Facts); empty: nowhere.
    std::shared_ptr<companion::ListStampFile> listStamps;
    // Stores the pairing code with its count of wrong codes whenever the endpoint changes them; empty:
    // not stored (tests).
    std::function<void(const companion::PairingState& state)> storePairingState;
    // Ends the message loop.
    std::function<void()> terminate;
    // Where the day of the last completed scan is kept; null: nowhere, and no belated reminders.
    std::shared_ptr<reminders::ScanDayRecord> scanDays;
    // Whether the desktop offers a tray; empty: ask Qt.
    std::function<bool()> trayAvailable;
    // When a start-up that failed for a passing reason is tried again; empty: 5 s, 30 s, then every 3 min.
    std::vector<std::chrono::milliseconds> startupRetryDelays;
};

// The companion's date-format text for a short date format: the field letters in order joined by
// the separator, e.g. "d.m.y".
QString companionDateFormat(const reminders::ShortDateFormat& format);

// The real services of a desktop session (clock, date format and boxes owned by the caller).
ShellServices desktopServices(MessageBoxes& messages, const reminders::Clock& clock,
                              reminders::DateFormatSource& dateFormat);

} // namespace lup::shell
