// The desktop end of lup-send sync (see DesktopSend.h).
#include "DesktopSend.h"

#include "companion/Bonds.h"
#include "companion/Delivery.h"

#include <QHostInfo>

namespace lup::send {

namespace {

constexpr int kDiscoveryMs = 2'000;

companion::CompanionError unreachable(const QString& message) {
    return companion::CompanionError(companion::CompanionError::Kind::Unreachable, message);
}

} // namespace

FoundDesktop findDesktop(const DesktopAddress& address) {
    if (!address.host.isEmpty() && address.port) return {address.host, *address.port, {}, {}};
    QHostAddress target;
    if (!address.host.isEmpty()) {
        target = QHostAddress(address.host);
        if (target.isNull()) {
            const QList<QHostAddress> found = QHostInfo::fromName(address.host).addresses();
            if (found.isEmpty()) throw unreachable(QStringLiteral("cannot resolve host \"%1\"").arg(address.host));
            target = found.first();
        }
    }
    QList<companion::DiscoveredDesktop> answers;
    for (const companion::DiscoveredDesktop& d :
         companion::Client::discover(kDiscoveryMs, target, address.discoveryPort)) {
        const bool wanted = d.group == QLatin1String("com.Tarvelin.lup");
        const bool again = std::any_of(answers.cbegin(), answers.cend(), [&](const auto& a) { return a.id == d.id; });
        if (wanted && !again) answers << d;
    }
    const QString where = address.host.isEmpty() ? QStringLiteral("on the local network") : address.host;
    if (answers.isEmpty()) throw unreachable(QStringLiteral("no desktop answered %1; is lupWin running?").arg(where));
    if (answers.size() > 1)
        throw unreachable(QStringLiteral("%1 desktops answered %2; name one in the profile (desktop = HOST:PORT)")
                              .arg(answers.size())
                              .arg(where));
    const companion::DiscoveredDesktop& d = answers.first();
    return {address.host.isEmpty() ? d.host.toString() : address.host, d.port, d.desktopId, d.dateFormat};
}

SentList sendList(const FoundDesktop& desktop, const std::function<QByteArray(const QString&)>& makeList,
                  const std::function<QString()>& askCode, const std::function<void(const QString&)>& note) {
    companion::CompanionBondStore bonds(companion::CompanionBondStore::defaultFolder());
    companion::DeliveryRequest request;
    request.askCode = askCode;
    request.note = note;
    request.makeList = [&](const companion::DesktopFacts& facts) { return makeList(facts.dateFormat); };
    request.companionName =
        QStringLiteral("lup-send sync on %1@%2")
            .arg(qEnvironmentVariable("USER", QStringLiteral("someone")), QHostInfo::localHostName());
    const companion::DeliveryResult result = companion::deliverList(
        {desktop.host, desktop.port, desktop.announcedId, desktop.announcedDateFormat}, bonds, request);
    return {result.reply, result.newBond, result.facts.name};
}

} // namespace lup::send
