// Who the endpoint lets in, decided with an injected clock so that the rules can be tested over long
// times. The rules are made so that a stranger cannot turn them against the owner:
// - connections waiting to pair are capped per address and overall; when the overall cap is reached,
//   the waiting connection idle longest makes room, so one address holding connections cannot keep
//   another from pairing;
// - guessing the code is bounded per code, not per address or per showing: a code takes at most a
//   budget of wrong codes in its life (the count is kept across starts); when it is used up the
//   desktop draws a new code and weighs no code until the user has opened the settings window, and
//   opening it draws a fresh code whenever the one in effect was guessed at;
// - after a wrong code, however many addresses try, the next code attempt is weighed only a round
//   later, and the endpoint draws which attempt of the round is weighed, one address one ticket, so a
//   stranger trying fast from many addresses cannot take every round from the owner;
// - bonded companions prove a 32-byte key and are never held up by any of the code rules;
// - paired connections are capped too, each may hold a large resource in memory.
#pragma once

#include "companion/desktop/Endpoint.h"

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
    std::chrono::milliseconds codeRound{20'000}; // after a wrong code, no code is weighed for this long
};

class AdmissionPolicy {
public:
    // `wrongCodes`: wrong codes already weighed against the code in effect, `suspended`: the budget was
    // used up and the new code not shown yet (both kept across starts).
    AdmissionPolicy(MonotonicClock clock, AdmissionLimits limits = {}, int wrongCodes = 0, bool suspended = false);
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

    // Code pairing. Zero when a code attempt may be weighed now, otherwise the whole seconds to wait
    // (the rest of the round that follows a wrong code).
    std::chrono::seconds codeRetryAfter() const;
    // Whether code attempts are drawn rather than weighed as they come: so once the code in effect has
    // been guessed at.
    bool codeAttemptsDrawn() const { return m_failures > 0; }
    // True when the budget is used up and no code is weighed until the new code has been shown.
    bool codeSuspended() const { return m_suspended; }
    // Returns true when this failure used up the budget: the caller draws a new code and tells the user
    // once; the count starts again for the new code, which is weighed once it has been shown.
    bool recordCodeFailure();
    // The user opened the window that shows the code. Returns true when the code in effect was guessed
    // at and has to be drawn afresh; the count then starts again for the fresh code.
    bool codeShown();
    int wrongCodes() const { return m_failures; }
    int codeFailuresLeft() const { return std::max(0, m_limits.codeFailureBudget - m_failures); }

    std::chrono::milliseconds now() const { return m_clock(); }

private:
    MonotonicClock m_clock;
    AdmissionLimits m_limits;
    int m_failures = 0;
    bool m_suspended = false;
    std::optional<std::chrono::milliseconds> m_lastFailure; // none in this run yet
};

} // namespace lup::companion
