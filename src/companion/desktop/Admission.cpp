/*
 * Answers from counts and an injected clock who may connect and when a code may be weighed; it
 * closes no connection and draws no code, but tells its caller to. A wrong code starts the round
 * that codeRetryAfter measures. A used-up budget suspends code pairing until codeShown.
 */
#include "companion/desktop/Admission.h"

#include "companion/link/LocalNetwork.h"

#include <algorithm>

namespace lup::companion {

using namespace std::chrono;

AdmissionPolicy::AdmissionPolicy(MonotonicClock clock, AdmissionLimits limits, int wrongCodes, bool suspended)
    : m_clock(std::move(clock)), m_limits(limits), m_failures(std::max(0, wrongCodes)), m_suspended(suspended) {
    // A count at or over the budget (kept by a run with a larger budget) is a used-up budget.
    if (m_failures >= m_limits.codeFailureBudget) {
        m_failures = 0;
        m_suspended = true;
    }
}

AdmissionPolicy::Decision AdmissionPolicy::admitUnpaired(const QHostAddress& peer,
                                                         const QList<Waiting>& waiting) const {
    // A dual-stack socket can report an IPv4 peer as ::ffff:a.b.c.d; both forms must count as one
    // address.
    const QHostAddress address = withoutV4Mapping(peer);
    const auto fromPeer = std::count_if(waiting.cbegin(), waiting.cend(), [&](const Waiting& w) {
        return withoutV4Mapping(w.peer).isEqual(address);
    });
    if (fromPeer >= m_limits.maxUnpairedPerAddress) return {};
    if (waiting.size() < m_limits.maxUnpaired) return {true, nullptr};
    const auto idlest = std::min_element(waiting.cbegin(), waiting.cend(), [](const Waiting& a, const Waiting& b) {
        return a.lastActivity < b.lastActivity;
    });
    // The list holds at least maxUnpaired entries here, so a positive limit guarantees an idlest
    // one.
    return {true, idlest->connection};
}

seconds AdmissionPolicy::codeRetryAfter() const {
    if (!m_lastFailure) return 0s;
    const milliseconds wait = *m_lastFailure + m_limits.codeRound - m_clock();
    // Rounded up, so that waiting the whole seconds outlasts the round: 19,200 ms left gives 20 s.
    return wait > 0ms ? ceil<seconds>(wait) : 0s;
}

bool AdmissionPolicy::recordCodeFailure() {
    m_lastFailure = m_clock();
    if (m_suspended) return false;
    if (++m_failures < m_limits.codeFailureBudget) return false;
    m_failures = 0; // the new code's count
    m_suspended = true;
    return true;
}

bool AdmissionPolicy::codeShown() {
    m_lastFailure.reset();
    if (m_suspended) {
        m_suspended = false; // the new code, drawn when the budget ran out, is now shown
        return false;
    }
    if (m_failures == 0) return false;
    m_failures = 0;
    return true;
}

} // namespace lup::companion
