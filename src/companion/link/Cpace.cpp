/*
 * Gives the arithmetic of a password-based key exchange and keeps no state between calls. A caller
 * hashes the shared password string to a generator, multiplies it by a random scalar, sends that
 * point, and multiplies the peer's point by the same scalar. The secret point is then hashed with
 * both sides' messages into the session key, so both sides must pass identical inputs in identical
 * order.
 */
#include "companion/link/Cpace.h"

#include <sodium.h>
#include <stdexcept>

namespace lup::companion::cpace {

namespace {

const QByteArray kDsi = QByteArrayLiteral("CPaceRistretto255");
const QByteArray kDsiIsk = QByteArrayLiteral("CPaceRistretto255_ISK");
constexpr int kHashBlockBytes = 128;

const unsigned char* bytesOf(QByteArrayView v) {
    return reinterpret_cast<const unsigned char*>(v.data());
}
unsigned char* bytesOf(QByteArray& v) {
    return reinterpret_cast<unsigned char*>(v.data());
}

} // namespace

void ensureSodium() {
    // sodium_init() returns 1 when it has already run, so repeated calls pass and only a negative
    // result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

QByteArray lv(QByteArrayView bytes) {
    QByteArray out;
    auto n = static_cast<quint64>(bytes.size());
    // The loop runs at least once, so empty input still yields one zero length byte. A length of
    // 300 becomes ac 02: the low seven bits with the continuation bit, then the rest.
    do {
        auto byte = static_cast<char>(n & 0x7f);
        n >>= 7;
        out.append(n ? static_cast<char>(byte | 0x80) : byte);
    } while (n);
    out.append(bytes.data(), bytes.size());
    return out;
}

QByteArray lvCat(std::initializer_list<QByteArrayView> parts) {
    QByteArray out;
    for (auto part : parts)
        out += lv(part);
    return out;
}

QByteArray generatorString(QByteArrayView prs, QByteArrayView ci, QByteArrayView sid) {
    // The leading 1 counts the padding's own length byte. With a 6-byte prs, 1 + 18 + 7 = 26, so
    // 102 zeros follow and the first three parts take 18 + 7 + 103 = 128 bytes.
    const qsizetype used = 1 + lv(kDsi).size() + lv(prs).size();
    const QByteArray zpad(used < kHashBlockBytes ? kHashBlockBytes - used : 0, '\0');
    return lvCat({kDsi, prs, zpad, ci, sid});
}

QByteArray sha512(QByteArrayView bytes) {
    QByteArray out(crypto_hash_sha512_BYTES, '\0');
    crypto_hash_sha512(bytesOf(out), bytesOf(bytes), static_cast<unsigned long long>(bytes.size()));
    return out;
}

QByteArray hmacSha512(QByteArrayView key, QByteArrayView message) {
    crypto_auth_hmacsha512_state state;
    QByteArray out(crypto_auth_hmacsha512_BYTES, '\0');
    crypto_auth_hmacsha512_init(&state, bytesOf(key), static_cast<size_t>(key.size()));
    crypto_auth_hmacsha512_update(&state, bytesOf(message), static_cast<unsigned long long>(message.size()));
    crypto_auth_hmacsha512_final(&state, bytesOf(out));
    sodium_memzero(&state, sizeof state);
    return out;
}

QByteArray calculateGenerator(QByteArrayView prs, QByteArrayView ci, QByteArrayView sid) {
    ensureSodium();
    QByteArray gstring = generatorString(prs, ci, sid);
    const QByteArray hash = sha512(gstring);
    // The string contains the password bytes, so it is wiped once hashed.
    sodium_memzero(gstring.data(), static_cast<size_t>(gstring.size()));
    QByteArray g(kPointBytes, '\0');
    crypto_core_ristretto255_from_hash(bytesOf(g), bytesOf(hash));
    return g;
}

QByteArray randomScalar() {
    ensureSodium();
    QByteArray s(kScalarBytes, '\0');
    crypto_core_ristretto255_scalar_random(bytesOf(s));
    return s;
}

std::optional<QByteArray> scalarMult(QByteArrayView scalar, QByteArrayView point) {
    // libsodium reads fixed sizes through bare pointers, so a peer's point of another length must
    // be refused before the call.
    if (scalar.size() != kScalarBytes || point.size() != kPointBytes) return std::nullopt;
    ensureSodium();
    QByteArray out(kPointBytes, '\0');
    if (crypto_scalarmult_ristretto255(bytesOf(out), bytesOf(scalar), bytesOf(point)) != 0) return std::nullopt;
    return out;
}

QByteArray intermediateSessionKey(QByteArrayView sid, QByteArrayView k, QByteArrayView ya, QByteArrayView ada,
                                  QByteArrayView yb, QByteArrayView adb) {
    return sha512(lvCat({kDsiIsk, sid, k}) + lvCat({ya, ada}) + lvCat({yb, adb}));
}

} // namespace lup::companion::cpace
