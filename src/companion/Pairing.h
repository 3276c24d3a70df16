// The pairing handshake in four messages: Hello, ServerShare, ClientShare, ServerConfirm. CPace gives
// both sides the same session key only when they used the same code; the tags prove it both ways,
// the companion's tag first, and the keys of the secure channel are derived from it.
#pragma once

#include "companion/SecureChannel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <stdexcept>

namespace lup::companion {

// The peer's message has the wrong size, version or content.
class PairingProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything derived from the CPace session key (ISK); see docs/companion-protocol.md.
struct SessionKeys {
    QByteArray confirmInitiator;     // 64 bytes, key of tag A
    QByteArray confirmResponder;     // 64 bytes, key of tag B
    QByteArray initiatorToResponder; // 32 bytes, stream key companion → desktop
    QByteArray responderToInitiator; // 32 bytes, stream key desktop → companion
    static SessionKeys derive(QByteArrayView isk);
};

// The transcript both tags cover.
QByteArray pairingTranscript(QByteArrayView nonceA, QByteArrayView nonceB, QByteArrayView ya, QByteArrayView yb);

// The companion's side.
class PairingInitiator {
public:
    explicit PairingInitiator(QByteArray code);
    ~PairingInitiator();

    QByteArray hello(); // payload of Hello
    // Takes ServerShare's payload and gives ClientShare's; throws PairingProtocolError on a bad share.
    QByteArray answerServerShare(QByteArrayView serverShare);
    // Takes ServerConfirm's payload; nullopt when the desktop's tag is wrong.
    std::optional<SecureChannel> finish(QByteArrayView serverConfirm);

private:
    QByteArray m_code, m_nonceA, m_nonceB, m_ya, m_yb;
    std::optional<SessionKeys> m_keys;
    std::optional<SecureChannel> m_channel;
};

// The desktop's side.
class PairingResponder {
public:
    explicit PairingResponder(QByteArray code);
    ~PairingResponder();

    // Takes Hello's payload and gives ServerShare's; throws PairingProtocolError on a bad hello
    // (UnsupportedVersion is told apart by versionSupported()).
    QByteArray answerHello(QByteArrayView hello);
    static bool versionSupported(QByteArrayView hello);

    struct Confirmed {
        QByteArray serverConfirm; // payload of ServerConfirm
        SecureChannel channel;
    };
    // Takes ClientShare's payload; nullopt when the companion's code was wrong (wrong tag or a share
    // that is not a valid point). Throws PairingProtocolError when the size is wrong.
    std::optional<Confirmed> checkClientShare(QByteArrayView clientShare);

private:
    QByteArray m_code, m_nonceA, m_nonceB, m_scalar, m_yb;
};

} // namespace lup::companion
