/*
 * Passes each call to the one EndpointServer it owns, which does the work and holds a reference
 * back to this object to reach the handlers set on it.
 */
#include "companion/desktop/Endpoint.h"

#include "companion/desktop/EndpointServer.h"

namespace lup::companion {

Endpoint::Endpoint(EndpointConfig config, QObject* parent)
    : QObject(parent), m_server(std::make_unique<EndpointServer>(*this, std::move(config))) {}

// Defined here because unique_ptr can delete EndpointServer only where its full type is known.
Endpoint::~Endpoint() = default;

void Endpoint::start() {
    m_server->start();
}

quint16 Endpoint::tcpPort() const {
    return m_server->tcpPort();
}

quint16 Endpoint::discoveryPort() const {
    return m_server->discoveryPort();
}

QString Endpoint::instanceId() const {
    return m_server->instanceId();
}

QString Endpoint::desktopId() const {
    return m_server->config().desktopId;
}

QString Endpoint::pairingCode() const {
    return QString::fromLatin1(m_server->code());
}

void Endpoint::codeShown() {
    m_server->codeShown();
}

void Endpoint::setLimits(const EndpointLimits& limits) {
    m_server->setLimits(limits);
}

void Endpoint::setClock(MonotonicClock clock) {
    m_server->setClock(std::move(clock));
}

} // namespace lup::companion
