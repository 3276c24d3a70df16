// A blocking companion: finds desktops by discovery, pairs with the code and sends resources.
// Used by lup-send and by the tests; it needs no event loop and may run on any thread.
#pragma once

#include "companion/link/Discovery.h"
#include "companion/link/Frame.h"
#include "companion/link/Resource.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

namespace lup::companion {

// Every failure of the client is one of these; kind() tells them apart for exit codes.
class CompanionError : public std::runtime_error {
public:
    enum class Kind {
        Unreachable,    // no connection, connection lost, timeout, busy, or a peer that breaks the protocol
        PairingRefused, // wrong code, or refused by the rate limit (retryAfterSeconds() > 0)
        Rejected,       // the desktop refused the resource itself (too large, malformed)
        BondRefused,    // the desktop does not know our bond (any more), or does not take its key
        NotOurDesktop,  // the peer could not prove the bond: not the desktop the bond was made with
        OldDesktop,     // the desktop speaks only version 1 (no bonds, no facts)
        Unanswered,     // paired, but sending the list or its reply broke off (no reply in time, connection lost)
    };
    CompanionError(Kind kind, const QString& message, int retryAfterSeconds = 0);
    Kind kind() const { return m_kind; }
    int retryAfterSeconds() const { return m_retryAfter; }

private:
    Kind m_kind;
    int m_retryAfter;
};

class ClientSession;

class Client {
public:
    explicit Client(int timeoutMs = 10'000); // bound on every blocking step
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends a probe to the broadcast address of every IPv4 interface and to 127.0.0.1, or only to
    // `target` when it is given, and collects the answers until timeoutMs has passed.
    static QList<DiscoveredDesktop> discover(int timeoutMs = 2'000, const QHostAddress& target = {},
                                             quint16 discoveryPort = 47810);

    // `from`, when given, is the local address to connect from.
    void connectTo(const QString& host, quint16 port, const QHostAddress& from = {});
    void pair(const QString& code); // version 1
    // Version 2: by the code, or by a bond's id and key; both give the desktop's facts. A desktop that
    // speaks only version 1 throws OldDesktop (connect again and use pair()).
    DesktopFacts pairByCode(const QString& code);
    DesktopFacts pairByBond(const QByteArray& bondId, const QByteArray& key);
    // After pairByCode: asks the desktop to remember this companion under `name`. Throws Rejected
    // when the desktop cannot keep a bond.
    BondGrant requestBond(const QString& name);
    // The reply to a list is awaited longer for a larger list: the desktop imports lists one at a time,
    // so a list may wait for the lists of the other paired companions (up to four) first.
    Reply sendText(const QString& text);
    Reply sendStream(const QByteArray& bytes);
    static int replyTimeoutMs(int timeoutMs, qsizetype listBytes);
    void close();

private:
    int m_timeoutMs;
    std::unique_ptr<ClientSession> m_session;
};

} // namespace lup::companion
