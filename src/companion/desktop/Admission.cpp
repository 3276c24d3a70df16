#include "companion/desktop/Admission.h"

#include "companion/link/LocalNetwork.h"

#include <algorithm>

namespace lup::companion {

using namespace std::chrono;

namespace {

constexpr int kMaxRememberedPeers = 256;

seconds ceilSeconds(milliseconds wait) {
    return wait > 0ms ? ceil<seconds>(wait) : 0s;
}

} // namespace

AdmissionPolicy::AdmissionPolicy(MonotonicClock clock, AdmissionLimits limits)
    : m_clock(std::move(clock)), m_limits(limits) {}

AdmissionPolicy::Decision AdmissionPolicy::admitUnpaired(const QHostAddress& peer,
                                                         const QList<Waiting>& waiting) const {
    const QHostAddress address = withoutV4Mapping(peer);
    const auto fromPeer = std::count_if(waiting.cbegin(), waiting.cend(), [&](const Waiting& w) {
        return withoutV4Mapping(w.peer).isEqual(address);
    });
    if (fromPeer >= m_limits.maxUnpairedPerAddress) return {};
    if (waiting.size() < m_limits.maxUnpaired) return {true, nullptr};
    const auto idlest = std::min_element(waiting.cbegin(), waiting.cend(), [](const Waiting& a, const Waiting& b) {
        return a.lastActivity < b.lastActivity;
    });
    return {true, idlest->connection};
}

seconds AdmissionPolicy::codeRetryAfter(const QHostAddress& peer) const {
    const auto it = m_peers.constFind(withoutV4Mapping(peer));
    return it == m_peers.constEnd() ? 0s : ceilSeconds(it->blockedUntil - m_clock());
}

bool AdmissionPolicy::recordCodeFailure(const QHostAddress& peer) {
    const milliseconds now = m_clock();
    if (m_peers.size() >= kMaxRememberedPeers) {
        // Peers whose wait ran out long ago start afresh; the budget still bounds every guess.
        m_peers.removeIf(
            [&](const auto& entry) { return entry.value().blockedUntil + m_limits.maxPeerBackoff < now; });
    }
    PeerState& state = m_peers[withoutV4Mapping(peer)];
    state.failures = std::min(state.failures + 1, 31);
    state.blockedUntil = now + std::min<seconds>(seconds(1LL << (state.failures - 1)), m_limits.maxPeerBackoff);
    if (m_suspended) return false;
    if (++m_failures < m_limits.codeFailureBudget) return false;
    m_suspended = true;
    return true;
}

void AdmissionPolicy::recordCodeSuccess(const QHostAddress& peer) {
    m_peers.remove(withoutV4Mapping(peer));
}

void AdmissionPolicy::codeShown() {
    m_failures = 0;
    m_suspended = false;
}

} // namespace lup::companion
