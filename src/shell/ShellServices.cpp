/*
 * Gathers what the main window needs from a desktop session into one ShellServices, mostly as
 * lambdas that run later. The message boxes, clock and date format stay with the caller and are
 * held by pointer or reference, so they must outlive the result and its lambdas. The settings, the
 * bonds and the date format are read anew on each call of companionConfig, not when
 * desktopServices() runs.
 */
#include "shell/ShellServices.h"

#include "companion/link/Bonds.h"
#include "companion/link/PairingSettings.h"
#include "shell/MessageBoxes.h"
#include "shell/Tray.h"
#include "reminders/DesktopNotifications.h"
#include "reminders/LastScanDayFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHostInfo>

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
        return reminders::createDesktopNotificationCenter(fallback, QStringLiteral("Wiegenfestwecker"),
                                                          applicationIconImage());
    };
    // Shared ownership, because the window's listStamps and the lastList callback below use the
    // same object, and an EndpointConfig holding that callback may outlive this ShellServices.
    auto stamps = std::make_shared<companion::ListStampFile>(companion::ListStampFile::defaultPath());
    s.listStamps = stamps;
    s.scanDays = std::make_shared<reminders::LastScanDayFile>(reminders::lastScanDayPath());
    s.companionConfig = [&dateFormat, stamps] {
        const companion::CompanionSettings settings = companion::loadOrCreateCompanionSettings();
        companion::EndpointConfig config;
        config.pairingPassword = settings.pairingPassword;
        config.wrongCodes = settings.wrongCodes;
        config.codePaused = settings.codePaused;
        config.tcpPort = settings.port;
        // The text is fixed at this moment: a later change of the short date format reaches an
        // endpoint only through a new call of companionConfig.
        config.dateFormat = companionDateFormat(dateFormat.current());
        config.lastList = [stamps] { return stamps->load(); };
        // With USER unset on a host called desk this gives "someone@desk".
        config.desktopName = QStringLiteral("%1@%2").arg(qEnvironmentVariable("USER", QStringLiteral("someone")),
                                                         QHostInfo::localHostName());
        // Without a usable bond file the link still pairs by the code; only bonds are off.
        try {
            auto bonds = std::make_shared<companion::DesktopBondStore>(companion::DesktopBondStore::defaultPath());
            if (const QString warning = bonds->exposureWarning(); !warning.isEmpty()) logMessage(warning);
            config.desktopId = bonds->desktopId();
            // Moved in last, after desktopId() has succeeded: a throw from any call before this
            // leaves config.bonds as EndpointConfig made it, and the catch below only records the
            // trouble.
            config.bonds = std::move(bonds);
        } catch (const std::exception& e) {
            config.bondsTrouble = QString::fromUtf8(e.what());
            logMessage(QStringLiteral("companions cannot bond: %1").arg(config.bondsTrouble));
        }
        return config;
    };
    s.storePairingState = [](const companion::PairingState& state) {
        companion::storePairingStateAt(companion::companionSettingsPath(), state);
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
