// Decides whether a peer sits on a network this machine is directly connected to (or on loopback):
// only such peers are answered by discovery or accepted on the TCP link.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>

namespace lup::companion {

// IPv4 peers reached over a dual-stack socket arrive as ::ffff:a.b.c.d; this gives the plain IPv4 form.
QHostAddress withoutV4Mapping(const QHostAddress& address);

// Against the given address entries (ip and prefix length of each local interface address).
bool isDirectlyConnected(const QHostAddress& peer, const QList<QNetworkAddressEntry>& localEntries);
// Against the addresses of the interfaces that are up right now.
bool isDirectlyConnected(const QHostAddress& peer);

} // namespace lup::companion
