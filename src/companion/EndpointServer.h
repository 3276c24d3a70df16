// The inside of Endpoint: the TCP listener, the discovery responder, the live connections, the
// pairing rate limiter and the queue that hands resources to the owner one at a time.
#pragma once

#include "companion/Endpoint.h"
#include "companion/PairingRateLimiter.h"
#include "companion/RefusalLog.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>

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
    const QByteArray& code() const { return m_code; }
    const EndpointLimits& limits() const { return m_limits; }
    void setLimits(const EndpointLimits& limits) { m_limits = limits; }
    PairingRateLimiter& rateLimiter() { return m_limiter; }
    void setClock(MonotonicClock clock);

    // Every refused or failed connection is logged through here: alike refusals are summarised.
    void logRefusal(const QString& kind, const QString& line);

    // Called by connections.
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

    Endpoint& m_owner;
    EndpointConfig m_config;
    QByteArray m_code;
    QString m_id;
    EndpointLimits m_limits;
    PairingRateLimiter m_limiter;
    RefusalLog m_refusals;
    QTimer* m_refusalFlush;
    bool m_limitNoticeOnItsWay = false; // the user is being told that the pairing limit engaged
    QTcpServer* m_tcp;
    DiscoveryResponder* m_discovery = nullptr;
    QSet<EndpointConnection*> m_connections;
    std::deque<Pending> m_queue;
    bool m_delivering = false;
};

} // namespace lup::companion
