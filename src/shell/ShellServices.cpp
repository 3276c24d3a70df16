#include "shell/ShellServices.h"

#include "companion/PairingSettings.h"
#include "reminders/DesktopNotifications.h"

#include <QApplication>
#include <QCoreApplication>

namespace lup::shell {

QString companionDateFormat(const reminders::ShortDateFormat& format) {
    return format.pattern();
}

ShellServices desktopServices(MessageBoxes& messages, const reminders::Clock& clock,
                              reminders::DateFormatSource& dateFormat) {
    ShellServices s;
    s.messages = &messages;
    s.clock = &clock;
    s.dateFormat = &dateFormat;
    s.makeNotificationCenter = [](reminders::BalloonFallback& fallback) {
        return reminders::createDesktopNotificationCenter(fallback);
    };
    s.companionConfig = [&dateFormat] {
        const companion::CompanionSettings settings = companion::loadOrCreateCompanionSettings();
        companion::EndpointConfig config;
        config.pairingPassword = settings.pairingPassword;
        config.tcpPort = settings.port;
        config.dateFormat = companionDateFormat(dateFormat.current());
        return config;
    };
    s.terminate = [] {
        // A box open at this moment runs a loop of its own, and before the message loop has started
        // quit() does nothing at all: close every window first, the boxes among them.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    };
    return s;
}

} // namespace lup::shell
