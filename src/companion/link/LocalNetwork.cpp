/*
 * Turns IPv4-mapped addresses into plain IPv4 and then compares the peer with the subnet of each
 * local address. The overload with one argument gathers the addresses anew at each call, so a
 * network that comes or goes is noticed. It leaves the decision to the other overload, which works
 * on its arguments alone.
 */
#include "companion/link/LocalNetwork.h"

#include <QNetworkInterface>

namespace lup::companion {

QHostAddress withoutV4Mapping(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool isDirectlyConnected(const QHostAddress& peer, const QList<QNetworkAddressEntry>& localEntries) {
    const QHostAddress address = withoutV4Mapping(peer);
    if (address.isNull()) return false;
    if (address.isLoopback()) return true;
    for (const QNetworkAddressEntry& entry : localEntries) {
        const QHostAddress local = withoutV4Mapping(entry.ip());
        const int prefix = entry.prefixLength();
        // Both sides are unmapped before the protocols are compared, and a negative prefix length
        // means that it is unknown.
        if (local.isNull() || prefix < 0 || local.protocol() != address.protocol()) continue;
        // A prefix of 0 would make the whole internet "directly connected".
        if (prefix == 0) continue;
        if (address.isInSubnet(local, prefix)) return true;
    }
    return false;
}

bool isDirectlyConnected(const QHostAddress& peer) {
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsUp)) entries += interface.addressEntries();
    }
    return isDirectlyConnected(peer, entries);
}

} // namespace lup::companion
