// The endpoint's admission rules on their own: which peers count as directly connected, and how the
// pairing rate limiter backs off per address and overall (with a clock the test moves).
#include "companion/LocalNetwork.h"
#include "companion/PairingRateLimiter.h"
#include "companion/RefusalLog.h"

#include <gtest/gtest.h>

using namespace lup::companion;
using namespace std::chrono_literals;

namespace {

QNetworkAddressEntry entry(const char* ip, int prefix) {
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    e.setPrefixLength(prefix);
    return e;
}

} // namespace

TEST(LocalNetwork, OnlyDirectlyConnectedNetworksAndLoopbackCount) {
    const QList<QNetworkAddressEntry> local = {entry("192.168.1.20", 24), entry("10.7.0.1", 30), entry("fe80::1", 64),
                                               entry("0.0.0.0", 0)};
    struct Case {
        const char* peer;
        bool accepted;
    } cases[] = {
        {"127.0.0.1", true},           {"127.3.4.5", true}, {"::1", true},       {"192.168.1.77", true},
        {"::ffff:192.168.1.77", true}, // dual-stack form
        {"192.168.2.77", false},       {"10.7.0.2", true},  {"10.7.0.5", false}, {"fe80::abcd", true},
        {"2001:db8::1", false},        {"8.8.8.8", false}, // the 0-prefix entry is ignored
        {"::ffff:8.8.8.8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDirectlyConnected(QHostAddress(QString::fromLatin1(c.peer)), local), c.accepted) << c.peer;
    EXPECT_FALSE(isDirectlyConnected(QHostAddress(), local));
    EXPECT_TRUE(isDirectlyConnected(QHostAddress(QHostAddress::LocalHost))) << "with the real interfaces";
}

TEST(PairingRateLimiter, BacksOffPerAddressAndThenOverall) {
    std::chrono::milliseconds now = 5000ms;
    PairingRateLimiter limiter([&] { return now; });
    const QHostAddress a(QStringLiteral("192.168.1.2")), b(QStringLiteral("192.168.1.3"));

    EXPECT_EQ(limiter.retryAfter(a), 0s);
    EXPECT_FALSE(limiter.recordFailure(a));
    EXPECT_EQ(limiter.retryAfter(a), 1s);
    EXPECT_EQ(limiter.retryAfter(QHostAddress(QStringLiteral("::ffff:192.168.1.2"))), 1s) << "same peer";
    EXPECT_EQ(limiter.retryAfter(b), 0s) << "other peers are not held up by one failure";
    now += 1s;
    EXPECT_FALSE(limiter.recordFailure(a));
    EXPECT_EQ(limiter.retryAfter(a), 2s);

    EXPECT_TRUE(limiter.recordFailure(b)) << "the third failure in a row engages the overall limit";
    EXPECT_EQ(limiter.retryAfter(b), 60s);
    EXPECT_EQ(limiter.retryAfter(QHostAddress(QStringLiteral("192.168.1.99"))), 60s) << "for every peer";
    now += 59'500ms;
    EXPECT_EQ(limiter.retryAfter(b), 1s) << "rounded up";
    now += 500ms;
    EXPECT_EQ(limiter.retryAfter(b), 0s);
    EXPECT_TRUE(limiter.recordFailure(b)) << "the user has not been shown it yet";
    EXPECT_EQ(limiter.retryAfter(b), 60s);
    limiter.noticeShown();
    now += 60s;
    EXPECT_FALSE(limiter.recordFailure(b)) << "once shown, the user is told no more";

    now += 60s;
    limiter.recordSuccess(a);
    EXPECT_EQ(limiter.retryAfter(a), 0s);
    EXPECT_EQ(limiter.retryAfter(QHostAddress(QStringLiteral("192.168.1.99"))), 0s) << "a success lifts it";
    EXPECT_EQ(limiter.retryAfter(b), 0s) << "b's own backoff (2 s) has run out too";
}

TEST(PairingRateLimiter, PeerBackoffDoublesUpToItsCap) {
    std::chrono::milliseconds now = 0ms;
    PairingRateLimiter limiter([&] { return now; });
    const QHostAddress peer(QStringLiteral("10.0.0.2")), other(QStringLiteral("10.0.0.3"));
    std::chrono::seconds last{0};
    for (int i = 0; i < 20; ++i) {
        now += 2h;
        limiter.recordFailure(peer);
        limiter.recordSuccess(other); // keeps the overall limit out of the way
        last = limiter.retryAfter(peer);
        if (i < 11) {
            EXPECT_EQ(last, std::chrono::seconds(1 << i));
        }
    }
    EXPECT_EQ(last, PairingRateLimiter::kMaxPeerBackoff);
}

TEST(RefusalLog, OneLinePerKindPerMinuteWithTheCountOfTheRest) {
    std::chrono::milliseconds now = 1000ms;
    QStringList written;
    RefusalLog log([&] { return now; }, [&](const QString& line) { written << line; });
    EXPECT_EQ(log.nextFlushIn(), std::nullopt);

    for (int i = 0; i < 1000; ++i) {
        log.refused("busy", QStringLiteral("busy %1").arg(i));
        if (i % 10 == 0) log.refused("wrong code", QStringLiteral("wrong %1").arg(i));
        now += 50ms; // 1000 refusals in 50 s
    }
    EXPECT_EQ(written, (QStringList{"busy 0", "wrong 0"}));
    EXPECT_EQ(log.nextFlushIn(), 10s);

    now += 10s;
    log.flush();
    ASSERT_EQ(written.size(), 4);
    EXPECT_TRUE(written.contains("999 more companion connections refused (busy) within 60 s of the one logged before"));
    EXPECT_TRUE(written.contains("99 more companion connections refused (wrong code) within 60 s of the one logged before"));
    EXPECT_EQ(log.nextFlushIn(), std::nullopt);

    // A lone refusal is written whole and leaves nothing to summarise; the next minute starts afresh.
    log.refused("busy", "busy again");
    now += 61s;
    log.flush();
    log.refused("busy", "busy once more");
    log.refused("busy", "counted");
    now += 60s;
    log.flush();
    EXPECT_EQ(written.mid(4), (QStringList{"busy again", "busy once more",
                                           "1 more companion connection refused (busy) within 60 s of the one logged before"}));
}
