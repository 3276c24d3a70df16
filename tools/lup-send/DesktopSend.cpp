// The desktop end of lup-send and lup-send sync (see DesktopSend.h).
#include "DesktopSend.h"

#include "companion/link/Bonds.h"
#include "companion/link/ShownText.h"

#include <QHostInfo>

namespace lup::send {

namespace {

// Bounds only runs that need discovery; a complete host:port never waits for it.
constexpr int kDiscoveryMs = 2'000;

companion::CompanionError unreachable(const QString& message) {
    return companion::CompanionError(companion::CompanionError::Kind::Unreachable, message);
}

// Text from the network is shown without control characters, so it cannot steer the terminal.
QString printable(const QString& text) {
    // Control characters go before the cut, so the 200 characters count only what is shown.
    return companion::withoutControlCharacters(text).left(200);
}

// The id is inserted last, so a "%1" or "%2" inside it is not taken for a placeholder.
QString describe(const companion::DiscoveredDesktop& d) {
    return QStringLiteral("%1:%2 (id %3)").arg(d.host.toString()).arg(d.port).arg(printable(d.id));
}

// Discovery probes go over IPv4: a host name is taken by its IPv4 address when it has one.
QHostAddress resolve(const QString& host) {
    // A literal address, IPv4 or IPv6, parses here and needs no name lookup; anything else gives a
    // null address.
    const QHostAddress address(host);
    if (!address.isNull()) return address;
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
    // Reached when the name has no IPv4 address: the first other one serves, and an empty result,
    // as after a failed lookup, throws.
    if (!info.addresses().isEmpty()) return info.addresses().first();
    throw unreachable(QStringLiteral("cannot resolve host \"%1\"").arg(printable(host)));
}

// The desktops of lupWin's group that answer a probe, each once (one desktop may answer several
// probes, from several of its addresses).
QList<companion::DiscoveredDesktop> answering(const QHostAddress& target, quint16 discoveryPort) {
    QList<companion::DiscoveredDesktop> unique;
    for (const companion::DiscoveredDesktop& d : companion::Client::discover(kDiscoveryMs, target, discoveryPort)) {
        if (d.group != QLatin1String("com.Tarvelin.lup")) continue;
        // The first answer of an id wins, so its host and port are the ones used later.
        const bool seen = std::any_of(unique.cbegin(), unique.cend(), [&](const auto& u) { return u.id == d.id; });
        if (!seen) unique << d;
    }
    return unique;
}

} // namespace

FoundDesktop findDesktop(const DesktopAddress& address, const QString& howToName) {
    // Nothing was announced on this path, so the desktop id, the date format and the answered text
    // stay empty.
    if (!address.host.isEmpty() && address.port) return {{address.host, *address.port, {}, {}}, {}};
    // Without a host the target is a null address, which stands for the local network.
    const QList<companion::DiscoveredDesktop> found =
        answering(address.host.isEmpty() ? QHostAddress() : resolve(address.host), address.discoveryPort);
    const QString where = address.host.isEmpty() ? QStringLiteral("on the local network") : printable(address.host);
    if (found.isEmpty())
        throw unreachable(
            QStringLiteral("no desktop answered %1; is lupWin running? (%2 connects without discovery)")
                .arg(where, howToName));
    // Counts distinct ids, not answers: ids A, A leave one desktop and pass, while A, A, B leave
    // two and throw.
    if (found.size() > 1) {
        QStringList all;
        for (const auto& d : found)
            all << describe(d);
        throw unreachable(
            QStringLiteral("several desktops answered %1: %2; choose one with %3").arg(where, all.join(", "), howToName));
    }
    const companion::DiscoveredDesktop& d = found.first();
    // A host the user gave is kept as typed, though the port comes from the answer.
    return {{address.host.isEmpty() ? d.host.toString() : address.host, d.port, d.desktopId, d.dateFormat}, describe(d)};
}

SentList sendList(const companion::DeliveryTarget& desktop, const std::function<QByteArray(const QString&)>& makeList,
                  const std::function<QString()>& askCode, const std::function<void(const QString&)>& note,
                  const std::function<bool(const companion::DesktopFacts&)>& wanted) {
    companion::CompanionBondStore bonds(companion::CompanionBondStore::defaultFolder());
    companion::DeliveryRequest request;
    request.askCode = askCode;
    request.note = note;
    request.wanted = wanted;
    // The list is built from the facts, so its dates can follow the desktop's format. Capturing
    // makeList by reference holds because the request is used only within this call.
    request.makeList = [&](const companion::DesktopFacts& facts) { return makeList(facts.dateFormat); };
    request.companionName =
        QStringLiteral("lup-send sync on %1@%2")
            .arg(qEnvironmentVariable("USER", QStringLiteral("someone")), QHostInfo::localHostName());
    const companion::DeliveryResult result = companion::deliverList(desktop, bonds, request);
    // Positional: the order must match the members of SentList, where newBond and sent are both
    // bool and a swap would compile.
    return {result.reply, result.newBond, result.sent, result.facts};
}

} // namespace lup::send
