/*
 * Runs the handshake as two state machines. hello() sends a nonce, answerHello() returns the
 * desktop's nonce and point, answerServerShare() derives the keys and sends the companion's point,
 * tag and stream header, checkClientShare() checks these and returns the desktop's tag and header,
 * and finish() checks those. The steps must run in this order, because each uses nonces, points or
 * keys kept by the one before. Both sides must build session id, labels and transcript from the
 * same bytes in the same order, or the tags differ.
 */
#include "companion/link/Pairing.h"

#include "companion/link/Cpace.h"
#include "companion/link/Protocol.h"
#include "companion/link/Wipe.h"

#include <sodium.h>

namespace lup::companion {

namespace {

using namespace protocol;

QByteArray randomBytes(int n) {
    // libsodium asks to be initialised before its other functions are used.
    cpace::ensureSodium();
    QByteArray out(n, '\0');
    randombytes_buf(out.data(), static_cast<size_t>(n));
    return out;
}

// sodium_memcmp() takes the same time wherever the bytes differ, so the time of an answer does not
// show how much of a tag was right.
bool equalTags(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

// Both sides put the initiator's nonce first. As each side adds a fresh nonce, neither can make an
// earlier session id come back alone.
QByteArray sessionId(QByteArrayView nonceA, QByteArrayView nonceB) {
    return nonceA.toByteArray() + nonceB.toByteArray();
}

// For version 1 and "stream initiator" this gives "lup/1 stream initiator". Different labels give
// unrelated keys from one session key.
QByteArray label(quint8 version, const char* what) {
    return QByteArray("lup/") + QByteArray::number(version) + ' ' + what;
}

// In version 2 the hello is covered as it was sent, so a mode byte or bond id changed on the way
// makes the tags differ. In version 1 the hello holds nothing but the version and nonce A.
QByteArray transcript(quint8 version, QByteArrayView hello, QByteArrayView nonceA, QByteArrayView nonceB,
                      QByteArrayView ya, QByteArrayView yb) {
    return version == kVersion ? pairingTranscript(nonceA, nonceB, ya, yb)
                               : pairingTranscriptV2(hello, nonceB, ya, yb);
}

} // namespace

// The version goes into the generator, so sides that assume different versions do not reach the
// same key.
QByteArray protocol::channelIdentifier(quint8 version) {
    return cpace::lvCat({"com.Tarvelin.lup", QByteArray("lup/") + QByteArray::number(version)});
}

namespace {

// The first 32 bytes of an HMAC-SHA-512 as a stream key; the whole output is wiped.
QByteArray streamKey(QByteArrayView isk, const QByteArray& label) {
    QByteArray full = cpace::hmacSha512(isk, label);
    QByteArray key = full.left(32);
    wipe(full);
    return key;
}

} // namespace

// The values must stand in the order of the fields of SessionKeys: two swapped ones would still
// compile. Each direction has its own tag key and stream key, so nothing one side sent can pass as
// the other's when sent back.
SessionKeys SessionKeys::derive(QByteArrayView isk, quint8 version) {
    return {cpace::hmacSha512(isk, label(version, "confirm initiator")),
            cpace::hmacSha512(isk, label(version, "confirm responder")), streamKey(isk, label(version, "stream initiator")),
            streamKey(isk, label(version, "stream responder"))};
}

SessionKeys::~SessionKeys() {
    wipe(confirmInitiator);
    wipe(confirmResponder);
    wipe(initiatorToResponder);
    wipe(responderToInitiator);
}

QByteArray pairingTranscript(QByteArrayView nonceA, QByteArrayView nonceB, QByteArrayView ya, QByteArrayView yb) {
    return cpace::lvCat({"lup/1 transcript", nonceA, nonceB, ya, yb});
}

QByteArray pairingTranscriptV2(QByteArrayView hello, QByteArrayView nonceB, QByteArrayView ya, QByteArrayView yb) {
    return cpace::lvCat({"lup/2 transcript", hello, nonceB, ya, yb});
}

// --- initiator -------------------------------------------------------------------------------------

PairingInitiator::PairingInitiator(QByteArray code, quint8 version) : m_version(version), m_password(std::move(code)) {}

// The bond's key takes the place of the code, and the steps after the hello are the same. The
// version is 2 because a version 1 hello has no mode byte and no room for a bond id.
PairingInitiator PairingInitiator::byBond(QByteArray bondId, QByteArray key) {
    PairingInitiator initiator(std::move(key), kVersion2);
    initiator.m_bondId = std::move(bondId);
    return initiator;
}

PairingInitiator::~PairingInitiator() {
    wipe(m_password);
}

QByteArray PairingInitiator::hello() {
    // Each call draws a new nonce, so a second call in the middle of a handshake would break it:
    // the desktop would still hold the first one.
    m_nonceA = randomBytes(kNonceBytes);
    if (m_version == kVersion) m_hello = QByteArray(1, static_cast<char>(kVersion)) + m_nonceA;
    else if (m_bondId.isEmpty())
        m_hello = QByteArray(1, static_cast<char>(kVersion2)) + char(kHelloByCode) + m_nonceA;
    else
        m_hello = QByteArray(1, static_cast<char>(kVersion2)) + char(kHelloByBond) + m_nonceA + m_bondId;
    return m_hello;
}

QByteArray PairingInitiator::answerServerShare(QByteArrayView serverShare) {
    // An empty nonce means that hello() has not been called yet.
    if (m_nonceA.isEmpty() || serverShare.size() != kNonceBytes + cpace::kPointBytes)
        throw PairingProtocolError("the desktop's key share has the wrong size");
    m_nonceB = serverShare.first(kNonceBytes).toByteArray();
    m_yb = serverShare.sliced(kNonceBytes).toByteArray();
    const QByteArray sid = sessionId(m_nonceA, m_nonceB);
    const QByteArray g = cpace::calculateGenerator(m_password, channelIdentifier(m_version), sid);
    QByteArray scalar = cpace::randomScalar();
    // The generator was computed on this side, so value() is expected to hold and throws if it
    // does not. The desktop's point comes from outside, so its result is checked, after the scalar
    // has been wiped.
    m_ya = cpace::scalarMult(scalar, g).value();
    auto k = cpace::scalarMult(scalar, m_yb);
    wipe(scalar);
    if (!k) throw PairingProtocolError("the desktop's key share is not a valid point");
    QByteArray isk = cpace::intermediateSessionKey(sid, *k, m_ya, initiatorAd(), m_yb, responderAd());
    wipe(*k);
    m_keys = SessionKeys::derive(isk, m_version);
    wipe(isk);
    // The channel is made before the desktop has proved itself, because its send header travels in
    // this message. It stays in this object until finish() has checked the desktop's tag.
    m_channel.emplace(m_keys->initiatorToResponder, m_keys->responderToInitiator);
    const QByteArray tagA = cpace::hmacSha512(m_keys->confirmInitiator,
                                              transcript(m_version, m_hello, m_nonceA, m_nonceB, m_ya, m_yb));
    return m_ya + tagA + m_channel->sendHeader();
}

std::optional<SecureChannel> PairingInitiator::finish(QByteArrayView serverConfirm) {
    // Also nullopt when answerServerShare() has not succeeded yet, or when finish() has already
    // handed the channel out.
    if (!m_keys || !m_channel || serverConfirm.size() != kTagBytes + kStreamHeaderBytes) return std::nullopt;
    const QByteArray expected = cpace::hmacSha512(m_keys->confirmResponder,
                                                  transcript(m_version, m_hello, m_nonceA, m_nonceB, m_ya, m_yb));
    // The tag is compared first, so a header is not taken over from a desktop whose tag is wrong.
    if (!equalTags(expected, serverConfirm.first(kTagBytes)) ||
        !m_channel->acceptReceiveHeader(serverConfirm.sliced(kTagBytes)))
        return std::nullopt;
    // Moving from an optional leaves it holding a moved-from value, so it is reset as well. A
    // later finish() then finds nothing.
    auto channel = std::move(m_channel);
    m_channel.reset();
    m_keys.reset();
    return channel;
}

// --- responder -------------------------------------------------------------------------------------

PairingResponder::PairingResponder(QByteArray code, BondLookup bonds)
    : m_code(std::move(code)), m_bonds(std::move(bonds)) {}

PairingResponder::~PairingResponder() {
    wipe(m_code);
    wipe(m_password);
    wipe(m_scalar);
}

bool PairingResponder::versionSupported(QByteArrayView hello) {
    if (hello.isEmpty()) return false;
    const auto version = static_cast<quint8>(hello[0]);
    return version == kVersion || version == kVersion2;
}

// The sizes are checked exactly here, so answerHello() can cut out the nonce without a check of
// its own.
HelloRequest PairingResponder::readHello(QByteArrayView hello) {
    if (!versionSupported(hello)) throw PairingProtocolError("unsupported protocol version");
    HelloRequest request;
    request.version = static_cast<quint8>(hello[0]);
    if (request.version == kVersion) {
        if (hello.size() != 1 + kNonceBytes) throw PairingProtocolError("malformed hello");
        return request;
    }
    if (hello.size() < 2) throw PairingProtocolError("malformed hello");
    const auto mode = static_cast<quint8>(hello[1]);
    if (mode == kHelloByCode && hello.size() == 2 + kNonceBytes) return request;
    if (mode == kHelloByBond && hello.size() == 2 + kNonceBytes + kBondIdBytes) {
        request.byBond = true;
        request.bondId = hello.sliced(2 + kNonceBytes).toByteArray();
        return request;
    }
    throw PairingProtocolError("malformed hello");
}

QByteArray PairingResponder::answerHello(QByteArrayView hello) {
    // A responder serves one handshake: a nonce already kept means that a hello was answered
    // before.
    if (!m_nonceA.isEmpty()) throw PairingProtocolError("malformed hello");
    m_request = readHello(hello);
    if (m_request.byBond) {
        // Without a lookup function every bond counts as unknown. The lookup may throw, which
        // happens before any nonce is kept.
        auto key = m_bonds ? m_bonds(m_request.bondId) : std::nullopt;
        m_bondUnknown = !key;
        m_password = key ? std::move(*key) : randomBytes(kBondKeyBytes);
        if (key) wipe(*key);
    } else {
        m_password = m_code;
    }
    m_hello = hello.toByteArray();
    // The nonce starts after the version byte in version 1, and after version and mode in version
    // 2.
    m_nonceA = hello.sliced(m_request.version == kVersion ? 1 : 2, kNonceBytes).toByteArray();
    m_nonceB = randomBytes(kNonceBytes);
    const QByteArray g =
        cpace::calculateGenerator(m_password, channelIdentifier(m_request.version), sessionId(m_nonceA, m_nonceB));
    wipe(m_password);
    m_scalar = cpace::randomScalar();
    m_yb = cpace::scalarMult(m_scalar, g).value();
    return m_nonceB + m_yb;
}

std::optional<PairingResponder::Confirmed> PairingResponder::checkClientShare(QByteArrayView clientShare) {
    if (m_scalar.isEmpty() || clientShare.size() != cpace::kPointBytes + kTagBytes + kStreamHeaderBytes)
        throw PairingProtocolError("malformed key share");
    const QByteArrayView ya = clientShare.first(cpace::kPointBytes);
    const QByteArrayView tagA = clientShare.sliced(cpace::kPointBytes, kTagBytes);
    const QByteArrayView header = clientShare.sliced(cpace::kPointBytes + kTagBytes);

    auto k = cpace::scalarMult(m_scalar, ya);
    wipe(m_scalar); // one guess per handshake
    if (!k) return std::nullopt;
    const QByteArray sid = sessionId(m_nonceA, m_nonceB);
    QByteArray isk = cpace::intermediateSessionKey(sid, *k, ya, initiatorAd(), m_yb, responderAd());
    wipe(*k);
    const SessionKeys keys = SessionKeys::derive(isk, m_request.version);
    wipe(isk);
    const QByteArray t = transcript(m_request.version, m_hello, m_nonceA, m_nonceB, ya, m_yb);
    // The companion has to prove itself first: tag B is computed only after tag A has matched, so
    // a wrong code gets no tag in return.
    if (!equalTags(cpace::hmacSha512(keys.confirmInitiator, t), tagA)) return std::nullopt;
    // The keys are swapped against the initiator's side: what it sends with is what this side
    // receives with.
    SecureChannel channel(keys.responderToInitiator, keys.initiatorToResponder);
    if (!channel.acceptReceiveHeader(header)) return std::nullopt;
    const QByteArray tagB = cpace::hmacSha512(keys.confirmResponder, t);
    // Values in braces are evaluated from left to right, so sendHeader() is called before the
    // channel is moved away. finish() expects the tag first and then the header.
    return Confirmed{tagB + channel.sendHeader(), std::move(channel)};
}

} // namespace lup::companion
