// org.freedesktop.Notifications as the notification centre: names map to the ids the server gave,
// so a name whose toast is still shown replaces it; the tray balloon stands in when no server runs.
// Calls go out without waiting for the server (the scan runs on the UI thread); a reply is waited
// for only when its id or the server's capabilities are needed before the next call can be made.
#include "reminders/DesktopNotifications.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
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
// A reply that has to be waited for on the UI thread is waited for only briefly.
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

QString errorOf(const QDBusPendingCall& call) {
    return call.error().name().isEmpty() ? QStringLiteral("no reply") : call.error().name();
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
            m_capabilities.reset();
            ++m_generation;
        });
        // Asked now, so that the answer is there when the first reminder is presented.
        m_capabilities = askCapabilities();
    }

    ~DBusNotificationCenter() override {
        if (m_bus.isConnected())
            m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                             SLOT(onNotificationClosed(uint, uint)));
        if (!m_ownedConnection.isEmpty()) QDBusConnection::disconnectFromBus(m_ownedConnection);
    }

    void PresentNotification(const Notification& n) override {
        if (!m_bus.isConnected()) return presentAsBalloon(n, QStringLiteral("no session bus"));
        // The id of a toast of this name still on its way is needed to replace it.
        settle(n.Name);
        if (!m_bodyMarkup) {
            // The answer asked for earlier may be an error from before a server started: ask once more then.
            const bool asked = m_capabilities.has_value();
            QDBusPendingCall caps = asked ? *m_capabilities : askCapabilities();
            m_capabilities.reset();
            caps.waitForFinished();
            if (caps.isError() && asked) {
                caps = askCapabilities();
                caps.waitForFinished();
            }
            if (caps.isError()) return presentAsBalloon(n, errorOf(caps));
            const QStringList list = caps.reply().arguments().value(0).toStringList();
            m_bodyMarkup = list.contains(QStringLiteral("body-markup"));
        }

        QVariantMap hints;
        if (n.EnableSound) hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("lupWin"));

        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // The summary is plain text by the protocol; only the body may be read as markup.
        call << m_appName << uint(m_shown.value(n.Name, 0)) << QString() << n.Title
             << (*m_bodyMarkup ? escapeMarkup(n.AlertBody) : n.AlertBody) << QStringList() << hints << int(-1);
        const quint64 serial = ++m_serial;
        const auto pending = m_pending.insert(n.Name, {serial, m_generation, m_bus.asyncCall(call, kCallTimeoutMs), n});
        auto* watcher = new QDBusPendingCallWatcher(pending->call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name = n.Name, serial] {
            watcher->deleteLater();
            const auto it = m_pending.constFind(name);
            // Already handled when a later presentation of the name waited for it.
            if (it == m_pending.cend() || it->serial != serial) return;
            settle(name);
        });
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
    struct Pending {
        quint64 serial = 0;
        quint64 generation = 0;
        QDBusPendingCall call;
        Notification notification; // shown as a balloon if the call fails
    };

    QDBusPendingCall askCapabilities() {
        return m_bus.asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
            kCallTimeoutMs);
    }

    // Waits for the Notify call of name still on its way, if there is one, and takes in its answer:
    // the id of the toast, or the balloon when the server did not take it.
    void settle(const QString& name) {
        const auto it = m_pending.constFind(name);
        if (it == m_pending.cend()) return;
        const Pending pending = *it;
        m_pending.erase(it);
        QDBusPendingCall call = pending.call;
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        if (call.isError() || reply.arguments().size() != 1)
            return presentAsBalloon(pending.notification, errorOf(call));
        // An id from a server that has gone since means nothing to the one that runs now.
        if (pending.generation == m_generation) m_shown.insert(name, reply.arguments().at(0).toUInt());
        m_fallbackLogged = false;
    }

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
    QHash<QString, uint> m_shown;                   // name -> id of its toast while the server shows it
    QHash<QString, Pending> m_pending;              // name -> its latest Notify call whose answer is not taken in yet
    std::optional<QDBusPendingCall> m_capabilities; // asked, answer not taken in yet
    std::optional<bool> m_bodyMarkup;
    quint64 m_serial = 0;
    quint64 m_generation = 0; // counts changes of the server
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
