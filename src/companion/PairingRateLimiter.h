// Slows down guessing of the pairing code: exponential backoff per peer address, and once three
// attempts in a row have failed, no more than one attempt a minute overall until one succeeds.
#pragma once

#include "companion/Endpoint.h"

#include <QHash>
#include <QHostAddress>
#include <chrono>

namespace lup::companion {

class PairingRateLimiter {
public:
    static constexpr int kFailuresBeforeGlobalLimit = 3;
    static constexpr std::chrono::seconds kGlobalInterval{60};
    static constexpr std::chrono::seconds kMaxPeerBackoff{3600};

    explicit PairingRateLimiter(MonotonicClock clock);
    void setClock(MonotonicClock clock) { m_clock = std::move(clock); }

    // Zero when `peer` may make an attempt now, otherwise the whole seconds it has to wait.
    std::chrono::seconds retryAfter(const QHostAddress& peer) const;

    // Returns true when the overall limit is engaged after this failure and the user has not yet
    // been shown that (noticeShown).
    bool recordFailure(const QHostAddress& peer);
    // The user has been shown that the limit engaged: once per run.
    void noticeShown() { m_told = true; }
    void recordSuccess(const QHostAddress& peer);

private:
    struct PeerState {
        int failures = 0;
        std::chrono::milliseconds blockedUntil{0};
    };
    void forgetExpiredPeers(std::chrono::milliseconds now);

    MonotonicClock m_clock;
    QHash<QHostAddress, PeerState> m_peers;
    int m_failuresInARow = 0;
    std::chrono::milliseconds m_lastAttempt{0};
    bool m_told = false;
};

} // namespace lup::companion
