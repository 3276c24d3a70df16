#include "companion/client/Delivery.h"

#include <QElapsedTimer>
#include <memory>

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

Reply send(Client& client, const DeliveryRequest& request, const DesktopFacts& facts) {
    const QByteArray list = request.makeList(facts);
    return request.stream ? client.sendStream(list) : client.sendText(QString::fromUtf8(list));
}

} // namespace

DeliveryResult deliverList(const DeliveryTarget& target, CompanionBondStore& bonds, const DeliveryRequest& request,
                           int timeoutMs) {
    DeliveryResult result;
    if (auto bond = findBond(target, bonds)) {
        Client client(timeoutMs);
        client.connectTo(target.host, target.port);
        try {
            result.facts = client.pairByBond(bond->bondId, bond->key);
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
            if (e.kind() != Kind::BondRefused && e.kind() != Kind::OldDesktop) throw;
            note(request, e.kind() == Kind::BondRefused
                              ? QStringLiteral("the desktop no longer knows our bond; pairing with the code")
                              : QStringLiteral("the desktop speaks only version 1; pairing with the code"));
        }
    }

    // A desktop that cannot be reached is told as such before any code is asked.
    auto connection = std::make_unique<Client>(timeoutMs);
    connection->connectTo(target.host, target.port);
    QElapsedTimer asking;
    asking.start();
    const QString code = request.askCode();
    // The desktop gives a connection a few seconds to pair: after a code typed by hand, connect anew.
    if (asking.elapsed() > kPromptGraceMs) {
        connection = std::make_unique<Client>(timeoutMs);
        connection->connectTo(target.host, target.port);
    }
    Client& client = *connection;
    try {
        result.facts = client.pairByCode(code);
    } catch (const CompanionError& e) {
        if (e.kind() != Kind::OldDesktop) throw;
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
