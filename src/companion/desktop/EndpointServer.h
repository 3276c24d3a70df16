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

    // The key of a bond by its id, read from the bond file; nullopt when unknown or unreadable.
    std::optional<QByteArray> bondKey(QByteArrayView bondId);
    void bondUsed(QByteArrayView bondId);
    // Whether the bond file still holds that bond (false when it cannot be read).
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
    void pairingSucceeded(const QHostAddress& peer);
    void deliver(EndpointConnection* connection, Resource resource);
    void connectionClosed(EndpointConnection* connection);

private:
    struct Pending {
        QPointer<EndpointConnection> connection;
        Resource resource;
    };

    void acceptPending();
    void deliverNext();
    void armRefusalFlush();
    void renewCode();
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
    QTcpServer* m_tcp;
    QFileSystemWatcher* m_bondWatch = nullptr;
    DiscoveryResponder* m_discovery = nullptr;
    QSet<EndpointConnection*> m_connections;
    std::deque<Pending> m_queue;
    bool m_delivering = false;
};

} // namespace lup::companion
