// org.freedesktop.Notifications as the notification centre: names map to the ids the server gave,
// so a name whose toast is still shown replaces it; the tray balloon stands in when no server runs.
#include "reminders/DesktopNotifications.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace lup::reminders {

Q_LOGGING_CATEGORY(lcNotifications, "lup.reminders")

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Presenting runs on the UI thread inside the scan: wait for the server only briefly.
constexpr int kCallTimeoutMs = 1500;

QString escapeMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

class DBusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    DBusNotificationCenter(BalloonFallback& fallback, QString appName, QDBusConnection bus, QString ownedConnection)
        : m_fallback(fallback), m_appName(std::move(appName)), m_bus(std::move(bus)),
          m_ownedConnection(std::move(ownedConnection)), m_watcher(kService, m_bus) {
        if (!m_bus.isConnected()) return;
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
        // A new server knows nothing of the old one's ids or capabilities.
        connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            m_shown.clear();
            m_bodyMarkup.reset();
        });
    }

    ~DBusNotificationCenter() override {
        if (m_bus.isConnected())
            m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                             SLOT(onNotificationClosed(uint, uint)));
        if (!m_ownedConnection.isEmpty()) QDBusConnection::disconnectFromBus(m_ownedConnection);
    }

    void PresentNotification(const Notification& n) override {
        if (!m_bus.isConnected()) return presentAsBalloon(n, QStringLiteral("no session bus"));
        if (!m_bodyMarkup) {
            const QDBusMessage reply = m_bus.call(
                QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
                QDBus::Block, kCallTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage) return presentAsBalloon(n, reply.errorName());
            const QStringList caps = reply.arguments().value(0).toStringList();
            m_bodyMarkup = caps.contains(QStringLiteral("body-markup"));
        }

        QVariantMap hints;
        if (n.EnableSound) hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("lupWin"));

        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // The summary is plain text by the protocol; only the body may be read as markup.
        call << m_appName << uint(m_shown.value(n.Name, 0)) << QString() << n.Title
             << (*m_bodyMarkup ? escapeMarkup(n.AlertBody) : n.AlertBody) << QStringList() << hints << int(-1);
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return presentAsBalloon(n, reply.errorName());
        m_shown.insert(n.Name, reply.arguments().at(0).toUInt());
        m_fallbackLogged = false;
    }

private slots:
    void onNotificationClosed(uint id, uint /*reason*/) {
        for (auto it = m_shown.begin(); it != m_shown.end();) {
            if (it.value() == id)
                it = m_shown.erase(it);
            else
                ++it;
        }
    }

private:
    void presentAsBalloon(const Notification& n, const QString& why) {
        if (!m_fallbackLogged) {
            qCWarning(lcNotifications).noquote()
                << "no notification service on the session bus (" + why + "); using the tray balloon";
            m_fallbackLogged = true;
        }
        // The next presentation asks the bus again: a server may have started meanwhile.
        m_bodyMarkup.reset();
        m_shown.clear();
        m_fallback.showBalloon(n.Title, n.AlertBody);
    }

    BalloonFallback& m_fallback;
    QString m_appName;
    QDBusConnection m_bus;
    QString m_ownedConnection;
    QDBusServiceWatcher m_watcher;
    QHash<QString, uint> m_shown; // name -> id of its toast while the server shows it
    std::optional<bool> m_bodyMarkup;
    bool m_fallbackLogged = false;
};

} // namespace

std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback, const QString& appName) {
    return std::make_unique<DBusNotificationCenter>(fallback, appName, QDBusConnection::sessionBus(), QString());
}

std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback, const QString& appName,
                                                                    const QString& busAddress) {
    static QAtomicInt counter;
    const QString name = QStringLiteral("lup-notifications-%1").arg(counter.fetchAndAddRelaxed(1));
    return std::make_unique<DBusNotificationCenter>(fallback, appName, QDBusConnection::connectToBus(busAddress, name),
                                                    name);
}

} // namespace lup::reminders

#include "DesktopNotifications.moc"
