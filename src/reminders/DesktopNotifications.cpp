// org.freedesktop.Notifications as the notification centre: names map to the ids the server gave,
// so a name whose toast is still shown replaces it; the tray balloon stands in when no server runs.
// The scan runs on the UI thread, so nothing here ever waits for the server: presentations queue
// up, and the queue is sent one call at a time as the answers come in through the event loop.
#include "reminders/DesktopNotifications.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QList>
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
// The installed icon (hicolor theme) and desktop entry; the service finds both by name.
const QString kIconName = QStringLiteral("lupWin");
const QString kDefaultAction = QStringLiteral("default");
// Expiry in ms by the protocol: -1 the service's default, 0 never.
constexpr int kServiceDefaultExpiry = -1;
constexpr int kNeverExpires = 0;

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

// Errors that say the server is not there or did not answer in time, as opposed to a server that
// answered but refused this one call.
bool serverUnavailable(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoNetwork:
        return true;
    default:
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

class DBusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    DBusNotificationCenter(BalloonFallback& fallback, QString appName, QDBusConnection bus, QString ownedConnection,
                           std::chrono::milliseconds replyTimeout, NotificationImage image)
        : m_fallback(fallback), m_appName(std::move(appName)), m_image(std::move(image)), m_bus(std::move(bus)),
          m_ownedConnection(std::move(ownedConnection)), m_timeoutMs(int(replyTimeout.count())),
          m_watcher(kService, m_bus) {
        if (!m_bus.isConnected()) return;
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
        // A new server knows nothing of the old one's ids or capabilities.
        connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            m_shown.clear();
            m_actions.clear();
            m_capabilities.reset();
            ++m_generation;
        });
        // Asked now, so that the answer is there when the first reminder is presented.
        sendCapabilitiesCall();
    }

    ~DBusNotificationCenter() override {
        if (m_bus.isConnected())
            m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                             SLOT(onNotificationClosed(uint, uint)));
        if (m_bus.isConnected())
            m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                             SLOT(onActionInvoked(uint, QString)));
        if (!m_ownedConnection.isEmpty()) QDBusConnection::disconnectFromBus(m_ownedConnection);
    }

    void setApplicationName(const QString& name) override { m_appName = name; }

    void PresentNotification(const Notification& n) override {
        if (!m_bus.isConnected()) return presentAsBalloon(n, QStringLiteral("no session bus"));
        // One waiting entry per name: a newer presentation takes the place of one not sent yet.
        if (Notification* waiting = waitingFor(n.Name)) {
            *waiting = standingInFor(n, std::move(waiting->Shown));
        } else {
            m_order.append(n.Name);
            m_waiting.insert(n.Name, n);
        }
        sendNext();
    }

private slots:
    void onNotificationClosed(uint id, uint /*reason*/) {
        for (auto it = m_shown.begin(); it != m_shown.end();) {
            if (it.value() == id)
                it = m_shown.erase(it);
            else
                ++it;
        }
        m_actions.remove(id);
    }

    void onActionInvoked(uint id, const QString& key) {
        if (key != kDefaultAction) return;
        // A copy: the handler may present notifications, which changes the table.
        const std::function<void()> activated = m_actions.value(id);
        if (activated) activated();
    }

