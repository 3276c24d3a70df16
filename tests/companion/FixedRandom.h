// Randomness for test processes that must put the same bytes on the wire every run: libsodium's
// draws come from a queue of given inputs while one is queued, else from SHA-512 of a counter.
#pragma once

#include <QByteArray>
#include <QList>
#include <deque>

namespace lup::test::fixedrandom {

inline quint64 counter = 0;          // the next SHA-512 draw hashes "lup example <counter>"
inline std::deque<QByteArray> queue; // when not empty, each draw takes the front, which must fit it whole
inline QList<QByteArray> drawn;      // every draw, in order

// Makes libsodium draw from here; false when libsodium refused.
bool install();

// The scalar libsodium makes of the last 32-byte draw (it clears the top three bits).
QByteArray lastScalar();

} // namespace lup::test::fixedrandom
