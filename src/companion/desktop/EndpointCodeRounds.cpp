// The code pairing part of EndpointServer: wrong codes and their rounds, the draw among the code
// attempts of a round, the code drawn afresh, and telling the user when the budget ran out.
#include "companion/desktop/EndpointServer.h"

#include "companion/link/Cpace.h"
#include "companion/desktop/EndpointConnection.h"
#include "companion/link/LocalNetwork.h"
#include "companion/link/Log.h"

#include <QTimer>
#include <memory>
#include <sodium.h>

namespace lup::companion {

void EndpointServer::pairingFailed(const QHostAddress&) {
    if (m_admission.recordCodeFailure())
        renewCode();
    else
        codeStateChanged();
}

void EndpointServer::enterDraw(EndpointConnection* connection) {
    // Reservoir sampling over addresses: the k-th address to take part holds the ticket with chance
    // 1/k, so at the end each address of the round had the same chance however many attempts it made
    // and whenever it came. Only the ticket holder waits; every other attempt is answered at once.
    if (!m_drawEnd->isActive()) {
        m_draw = {};
        m_drawEnd->start(m_limits.codeDraw);
    }
    const QString address = withoutV4Mapping(connection->peer()).toString();
    constexpr qsizetype kMaxDrawAddresses = 4096;
    if (m_draw.addresses.contains(address) || m_draw.addresses.size() >= kMaxDrawAddresses) {
        connection->loseDraw();
        return;
    }
    m_draw.addresses.insert(address);
    cpace::ensureSodium();
    if (randombytes_uniform(static_cast<uint32_t>(m_draw.addresses.size())) != 0) {
        connection->loseDraw();
        return;
    }
    if (m_draw.chosen) m_draw.chosen->loseDraw();
    m_draw.chosen = connection;
}

quint32 EndpointServer::drawRetryAfter() const {
    const auto left = std::chrono::milliseconds(std::max(0, m_drawEnd->remainingTime()));
    return static_cast<quint32>(std::chrono::ceil<std::chrono::seconds>(left + m_limits.codeRound).count());
}

void EndpointServer::endDraw() {
    const QPointer<EndpointConnection> chosen = m_draw.chosen;
    m_draw = {};
    if (chosen) chosen->winDraw();
}

void EndpointServer::codeShown() {
    const bool wasPaused = m_admission.codeSuspended();
    const bool guessedAt = m_admission.codeShown();
    if (guessedAt) {
        drawCode();
        qCInfo(lcCompanion) << "the pairing code had been guessed at: a fresh one is shown";
    }
    if (wasPaused || guessedAt) codeStateChanged();
}

void EndpointServer::drawCode() {
    sodium_memzero(m_code.data(), static_cast<size_t>(m_code.size()));
    cpace::ensureSodium();
    m_code = QByteArray::number(randombytes_uniform(1000000)).rightJustified(6, '0');
}

void EndpointServer::codeStateChanged() {
    if (m_owner.OnCodeStateChanged)
        m_owner.OnCodeStateChanged(QString::fromLatin1(m_code), m_admission.wrongCodes(), m_admission.codeSuspended());
}

void EndpointServer::renewCode() {
    drawCode();
    qCWarning(lcCompanion) << "repeated wrong pairing codes: a new code was drawn; pairing by code waits until "
                              "the settings window has been opened";
    codeStateChanged();
    m_renewalUntold = true;
    tellRenewalIfUntold();
}

void EndpointServer::tellRenewalIfUntold() {
    if (!m_renewalUntold || m_renewalNoticeOnItsWay) return;
    m_renewalNoticeOnItsWay = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_owner.OnRepeatedPairingFailures) {
            m_renewalNoticeOnItsWay = false;
            return;
        }
        // A notice dropped unseen (its callback gone uncalled) lets the next code attempt tell again.
        struct Ticket {
            QPointer<EndpointServer> server;
            bool shown = false;
            ~Ticket() {
                if (server && !shown) server->m_renewalNoticeOnItsWay = false;
            }
        };
        auto ticket = std::make_shared<Ticket>();
        ticket->server = this;
        m_owner.OnRepeatedPairingFailures([ticket] {
            if (ticket->shown || !ticket->server) return;
            ticket->shown = true;
            ticket->server->m_renewalUntold = false;
            ticket->server->m_renewalNoticeOnItsWay = false;
        });
    });
}

} // namespace lup::companion
