// The pairing handshake in four messages: Hello, ServerShare, ClientShare, ServerConfirm. CPace gives
// both sides the same session key only when they used the same password, the six-digit code or, on a
// version 2 link, the key of a bond made earlier; the tags prove it both ways, the companion's tag
// first, and the keys of the secure channel are derived from it.
#pragma once

#include "companion/link/SecureChannel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>
#include <stdexcept>

namespace lup::companion {

// The peer's message has the wrong size, version or content.
class PairingProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop cannot read its bonds now, so a bonded Hello can be neither answered nor told apart.
class BondsUnreadableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything derived from the CPace session key (ISK); see docs/companion-protocol.md. The labels
// start with "lup/1" or "lup/2", after the link version.
struct SessionKeys {
    QByteArray confirmInitiator;     // 64 bytes, key of tag A
    QByteArray confirmResponder;     // 64 bytes, key of tag B
    QByteArray initiatorToResponder; // 32 bytes, stream key companion → desktop
    QByteArray responderToInitiator; // 32 bytes, stream key desktop → companion
    static SessionKeys derive(QByteArrayView isk, quint8 version = 1);
    ~SessionKeys(); // wipes every key
};

// The transcript both tags cover: version 1 names the nonces, version 2 the whole Hello payload
// (version, mode, nonce A and any bond id) and nonce B.
QByteArray pairingTranscript(QByteArrayView nonceA, QByteArrayView nonceB, QByteArrayView ya, QByteArrayView yb);
QByteArray pairingTranscriptV2(QByteArrayView hello, QByteArrayView nonceB, QByteArrayView ya, QByteArrayView yb);

// What a Hello asks for.
struct HelloRequest {
    quint8 version = 1;
    bool byBond = false;
    QByteArray bondId; // 16 bytes when byBond
};

// The companion's side.
class PairingInitiator {
public:
    explicit PairingInitiator(QByteArray code, quint8 version = 1); // by the six-digit code
    static PairingInitiator byBond(QByteArray bondId, QByteArray key); // version 2
    ~PairingInitiator();
    PairingInitiator(PairingInitiator&&) noexcept = default;

    quint8 version() const { return m_version; }
    QByteArray hello(); // payload of Hello
    // Takes ServerShare's payload and gives ClientShare's; throws PairingProtocolError on a bad share.
    QByteArray answerServerShare(QByteArrayView serverShare);
    // Takes ServerConfirm's payload; nullopt when the desktop's tag is wrong.
    std::optional<SecureChannel> finish(QByteArrayView serverConfirm);

private:
    quint8 m_version;
    QByteArray m_password, m_bondId, m_hello, m_nonceA, m_nonceB, m_ya, m_yb;
    std::optional<SessionKeys> m_keys;
    std::optional<SecureChannel> m_channel;
};

// The desktop's side.
class PairingResponder {
public:
    // The key of a bond by its id; nullopt when there is no such bond. Throws BondsUnreadableError
    // when the bonds cannot be read.
    using BondLookup = std::function<std::optional<QByteArray>(QByteArrayView bondId)>;

    explicit PairingResponder(QByteArray code, BondLookup bonds = {});
    ~PairingResponder();

    // What a Hello asks for; throws PairingProtocolError when it is malformed (an unsupported
    // version is told apart by versionSupported() first).
    static HelloRequest readHello(QByteArrayView hello);
    static bool versionSupported(QByteArrayView hello);

    // Takes Hello's payload and gives ServerShare's. Throws PairingProtocolError on a bad hello. A
    // bond the lookup does not know is answered like a known one, with a key nobody holds, so that the
    // answers tell a listener nothing about which bonds exist: its ClientShare then fails to check.
    QByteArray answerHello(QByteArrayView hello);
    const HelloRequest& request() const { return m_request; }
    // Whether the Hello named a bond the lookup did not know (for the desktop's own log).
    bool bondUnknown() const { return m_bondUnknown; }

    struct Confirmed {
        QByteArray serverConfirm; // payload of ServerConfirm
        SecureChannel channel;
    };
    // Takes ClientShare's payload; nullopt when the companion's password was wrong (wrong tag or a
    // share that is not a valid point). Throws PairingProtocolError when the size is wrong.
    std::optional<Confirmed> checkClientShare(QByteArrayView clientShare);

private:
    QByteArray m_code;
    BondLookup m_bonds;
    HelloRequest m_request;
    QByteArray m_password, m_hello, m_nonceA, m_nonceB, m_scalar, m_yb;
    bool m_bondUnknown = false;
};

} // namespace lup::companion
