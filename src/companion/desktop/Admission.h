// Who the endpoint lets in, decided with an injected clock so that the rules can be tested over long
// times. The rules are made so that a stranger cannot turn them against the owner:
// - connections waiting to pair are capped per address and overall; when the overall cap is reached,
//   the waiting connection idle longest makes room, so one address holding connections cannot keep
//   another from pairing;
// - guessing the code is bounded by a budget of failed code pairings since the code was last shown:
//   when it is used up the desktop draws a new code and accepts no code until the user has opened the
//   settings window (which shows the new code). Each address also waits 1 s, 2 s, 4 s, … (at most an
//   hour) after each of its failures. A success from one address gives no other address anything;
// - bonded companions prove a 32-byte key and are never held up by any of the code rules;
// - paired connections are capped too, each may hold a large resource in memory.
#pragma once

#include "companion/desktop/Endpoint.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <chrono>
#include <optional>

namespace lup::companion {

struct AdmissionLimits {
    int maxUnpaired = 8;
    int maxUnpairedPerAddress = 2;
    int maxPaired = 4;
    int codeFailureBudget = 10;
    std::chrono::seconds maxPeerBackoff{3600};
};

class AdmissionPolicy {
public:
    AdmissionPolicy(MonotonicClock clock, AdmissionLimits limits = {});
    void setClock(MonotonicClock clock) { m_clock = std::move(clock); }
    void setLimits(const AdmissionLimits& limits) { m_limits = limits; }
    const AdmissionLimits& limits() const { return m_limits; }

    // A connection waiting to pair, as the endpoint sees it.
    struct Waiting {
        const void* connection;
        QHostAddress peer;
        std::chrono::milliseconds lastActivity;
    };
    struct Decision {
        bool admit = false;
        const void* evict = nullptr; // a waiting connection to close first to make room
    };
    // A new connection from `peer`, given the connections waiting to pair now.
    Decision admitUnpaired(const QHostAddress& peer, const QList<Waiting>& waiting) const;
    // Whether one more connection may be paired, with `paired` paired now.
    bool admitPaired(int paired) const { return paired < m_limits.maxPaired; }

    // Code pairing. Zero when `peer` may make a code attempt now, otherwise the whole seconds to wait.
    std::chrono::seconds codeRetryAfter(const QHostAddress& peer) const;
    // True when the budget is used up and no code is accepted until the new one has been shown.
    bool codeSuspended() const { return m_suspended; }
    // Returns true when this failure used up the budget: the caller draws a new code and tells the
    // user once; code attempts wait until codeShown().
    bool recordCodeFailure(const QHostAddress& peer);
    void recordCodeSuccess(const QHostAddress& peer);
    // The user opened the window that shows the code: a fresh budget.
    void codeShown();
    int codeFailuresLeft() const { return m_limits.codeFailureBudget - m_failures; }

    std::chrono::milliseconds now() const { return m_clock(); }

private:
    struct PeerState {
        int failures = 0;
        std::chrono::milliseconds blockedUntil{0};
    };

    MonotonicClock m_clock;
    AdmissionLimits m_limits;
    QHash<QHostAddress, PeerState> m_peers;
    int m_failures = 0;
    bool m_suspended = false;
};

} // namespace lup::companion
