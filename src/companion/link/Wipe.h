// Secrets of the link (codes, keys derived in a pairing, bond keys) are overwritten before their
// memory is given back. A QByteArray that shares its bytes with another copy detaches first, so the
// copy wiped here is its own and the last holder wipes the bytes they shared.
#pragma once

#include <QByteArray>
#include <sodium.h>

namespace lup::companion {

inline void wipe(QByteArray& secret) {
    if (!secret.isEmpty()) sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}

} // namespace lup::companion
