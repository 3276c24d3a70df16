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

// After a wrong code, whichever address it came from, no code is weighed for a round: more addresses
// give a guesser no more guesses.
TEST(AdmissionPolicy, AfterAWrongCodeEveryAddressWaitsARound) {
    std::chrono::milliseconds now = 5000ms;
    AdmissionPolicy policy([&] { return now; });
    EXPECT_EQ(policy.codeRetryAfter(), 0s);
    EXPECT_FALSE(policy.codeAttemptsDrawn()) << "an untouched code is weighed as attempts come";
    EXPECT_FALSE(policy.recordCodeFailure());
    EXPECT_TRUE(policy.codeAttemptsDrawn()) << "once guessed at, the attempts of a round are drawn";
    EXPECT_EQ(policy.codeRetryAfter(), 20s);
    now += 19'500ms;
    EXPECT_EQ(policy.codeRetryAfter(), 1s) << "rounded up";
    now += 500ms;
    EXPECT_EQ(policy.codeRetryAfter(), 0s);
    EXPECT_EQ(policy.codeFailuresLeft(), 9);
}

// The budget belongs to the code: neither opening the window nor starting again gives the same code
// a fresh one. Opening the window after a wrong code draws a fresh code instead.
TEST(AdmissionPolicy, TheBudgetBelongsToTheCodeNotToAShowingOrAStart) {
    std::chrono::milliseconds now = 0ms;
    const auto clock = [&] { return now; };
    AdmissionPolicy policy(clock);
    EXPECT_FALSE(policy.codeShown()) << "a code nobody guessed at stays";
    for (int i = 0; i < 4; ++i)
        policy.recordCodeFailure();
    EXPECT_EQ(policy.wrongCodes(), 4);

    AdmissionPolicy restarted(clock, {}, 4);
    EXPECT_EQ(restarted.codeFailuresLeft(), 6) << "a start keeps the count";
    EXPECT_EQ(restarted.codeRetryAfter(), 0s);
    EXPECT_TRUE(restarted.codeShown()) << "showing a guessed-at code asks for a fresh one";
    EXPECT_EQ(restarted.codeFailuresLeft(), 10) << "whose count starts at zero";

    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(policy.recordCodeFailure()) << i;
    EXPECT_TRUE(policy.recordCodeFailure()) << "the tenth wrong code uses up the budget";
    EXPECT_TRUE(policy.codeSuspended());
    EXPECT_FALSE(policy.recordCodeFailure()) << "told once";
    AdmissionPolicy pausedStart(clock, {}, 0, true);
    EXPECT_TRUE(pausedStart.codeSuspended()) << "a start does not lift the pause";
    EXPECT_TRUE(AdmissionPolicy(clock, {}, 12).codeSuspended()) << "a count over the budget is a used-up one";
    EXPECT_FALSE(policy.codeShown()) << "the new code, drawn when the budget ran out, is the one shown";
    EXPECT_FALSE(policy.codeSuspended());
    EXPECT_EQ(policy.codeFailuresLeft(), 10);
}

// Over a simulated year, a guesser trying once a minute from a new address each time, the owner
// opening the window once a week: no code takes more than the budget of wrong codes, however the
// showings and the starts fall.
TEST(AdmissionPolicy, NoCodeTakesMoreThanTheBudgetOverALongTimeWithManyAddresses) {
    std::chrono::milliseconds now = 0ms;
    AdmissionPolicy policy([&] { return now; });
    const int budget = policy.limits().codeFailureBudget;
    int guessesAtThisCode = 0, most = 0, codes = 1, weighed = 0;
    for (int minute = 0; minute < 365 * 24 * 60; ++minute) {
        now += 1min;
        if (minute % (60 * 24 * 7) == 0 && policy.codeShown()) { // a fresh code
            ++codes;
            guessesAtThisCode = 0;
        }
        if (minute % (60 * 24 * 30) == 0) // a start: the count and the pause are kept
            policy = AdmissionPolicy([&] { return now; }, {}, policy.wrongCodes(), policy.codeSuspended());
        if (policy.codeSuspended() || policy.codeRetryAfter() > 0s) continue;
        ++weighed;
        ++guessesAtThisCode;
        most = std::max(most, guessesAtThisCode);
        if (policy.recordCodeFailure()) { // a new code, drawn when the budget ran out
            ++codes;
            guessesAtThisCode = 0;
        }
    }
    EXPECT_EQ(most, budget);
    EXPECT_LE(weighed, budget * 53) << "about the budget per week's showing";
    EXPECT_GE(codes, 52);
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
