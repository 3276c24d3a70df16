// CPace over ristretto255 with SHA-512 (suite CPACE-RISTR255-SHA512), built on libsodium.
// Stateless building blocks; the pairing messages around them live in Pairing.h.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <initializer_list>
#include <optional>

namespace lup::companion::cpace {

constexpr int kPointBytes = 32;
constexpr int kScalarBytes = 32;
constexpr int kIskBytes = 64;

// Calls sodium_init() once; throws std::runtime_error when libsodium cannot be used.
void ensureSodium();

// Length as LEB128 followed by the bytes, and the concatenation of several of those.
QByteArray lv(QByteArrayView bytes);
QByteArray lvCat(std::initializer_list<QByteArrayView> parts);

// lv_cat(DSI, PRS, zero padding, CI, sid), padded so that DSI, PRS and the padding fill one SHA-512 block.
QByteArray generatorString(QByteArrayView prs, QByteArrayView ci, QByteArrayView sid);
QByteArray calculateGenerator(QByteArrayView prs, QByteArrayView ci, QByteArrayView sid);

QByteArray randomScalar();
// scalar·point; nullopt when the point is not a valid encoding or the result is the identity.
std::optional<QByteArray> scalarMult(QByteArrayView scalar, QByteArrayView point);

// ISK in initiator-responder order.
QByteArray intermediateSessionKey(QByteArrayView sid, QByteArrayView k, QByteArrayView ya, QByteArrayView ada,
                                  QByteArrayView yb, QByteArrayView adb);

QByteArray sha512(QByteArrayView bytes);
// HMAC-SHA-512 with a key of any length.
QByteArray hmacSha512(QByteArrayView key, QByteArrayView message);

} // namespace lup::companion::cpace
