// The endpoint's admission rules on their own: which peers count as directly connected, and how the
// admission policy bounds waiting connections and code guessing (with a clock the test moves), and
// the refusal log summarises floods.
#include "companion/link/LocalNetwork.h"
#include "companion/desktop/Admission.h"
#include "companion/desktop/RefusalLog.h"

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

TEST(AdmissionPolicy, CodeAttemptsBackOffPerAddressAndASuccessGivesOthersNothing) {
    std::chrono::milliseconds now = 5000ms;
    AdmissionPolicy policy([&] { return now; });
    const QHostAddress a(QStringLiteral("192.168.1.2")), b(QStringLiteral("192.168.1.3"));

    EXPECT_EQ(policy.codeRetryAfter(a), 0s);
    EXPECT_FALSE(policy.recordCodeFailure(a));
    EXPECT_EQ(policy.codeRetryAfter(a), 1s);
    EXPECT_EQ(policy.codeRetryAfter(QHostAddress(QStringLiteral("::ffff:192.168.1.2"))), 1s) << "same peer";
    EXPECT_EQ(policy.codeRetryAfter(b), 0s) << "other peers are not held up";
    now += 1s;
    policy.recordCodeFailure(a);
    EXPECT_EQ(policy.codeRetryAfter(a), 2s);
    now += 500ms;
    EXPECT_EQ(policy.codeRetryAfter(a), 2s) << "rounded up";

    policy.recordCodeSuccess(b);
    EXPECT_EQ(policy.codeRetryAfter(a), 2s) << "another address's success lifts nothing";
    EXPECT_EQ(policy.codeFailuresLeft(), 8) << "nor gives the budget back";
    for (int i = 0; i < 20; ++i) {
        now += 2h;
        policy.recordCodeFailure(a);
    }
    EXPECT_EQ(policy.codeRetryAfter(a), 3600s) << "the wait doubles up to an hour";
}

// However many addresses guess, and however often the owner pairs meanwhile, no more than the budget
// of wrong codes is weighed between two showings of the code. Over a simulated year with a new
// address for every guess, an attacker gets exactly budget x showings guesses.
TEST(AdmissionPolicy, TheCodeBudgetBoundsGuessesOverALongTimeWithManyAddresses) {
    std::chrono::milliseconds now = 0ms;
    AdmissionPolicy policy([&] { return now; });
    const int budget = policy.limits().codeFailureBudget;
    int weighed = 0, renewals = 0, showings = 0;
    for (int minute = 0; minute < 365 * 24 * 60; ++minute) {
        now += 1min;
        if (minute % (60 * 24 * 7) == 0) { // the user opens the settings window once a week
            policy.codeShown();
            ++showings;
        }
        const QHostAddress attacker(QStringLiteral("10.%1.%2.%3").arg(minute >> 16 & 255).arg(minute >> 8 & 255).arg(minute & 255));
        if (!policy.codeSuspended() && policy.codeRetryAfter(attacker) == 0s) {
            ++weighed;
            renewals += policy.recordCodeFailure(attacker);
        }
        if (minute % (60 * 24) == 0) policy.recordCodeSuccess(QHostAddress(QStringLiteral("192.168.1.50"))); // the owner
    }
    EXPECT_EQ(weighed, budget * showings);
    EXPECT_EQ(renewals, showings);
    EXPECT_TRUE(policy.codeSuspended());
}

TEST(AdmissionPolicy, WaitingConnectionsAreCappedPerAddressAndTheIdlestMakesRoom) {
    std::chrono::milliseconds now = 0ms;
    AdmissionPolicy policy([&] { return now; });
    const QHostAddress holder(QStringLiteral("192.168.1.66")), owner(QStringLiteral("192.168.1.2"));
    QList<AdmissionPolicy::Waiting> waiting;
    int tags[16];
    for (int i = 0; i < 2; ++i)
        waiting.append({&tags[i], holder, std::chrono::milliseconds(100 * i)});
    EXPECT_FALSE(policy.admitUnpaired(holder, waiting).admit) << "two per address";
    EXPECT_TRUE(policy.admitUnpaired(QHostAddress(QStringLiteral("::ffff:192.168.1.2")), waiting).admit);
    for (int i = 2; i < 8; ++i)
        waiting.append({&tags[i], QHostAddress(QStringLiteral("192.168.1.%1").arg(100 + i)), std::chrono::milliseconds(100 * i)});
    const auto full = policy.admitUnpaired(owner, waiting);
    EXPECT_TRUE(full.admit) << "the overall cap never turns a newcomer away";
    EXPECT_EQ(full.evict, &tags[0]) << "the connection idle longest goes";
    waiting[0].lastActivity = 5000ms;
    EXPECT_EQ(policy.admitUnpaired(owner, waiting).evict, &tags[1]);
    EXPECT_TRUE(policy.admitPaired(3));
    EXPECT_FALSE(policy.admitPaired(4));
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