private:
    enum class CallKind { Capabilities, Notify };
    struct InFlight {
        CallKind kind = CallKind::Notify;
        quint64 generation = 0;
        Notification notification; // for Notify: shown as a balloon if the call fails
        uint replacesId = 0;
        bool withAction = false; // the call offered the default action
    };
    struct Capabilities {
        bool bodyMarkup = false;
        bool actions = false;
    };

    void sendCapabilitiesCall() {
        send({CallKind::Capabilities, m_generation, {}, 0},
             QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")));
    }

    // Sends the next call when none is on its way: the capabilities while they are not known, else
    // the oldest waiting notification.
    void sendNext() {
        if (m_inFlight || m_order.isEmpty()) return;
        if (!m_capabilities) return sendCapabilitiesCall();

        const Notification n = m_waiting.take(m_order.takeFirst());
        QVariantMap hints;
        if (n.EnableSound) hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("lupWin"));
        if (!m_image.rgba.isEmpty()) hints.insert(QStringLiteral("image-data"), imageHint());
        const uint replacesId = m_shown.value(n.Name, 0);
        const bool withAction = n.Activated && m_capabilities->actions;
        const QStringList actions = withAction ? QStringList{kDefaultAction, n.ActionLabel} : QStringList();
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // The summary is plain text by the protocol; only the body may be read as markup.
        call << m_appName << replacesId << kIconName << n.Title
             << (m_capabilities->bodyMarkup ? escapeMarkup(n.AlertBody) : n.AlertBody) << actions << hints
             << (n.StaysUntilClosed ? kNeverExpires : kServiceDefaultExpiry);
        send({CallKind::Notify, m_generation, n, replacesId, withAction}, call);
    }

    void send(InFlight what, const QDBusMessage& message) {
        m_inFlight = std::move(what);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, m_timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            if (!m_inFlight) return;
            const InFlight done = *std::exchange(m_inFlight, std::nullopt);
            if (done.kind == CallKind::Capabilities)
                takeCapabilities(done, *watcher);
            else
                takeNotifyAnswer(done, *watcher);
            sendNext();
        });
    }

    void takeCapabilities(const InFlight& done, const QDBusPendingCall& call) {
        if (call.isError()) {
            // No server answered: what waits would only wait for the next failure.
            m_capabilities.reset();
            fallBackForQueue(errorOf(call));
            return;
        }
        // An answer from a server that has gone since says nothing about the one that runs now.
        if (done.generation != m_generation) return;
        const QStringList list = call.reply().arguments().value(0).toStringList();
        m_capabilities = Capabilities{list.contains(QStringLiteral("body-markup")),
                                      list.contains(QStringLiteral("actions"))};
    }

    void takeNotifyAnswer(const InFlight& done, const QDBusPendingCall& call) {
        const QDBusMessage reply = call.reply();
        if (call.isError() || reply.arguments().size() != 1) {
            // A newer presentation of the name waiting behind it stands for it.
            if (Notification* newer = waitingFor(done.notification.Name))
                *newer = standingInFor(*newer, done.notification.Shown);
            else
                presentAsBalloon(done.notification, errorOf(call));
            if (serverUnavailable(call.error())) {
                // The next presentation asks the server first: it may have come back, or another started.
                m_capabilities.reset();
                fallBackForQueue(errorOf(call));
            }
            // A toast that was to be replaced keeps its id whether or not the server still carries
            // the call out; a new one never got an id, so the name is sent as new next time.
            return;
        }
        // An id from a server that has gone since means nothing to the one that runs now.
        if (done.generation == m_generation) {
            const uint id = reply.arguments().at(0).toUInt();
            m_shown.insert(done.notification.Name, id);
            // The toast's action is the one of its latest presentation (a replacement may have none).
            if (done.withAction)
                m_actions.insert(id, done.notification.Activated);
            else
                m_actions.remove(id);
        }
        m_fallbackLogged = false;
        if (done.notification.Shown) done.notification.Shown();
    }

    // The protocol's image structure (iiibiiay): width, height, row stride, alpha, bits per sample,
    // channels, pixels.
    QVariant imageHint() const {
        QDBusArgument image;
        image.beginStructure();
        image << m_image.width << m_image.height << m_image.width * 4 << true << 8 << 4 << m_image.rgba;
        image.endStructure();
        return QVariant::fromValue(image);
    }

    Notification* waitingFor(const QString& name) {
        const auto it = m_waiting.find(name);
        return it == m_waiting.end() ? nullptr : &it.value();
    }

    // `newer` as it goes out in place of an older presentation of its name: shown, it counts for both.
    static Notification standingInFor(Notification newer, std::function<void()> olderShown) {
        if (!olderShown) return newer;
        if (!newer.Shown) {
            newer.Shown = std::move(olderShown);
            return newer;
        }
        newer.Shown = [a = std::move(newer.Shown), b = std::move(olderShown)] {
            b();
            a();
        };
        return newer;
    }

    void fallBackForQueue(const QString& why) {
        const QList<QString> order = std::exchange(m_order, {});
        QHash<QString, Notification> waiting = std::exchange(m_waiting, {});
        for (const QString& name : order)
            presentAsBalloon(waiting.value(name), why);
    }

    void presentAsBalloon(const Notification& n, const QString& why) {
        if (!m_fallbackLogged) {
            qCWarning(lcNotifications).noquote()
                << "no notification service answers on the session bus (" + why + "); using the tray balloon";
            m_fallbackLogged = true;
        }
        m_fallback.showBalloon(n.Title, n.AlertBody, n.Shown);
    }

    BalloonFallback& m_fallback;
    QString m_appName;
    NotificationImage m_image;
    QDBusConnection m_bus;
    QString m_ownedConnection;
    int m_timeoutMs;
    QDBusServiceWatcher m_watcher;
    QHash<QString, uint> m_shown;     // name -> id of its toast while the server shows it
    QHash<uint, std::function<void()>> m_actions; // id -> default action of a toast still shown
    QList<QString> m_order;                  // names waiting to be sent, oldest first
    QHash<QString, Notification> m_waiting; // the newest presentation of each waiting name
    std::optional<InFlight> m_inFlight; // the one call on its way
    std::optional<Capabilities> m_capabilities; // the server's, when known
    quint64 m_generation = 0;         // counts changes of the server
    bool m_fallbackLogged = false;
};

} // namespace

std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback, const QString& appName,
                                                                    const NotificationImage& image) {
    return std::make_unique<DBusNotificationCenter>(fallback, appName, QDBusConnection::sessionBus(), QString(),
                                                    kNotificationReplyTimeout, image);
}

std::unique_ptr<NotificationCenter> createDesktopNotificationCenter(BalloonFallback& fallback, const QString& appName,
                                                                    const QString& busAddress,
                                                                    std::chrono::milliseconds replyTimeout,
                                                                    const NotificationImage& image) {
    static QAtomicInt counter;
    const QString name = QStringLiteral("lup-notifications-%1").arg(counter.fetchAndAddRelaxed(1));
    return std::make_unique<DBusNotificationCenter>(fallback, appName, QDBusConnection::connectToBus(busAddress, name),
                                                    name, replyTimeout, image);
}

} // namespace lup::reminders

#include "DesktopNotifications.moc"
