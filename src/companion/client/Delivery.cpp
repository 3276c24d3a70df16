#include "companion/client/Delivery.h"

#include <QElapsedTimer>
#include <memory>
#include <QRandomGenerator>
#include <QThread>

namespace lup::companion {

namespace {

using Kind = CompanionError::Kind;

// Well within the desktop's pairing deadline (10 s from connecting).
constexpr qint64 kPromptGraceMs = 2'000;

void note(const DeliveryRequest& request, const QString& text) {
    if (request.note) request.note(text);
}

std::optional<CompanionBond> findBond(const DeliveryTarget& target, const CompanionBondStore& bonds) {
    if (auto bond = bonds.forDesktop(target.announcedDesktopId)) return bond;
    return bonds.forAddress(target.host, target.port);
}

// Whether the list goes out at all, now that the desktop's facts are known.
bool wanted(const DeliveryRequest& request, DeliveryResult& result) {
    result.sent = !request.wanted || request.wanted(result.facts);
    return result.sent;
}

// Pairs by the code; while the desktop answers that the code attempt waits for a later round, waits
// as told and tries again, within the request's limit.
DesktopFacts pairByCodeWhenWeighed(Client& client, const DeliveryTarget& target, const QString& code,
                                   const DeliveryRequest& request) {
    QElapsedTimer waited;
    waited.start();
    while (true) {
        try {
            return client.pairByCode(code);
        } catch (const CompanionError& e) {
            const qint64 wait = e.retryAfterSeconds();
            if (e.kind() != Kind::PairingRefused || wait <= 0 ||
                waited.elapsed() / 1000 + wait > request.codeWaitLimitSeconds)
                throw;
            note(request, QStringLiteral("%1; trying again in %2 s").arg(QString::fromUtf8(e.what())).arg(wait));
            // A little later than told, so that the attempt falls inside the desktop's next round.
            QThread::msleep(static_cast<unsigned long>(wait * 1000 + QRandomGenerator::global()->bounded(200)));
            client.close();
            client.connectTo(target.host, target.port);
        }
    }
}

// A desktop that answers Busy while we pair (its slots are held by others, or it made room for a newer
// connection) is asked again a few times, shortly after: a burst of connections from elsewhere must not
// turn away a companion that simply came at the wrong moment.
constexpr int kBusyRetries = 5;

template <typename Pair>
DesktopFacts pairWhenNotBusy(Client& client, const DeliveryTarget& target, const DeliveryRequest& request,
                             Pair pair) {
    for (int attempt = 0;; ++attempt) {
        try {
            return pair();
        } catch (const CompanionError& e) {
            if (e.kind() != Kind::Unreachable || e.retryAfterSeconds() <= 0 || attempt >= kBusyRetries) throw;
            note(request, QStringLiteral("%1; trying again").arg(QString::fromUtf8(e.what())));
            QThread::msleep(200 + QRandomGenerator::global()->bounded(300u) * (attempt + 1));
            client.close();
            client.connectTo(target.host, target.port);
        }
    }
}

Reply send(Client& client, const DeliveryRequest& request, const DesktopFacts& facts) {
    const QByteArray list = request.makeList(facts);
    return request.stream ? client.sendStream(list) : client.sendText(QString::fromUtf8(list));
}

// A desktop we hold a bond with speaks version 2. "Only version 1" comes unauthenticated, so from
// anyone: taking it would send the list in the format of the forgeable announcement, to whoever said
// it. Only the user's word (forgetting the bond) lets such a desktop be paired by version 1 again.
CompanionError versionOneRefused(const DeliveryTarget& target) {
    return CompanionError(Kind::NotOurDesktop,
                          QStringLiteral("the peer at %1:%2 says it speaks only link version 1, but we hold a bond "
                                         "with the desktop there, which speaks version 2: it may not be that desktop, "
                                         "and nothing was sent. If the desktop really is an older lupWin now, forget "
                                         "the bond (lup-send --forget) and send again.")
                              .arg(target.host)
                              .arg(target.port));
}

} // namespace

QString CodeUnavailable::message() const {
    return QString::fromUtf8(what());
}

DeliveryResult deliverList(const DeliveryTarget& target, CompanionBondStore& bonds, const DeliveryRequest& request,
                           int timeoutMs) {
    DeliveryResult result;
    const std::optional<CompanionBond> held = findBond(target, bonds);
    bool bondRefused = false;
    if (auto bond = held) {
        Client client(timeoutMs);
        client.connectTo(target.host, target.port);
        try {
            result.facts =
                pairWhenNotBusy(client, target, request, [&] { return client.pairByBond(bond->bondId, bond->key); });
            if (result.facts.id != bond->desktopId)
                throw CompanionError(Kind::NotOurDesktop, QStringLiteral("the desktop proved our bond but names "
                                                                         "itself differently; nothing was sent"));
            result.usedBond = true;
            if (wanted(request, result)) result.reply = send(client, request, result.facts);
            client.close();
            if (bond->host != target.host || bond->port != target.port) {
                bond->host = target.host;
                bond->port = target.port;
                bonds.store(*bond);
            }
            return result;
        } catch (const CompanionError& e) {
            if (e.kind() == Kind::OldDesktop) throw versionOneRefused(target);
            if (e.kind() != Kind::BondRefused) throw;
            note(request, QStringLiteral("the desktop no longer knows our bond; pairing with the code"));
            bondRefused = true;
        }
    }

    // A desktop that cannot be reached is told as such before any code is asked.
    auto connection = std::make_unique<Client>(timeoutMs);
    connection->connectTo(target.host, target.port);
    QElapsedTimer asking;
    asking.start();
    QString code;
    try {
        code = request.askCode();
    } catch (const CodeUnavailable& e) {
        if (!bondRefused) throw;
        throw CompanionError(Kind::BondRefused,
                             QStringLiteral("the desktop no longer knows our bond, and no code was given to pair "
                                            "again: %1")
                                 .arg(e.message()));
    }
    // The desktop gives a connection a few seconds to pair: after a code typed by hand, connect anew.
    if (asking.elapsed() > kPromptGraceMs) {
        connection = std::make_unique<Client>(timeoutMs);
        connection->connectTo(target.host, target.port);
    }
    Client& client = *connection;
    try {
        result.facts = pairWhenNotBusy(client, target, request,
                                       [&] { return pairByCodeWhenWeighed(client, target, code, request); });
    } catch (const CompanionError& e) {
        if (e.kind() != Kind::OldDesktop) throw;
        if (held) throw versionOneRefused(target);
        // A version 1 desktop states nothing inside the channel: its announcement is all there is.
        Client old(timeoutMs);
        old.connectTo(target.host, target.port);
        old.pair(code);
        result.facts = {QString(), QString(), target.announcedDateFormat, std::nullopt, false};
        if (wanted(request, result)) result.reply = send(old, request, result.facts);
        old.close();
        return result;
    }
    if (request.makeBond && CompanionBondStore::isDesktopId(result.facts.id)) {
        try {
            const BondGrant grant = client.requestBond(request.companionName);
            bonds.store({result.facts.id, result.facts.name, target.host, target.port, grant.id, grant.key});
            result.newBond = true;
        } catch (const CompanionError& e) {
            if (e.kind() != Kind::Rejected) throw;
            note(request, QString::fromUtf8(e.what()));
        } catch (const std::runtime_error& e) {
            note(request, QStringLiteral("the bond cannot be kept: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (wanted(request, result)) result.reply = send(client, request, result.facts);
    client.close();
    return result;
}

} // namespace lup::companion
