/*
 * Derives shared keys from a short code with a CPace exchange and proves to each side that the
 * other holds the same code. The initiator calls hello(), answerServerShare() and finish(); the
 * responder calls answerHello() and checkClientShare(). Nonces and key shares kept between these
 * calls feed the session id and the transcript, so both sides must combine them in the same order.
 * A matching tag yields a SecureChannel.
 */
#include "companion/Pairing.h"

#include "companion/Cpace.h"
#include "companion/Protocol.h"

#include <sodium.h>

namespace lup::companion {

namespace {

using namespace protocol;

QByteArray randomBytes(int n) {
    cpace::ensureSodium();
    QByteArray out(n, '\0');
    randombytes_buf(out.data(), static_cast<size_t>(n));
    return out;
}

// data() detaches a shared QByteArray, so only this copy is zeroed; keep secrets unshared.
void wipe(QByteArray& secret) {
    if (!secret.isEmpty()) sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}

// The sizes are compared first because sodium_memcmp reads a.size() bytes from both; its time does
// not depend on where the tags differ.
bool equalTags(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

// The initiator's nonce comes first on both sides; swapped on one side, the generators would
// differ and no tag would match.
QByteArray sessionId(QByteArrayView nonceA, QByteArrayView nonceB) {
    return nonceA.toByteArray() + nonceB.toByteArray();
}

} // namespace

QByteArray protocol::channelIdentifier() {
    return cpace::lvCat({"com.Tarvelin.lup", "lup/1"});
}

// One label per key keeps the four apart, so a confirmation tag of one side cannot pass as the
// other's. HMAC-SHA512 gives 64 bytes, of which the stream keys take the first 32.
SessionKeys SessionKeys::derive(QByteArrayView isk) {
    return {cpace::hmacSha512(isk, "lup/1 confirm initiator"), cpace::hmacSha512(isk, "lup/1 confirm responder"),
            cpace::hmacSha512(isk, "lup/1 stream initiator").left(32),
            cpace::hmacSha512(isk, "lup/1 stream responder").left(32)};
}

QByteArray pairingTranscript(QByteArrayView nonceA, QByteArrayView nonceB, QByteArrayView ya, QByteArrayView yb) {
    return cpace::lvCat({"lup/1 transcript", nonceA, nonceB, ya, yb});
}

// --- initiator -------------------------------------------------------------------------------------

PairingInitiator::PairingInitiator(QByteArray code) : m_code(std::move(code)) {}

PairingInitiator::~PairingInitiator() {
    wipe(m_code);
}

QByteArray PairingInitiator::hello() {
    m_nonceA = randomBytes(kNonceBytes);
    return QByteArray(1, static_cast<char>(kVersion)) + m_nonceA;
}

// Throws if hello() has not run, since the session id needs its nonce. The share is the
// responder's nonce followed by its point.
QByteArray PairingInitiator::answerServerShare(QByteArrayView serverShare) {
    if (m_nonceA.isEmpty() || serverShare.size() != kNonceBytes + cpace::kPointBytes)
        throw PairingProtocolError("the desktop's key share has the wrong size");
    m_nonceB = serverShare.first(kNonceBytes).toByteArray();
    m_yb = serverShare.sliced(kNonceBytes).toByteArray();
    const QByteArray sid = sessionId(m_nonceA, m_nonceB);
    const QByteArray g = cpace::calculateGenerator(m_code, channelIdentifier(), sid);
    QByteArray scalar = cpace::randomScalar();
    m_ya = cpace::scalarMult(scalar, g).value();
    auto k = cpace::scalarMult(scalar, m_yb);
    // Wiped before the check below, so that a refused point leaves no scalar behind.
    wipe(scalar);
    if (!k) throw PairingProtocolError("the desktop's key share is not a valid point");
    QByteArray isk = cpace::intermediateSessionKey(sid, *k, m_ya, initiatorAd(), m_yb, responderAd());
    wipe(*k);
    m_keys = SessionKeys::derive(isk);
    wipe(isk);
    // The responder passes these two keys the other way round, so each direction has one key on
    // both ends.
    m_channel.emplace(m_keys->initiatorToResponder, m_keys->responderToInitiator);
    const QByteArray tagA =
        cpace::hmacSha512(m_keys->confirmInitiator, pairingTranscript(m_nonceA, m_nonceB, m_ya, m_yb));
    return m_ya + tagA + m_channel->sendHeader();
}

// Returns nullopt before answerServerShare(), on a wrong size or tag, and on any call after a
// success.
std::optional<SecureChannel> PairingInitiator::finish(QByteArrayView serverConfirm) {
    if (!m_keys || !m_channel || serverConfirm.size() != kTagBytes + kStreamHeaderBytes) return std::nullopt;
    const QByteArray expected =
        cpace::hmacSha512(m_keys->confirmResponder, pairingTranscript(m_nonceA, m_nonceB, m_ya, m_yb));
    // The tag is checked first: the channel takes the stream header only from a peer that has
    // confirmed.
    if (!equalTags(expected, serverConfirm.first(kTagBytes)) ||
        !m_channel->acceptReceiveHeader(serverConfirm.sliced(kTagBytes)))
        return std::nullopt;
    // A moved-from optional still holds a value, so the reset is what makes a later call fail the
    // check at the top.
    auto channel = std::move(m_channel);
    m_channel.reset();
    m_keys.reset();
    return channel;
}

// --- responder -------------------------------------------------------------------------------------

PairingResponder::PairingResponder(QByteArray code) : m_code(std::move(code)) {}

PairingResponder::~PairingResponder() {
    wipe(m_code);
    wipe(m_scalar);
}

bool PairingResponder::versionSupported(QByteArrayView hello) {
    return !hello.isEmpty() && static_cast<quint8>(hello[0]) == kVersion;
}

// Answers one hello per object: a stored nonce makes the second throw. The version is tested
// before the size, so another version's hello of any length gets the version error.
QByteArray PairingResponder::answerHello(QByteArrayView hello) {
    if (!versionSupported(hello)) throw PairingProtocolError("unsupported protocol version");
    if (hello.size() != 1 + kNonceBytes || !m_nonceA.isEmpty()) throw PairingProtocolError("malformed hello");
    m_nonceA = hello.sliced(1).toByteArray();
    m_nonceB = randomBytes(kNonceBytes);
    const QByteArray g = cpace::calculateGenerator(m_code, channelIdentifier(), sessionId(m_nonceA, m_nonceB));
    m_scalar = cpace::randomScalar();
    m_yb = cpace::scalarMult(m_scalar, g).value();
    return m_nonceB + m_yb;
}

// Throws on a wrong size or when no scalar is waiting (before answerHello() or on a second call);
// a share of the right size that does not confirm gives nullopt.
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
    const SessionKeys keys = SessionKeys::derive(isk);
    wipe(isk);
    const QByteArray transcript = pairingTranscript(m_nonceA, m_nonceB, ya, m_yb);
    if (!equalTags(cpace::hmacSha512(keys.confirmInitiator, transcript), tagA)) return std::nullopt;
    SecureChannel channel(keys.responderToInitiator, keys.initiatorToResponder);
    if (!channel.acceptReceiveHeader(header)) return std::nullopt;
    const QByteArray tagB = cpace::hmacSha512(keys.confirmResponder, transcript);
    // Braced initialisers run left to right, so the header is taken before the channel is moved
    // away.
    return Confirmed{tagB + channel.sendHeader(), std::move(channel)};
}

} // namespace lup::companion
