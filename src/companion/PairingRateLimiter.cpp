/*
 * Keeps two brakes on pairing attempts, both timed by m_clock: a backoff per address and an
 * interval shared by all addresses. recordFailure and recordSuccess change that state; retryAfter
 * only reads it and gives the longer wait. Addresses pass through withoutV4Mapping first, so
 * storing and asking use the same key.
 */
#include "companion/PairingRateLimiter.h"

#include "companion/LocalNetwork.h"

#include <algorithm>

namespace lup::companion {

using namespace std::chrono;

namespace {

// Rounds up, because a wait of 1 ms reported as 0 s would mean that an attempt is allowed now.
seconds ceilSeconds(milliseconds wait) {
    return wait > 0ms ? ceil<seconds>(wait) : 0s;
}

constexpr int kMaxRememberedPeers = 256;

} // namespace

PairingRateLimiter::PairingRateLimiter(MonotonicClock clock) : m_clock(std::move(clock)) {}

seconds PairingRateLimiter::retryAfter(const QHostAddress& peer) const {
    const milliseconds now = m_clock();
    milliseconds wait{0};
    if (m_failuresInARow >= kFailuresBeforeGlobalLimit) wait = m_lastAttempt + kGlobalInterval - now;
    if (auto it = m_peers.constFind(withoutV4Mapping(peer)); it != m_peers.constEnd())
        wait = std::max(wait, it->blockedUntil - now);
    return ceilSeconds(wait);
}

bool PairingRateLimiter::recordFailure(const QHostAddress& peer) {
    const milliseconds now = m_clock();
    forgetExpiredPeers(now);
    PeerState& state = m_peers[withoutV4Mapping(peer)];
    // The backoff doubles: 1 s, 2 s, 4 s, and from the 13th failure (4096 s) the cap of 3600 s.
    // Stopping at 31 keeps the shift in range.
    state.failures = std::min(state.failures + 1, 31);
    const seconds backoff = std::min<seconds>(seconds(1LL << (state.failures - 1)), kMaxPeerBackoff);
    state.blockedUntil = now + backoff;
    m_lastAttempt = now;
    ++m_failuresInARow;
    return m_failuresInARow >= kFailuresBeforeGlobalLimit && !m_told;
}

void PairingRateLimiter::recordSuccess(const QHostAddress& peer) {
    m_lastAttempt = m_clock();
    m_failuresInARow = 0;
    m_peers.remove(withoutV4Mapping(peer));
}

void PairingRateLimiter::forgetExpiredPeers(milliseconds now) {
    if (m_peers.size() < kMaxRememberedPeers) return;
    // A peer whose backoff ran out long ago starts afresh; the overall limit still holds.
    m_peers.removeIf([now](const auto& entry) { return entry.value().blockedUntil + kMaxPeerBackoff < now; });
}

} // namespace lup::companion
