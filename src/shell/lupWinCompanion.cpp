// The companion endpoint of the main window: starting it with the window's components, the receipt
// of a birthday list, and telling the user of repeated failed pairings (and other notices).
#include "shell/Application.h"
#include "shell/DatabaseNotices.h"
#include "shell/LanguageTexts.h"
#include "shell/MessageBoxes.h"
#include "shell/lupWinUnit.h"
#include "companion/link/Frame.h"
#include "companion/link/ListText.h"
#include "reminders/DateParse.h"
#include "shell/ShellServices.h"

#include <QHostInfo>
#include <QTimer>

namespace lup::shell {

void TlupWinForm::startCompanionEndpoint() {
    if (!m_services.companionConfig) return;
    QString failure;
    try {
        companion::EndpointConfig config = m_services.companionConfig();
        const QString code = config.pairingPassword;
        const quint16 configuredPort = config.tcpPort;
        const QString bondsTrouble = config.bondsTrouble;
        auto endpoint = std::make_unique<companion::Endpoint>(std::move(config));
        endpoint->OnResourceReceived = [this](const companion::Resource& resource,
                                              std::function<void(const companion::Reply&)> sendReply) {
            runGuarded(*m_services.messages, [&] { TethProResourceReceived(resource, sendReply); });
        };
        endpoint->OnRepeatedPairingFailures = [this](std::function<void()> shown) {
            runGuarded(*m_services.messages, [&] { TethProRepeatedPairingFailures(std::move(shown)); });
        };
        endpoint->OnCodeStateChanged = [this](const QString& code, int wrongCodes, bool paused) {
            if (!m_services.storePairingState) return;
            try {
                m_services.storePairingState({code, wrongCodes, paused});
            } catch (const std::exception& e) {
                logMessage(QString::fromUtf8(e.what()));
            }
        };
        endpoint->OnBonded = [this](const QString& name, const QString& address) {
            runGuarded(*m_services.messages, [&] { TethProBonded(name, address); });
        };
        endpoint->OnConnectionsEnded = [this] { m_memoryRelease.schedule(); };
        endpoint->start();
        TethPro = std::move(endpoint);
        m_pairingCode = code;
        setPairingValue(code);
        if (!bondsTrouble.isEmpty()) {
            // Logged where it was found; the user is told too, since bonded companions are refused now.
            const QString text = bondFileTroubleText(bondsTrouble);
            QTimer::singleShot(0, this, [this, text] { tellUser(QStringLiteral("BONDS"), text); });
        }
        if (configuredPort != 0 && TethPro->tcpPort() != configuredPort) {
            // Another desktop on this machine holds the port: the companion needs to be told this one.
            setCompanionAddress(QStringLiteral("%1:%2").arg(QHostInfo::localHostName()).arg(TethPro->tcpPort()));
        }
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (!failure.isEmpty()) {
        // Shown once the message loop runs, so that the start-up sequence is not held up by the box.
        QTimer::singleShot(0, this, [this, failure] { m_services.messages->ShowError(failure); });
    }
}

void TlupWinForm::TethProResourceReceived(const companion::Resource& AResource,
                                          const std::function<void(const companion::Reply&)>& sendReply) {
    if (!dbFunctions || !tblBirthdays.Active()) retryStartupNow();
    if (!dbFunctions || !tblBirthdays.Active()) {
        // Start-up did not get as far as the list: nothing can be replaced, and the desktop shows nothing.
        sendReply({false, QStringLiteral("the desktop's birthday list is not available (its database did not open)")});
        return;
    }
    // The list is stored as it arrives; the companion is told which birthdays the desktop cannot read.
    const reminders::ShortDateFormat format = m_services.dateFormat->current();
    const int year = m_services.clock->today().year();
    std::vector<companion::ListEntry> unreadable;
    const auto listText = AResource.kind == companion::Resource::Kind::Text
                              ? std::optional<QString>(AResource.text)
                              : companion::decodeUtf8Strict(AResource.bytes);
    if (listText) {
        unreadable = companion::unreadableBirthdays(
            companion::readListEntries(companion::splitListFields(*listText)),
            [&](const QString& birthday) { return reminders::TryParseDate(birthday, format, year).isValid(); });
    }
    const auto reply = [&](companion::Reply r) {
        if (r.applied && !unreadable.empty()) {
            r.unreadableBirthdays = true;
            const QString note = companion::unreadableBirthdaysReason(unreadable, companionDateFormat(format));
            r.reason = r.reason.isEmpty() ? note : r.reason + QStringLiteral("; ") + note;
        }
        sendReply(r);
    };
    // The companion is answered from inside, as soon as the list is committed or rolled back.
    const companion::ImportOutcome outcome =
        companion::receiveBirthdayList(AResource, *this, dbConnection, tblBirthdays, *dbFunctions, reply,
                                       m_services.listStamps.get());
    if (outcome.storeFailure != companion::StoreFailure::None) {
        // Told without a box, so that nothing waits for the user: one notice for each list.
        const QString text = listNotStoredText(outcome.storeFailure, outcome.failureDetail);
        logMessage(text);
        tellUser(QStringLiteral("LIST_NOT_STORED"), text);
    }
    m_memoryRelease.schedule(); // the import's rows and the page cache it filled
    if (!outcome.messages.isEmpty()) m_services.messages->ShowMessage(outcome.messages.join(QLatin1Char('\n')));
}

void TlupWinForm::TethProRepeatedPairingFailures(std::function<void()> shown) {
    // The endpoint drew a new code after the budget of wrong codes was used up (and had it stored); it
    // takes effect once the settings window has been opened.
    const QString code = TethPro ? TethPro->pairingCode() : QString();
    if (!code.isEmpty() && code != m_pairingCode) {
        m_pairingCode = code;
        setPairingValue(code);
    }
    const QString text = repeatedPairingFailuresText();
    logMessage(text);
    tellUser(QStringLiteral("PAIRING"), text, std::move(shown));
}

void TlupWinForm::TethProBonded(const QString& name, const QString& address) {
    const QString text = newCompanionText(name, address);
    logMessage(text);
    // Each bond a notice of its own: a second one must not replace the first unseen.
    tellUser(QStringLiteral("COMPANION_") + QString::number(++m_bondNotices), text);
}

void TlupWinForm::tellUser(const QString& key, const QString& text, std::function<void()> shown) {
    reminders::Notification notice;
    notice.Name = QStringLiteral("LUP_NOTICE_") + key;
    notice.Title = windowTitle();
    notice.AlertBody = text;
    notice.Shown = std::move(shown);
    NotificationCenter->PresentNotification(notice);
}

void TlupWinForm::showReceiptBalloon(const QString& title, const QString& text) {
    // The same way as every other notice: the notification service where there is one (a click
    // opens the list), the tray balloon only without one.
    reminders::Notification notice;
    notice.Name = QStringLiteral("LUP_NOTICE_LIST_RECEIVED");
    // Under the application's name in the applied language, as everywhere else.
    (void)title;
    notice.Title = windowTitle();
    notice.AlertBody = text;
    notice.Activated = [this] { runGuarded(*m_services.messages, [this] { popUpcomingClick(); }); };
    notice.ActionLabel = Templates.builtIn.openList;
    NotificationCenter->PresentNotification(notice);
}

void TlupWinForm::setTrayHint(const QString& hint) {
    (void)hint;
    TrayIcon.setHint(windowTitle());
}

QString TlupWinForm::currentMessage8() {
    return shell::currentMessage8(tblLanguage);
}

} // namespace lup::shell
