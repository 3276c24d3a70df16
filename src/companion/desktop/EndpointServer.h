// The inside of Endpoint: the TCP listener, the discovery responder, the live connections, the
// pairing rate limiter and the queue that hands resources to the owner one at a time.
#pragma once

#include "companion/desktop/Endpoint.h"
#include "companion/desktop/Admission.h"
#include "companion/link/Bonds.h"
#include "companion/desktop/RefusalLog.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>

class QFileSystemWatcher;
class QTcpServer;
class QTimer;

namespace lup::companion {

class DiscoveryResponder;
class EndpointConnection;

class EndpointServer : public QObject {
public:
    EndpointServer(Endpoint& owner, EndpointConfig config);
    ~EndpointServer() override;

    void start();
    quint16 tcpPort() const;
    quint16 discoveryPort() const;

    const QString& instanceId() const { return m_id; }
    const EndpointConfig& config() const { return m_config; }
    const QByteArray& code() const { return m_code; }
    const EndpointLimits& limits() const { return m_limits; }
    void setLimits(const EndpointLimits& limits);
    AdmissionPolicy& admission() { return m_admission; }
    void setClock(MonotonicClock clock);

    // The key of a bond by its id, read from the bond file; nullopt when unknown. Throws
    // BondsUnreadableError when the bond file cannot be read.
    std::optional<QByteArray> bondKey(QByteArrayView bondId);
    void bondUsed(QByteArrayView bondId);
    // Whether the bond file still holds that bond; throws as bondKey does.
    bool bondHeld(QByteArrayView bondId);
    // A new bond for a companion paired by code; nullopt with `error` set when it cannot be stored.
    std::optional<DesktopBond> makeBond(const QString& name, const QHostAddress& peer, QString& error);
    // The facts a version 2 companion is told right after pairing (JSON).
    QByteArray facts() const;
    // Whether one more connection may become paired now.
    bool roomForPaired() const;

    // Every refused or failed connection is logged through here: alike refusals are summarised.
    void logRefusal(const QString& kind, const QString& line);

    // Called by connections about code pairings.
    void pairingFailed(const QHostAddress& peer);
    // A code attempt made while attempts are drawn: it joins this round's draw, one ticket per address.
    // The connection drawn is told to weigh its attempt when the round's gathering ends; the others are
    // refused at once.
    void enterDraw(EndpointConnection* connection);
    // The whole seconds a connection that lost this round's draw waits: until the next round opens.
    quint32 drawRetryAfter() const;
    // The user opened the window that shows the code.
    void codeShown();
    void deliver(EndpointConnection* connection, Resource resource);
    // A connection that ended and lingers so that its error arrives; the oldest beyond the cap is dropped.
    void lingering(EndpointConnection* connection);
    void connectionClosed(EndpointConnection* connection);

private:
    struct Pending {
        QPointer<EndpointConnection> connection;
        Resource resource;
    };

    void acceptPending();
    int lingeringCount();
    void deliverNext();
    void armRefusalFlush();
    void renewCode();
    void drawCode();
    void codeStateChanged();
    void endDraw();
    void watchBonds();
    void closeForgottenBonds();
public:
    // Tells the user of the renewed code, unless a notice of it was shown or is on its way.
    void tellRenewalIfUntold();
private:

    Endpoint& m_owner;
    EndpointConfig m_config;
    QByteArray m_code;
    QString m_id;
    EndpointLimits m_limits;
    AdmissionPolicy m_admission;
    RefusalLog m_refusals;
    QTimer* m_refusalFlush;
    QTimer* m_bondCheck;
    bool m_renewalUntold = false;       // a new code was drawn and no notice of it has been shown yet
    bool m_renewalNoticeOnItsWay = false; // one notice at a time
    // The round's draw: the addresses that took part and the connection holding the ticket drawn so far.
    struct Draw {
        QSet<QString> addresses;
        QPointer<EndpointConnection> chosen;
    } m_draw;
    QTimer* m_drawEnd;
    QTcpServer* m_tcp;
    int m_maxLingering;
    std::deque<QPointer<EndpointConnection>> m_lingering;
    QFileSystemWatcher* m_bondWatch = nullptr;
    DiscoveryResponder* m_discovery = nullptr;
    QSet<EndpointConnection*> m_connections;
    std::deque<Pending> m_queue;
    bool m_delivering = false;
};

} // namespace lup::companion
