// Guessing the pairing code from many addresses, against the real endpoint over loopback: one wrong
// code a round however many addresses try, the attempts of a round drawn one address one ticket, a
// code that was guessed at drawn afresh when the window shows it, and the owner's real lup-send
// pairing while strangers keep guessing.
#include "companion/client/Client.h"
#include "companion/desktop/Endpoint.h"
#include "test_endpoint_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <iostream>
#include <thread>

using namespace lup::companion;
using namespace lup::companion::test;
using namespace std::chrono_literals;
using Kind = CompanionError::Kind;

namespace {

const QString kCode = QStringLiteral("482915");

// What one code attempt came to, from the desktop's answer.
enum class Outcome { Paired, Wrong, WaitForTheRound, NotDrawn, Paused, Busy, Other };

Outcome attempt(quint16 port, const QString& from, const QString& code) {
    try {
        Client client(5000);
        client.connectTo(QStringLiteral("127.0.0.1"), port, QHostAddress(from));
        client.pairByCode(code);
        return Outcome::Paired;
    } catch (const CompanionError& e) {
        const QString text = QString::fromUtf8(e.what());
        if (text.contains("pairing failed: wrong code")) return Outcome::Wrong;
        if (text.contains("a round later")) return Outcome::WaitForTheRound;
        if (text.contains("not drawn")) return Outcome::NotDrawn;
        if (text.contains("paused")) return Outcome::Paused;
        // Refused for room, or dropped unanswered while too many refused connections linger.
        if (text.contains("made room") || text.contains("too many connections") ||
            text.contains("connection to the desktop lost"))
            return Outcome::Busy;
        return Outcome::Other;
    }
}

// Ten addresses try at once; what each got.
QList<Outcome> tenAtOnce(quint16 port) {
    return onWorker([port] {
        std::vector<std::future<Outcome>> tries;
        for (int a = 0; a < 10; ++a)
            tries.push_back(std::async(std::launch::async, [port, a] {
                return attempt(port, QStringLiteral("127.0.2.%1").arg(a + 1), QStringLiteral("%1").arg(100000 + a));
            }));
        QList<Outcome> outcomes;
        for (auto& t : tries)
            outcomes << t.get();
        return outcomes;
    });
}

class CodeGuessing : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    void start(EndpointLimits limits, bool injectedClock) {
        endpoint = std::make_unique<Endpoint>(loopbackConfig(kCode));
        endpoint->setLimits(limits);
        if (injectedClock) endpoint->setClock([this] { return now.load(); });
        endpoint->OnResourceReceived = [this](const Resource& resource, std::function<void(const Reply&)> reply) {
            received << resource.text;
            reply({true, {}});
        };
        endpoint->OnRepeatedPairingFailures = [](std::function<void()> shown) { shown(); };
        endpoint->start();
        port = endpoint->tcpPort();
        ASSERT_NE(port, 0);
    }

    std::unique_ptr<Endpoint> endpoint;
    quint16 port = 0;
    std::atomic<std::chrono::milliseconds> now{1'000'000ms};
    QStringList received;
};

} // namespace

TEST_F(CodeGuessing, TenAddressesAtOnceGetOneWrongCodeWeighedARound) {
    EndpointLimits limits;
    limits.codeDraw = 1000ms;
    start(limits, true);
    // Ten at once are more than the eight connections that may wait to pair: a few make room (Busy).
    const QList<Outcome> first = tenAtOnce(port);
    EXPECT_EQ(first.count(Outcome::Wrong), 1) << "the first wrong code is weighed at once, then everyone waits";
    // The others wait for the next round, were not drawn (came together with the first), or made room.
    EXPECT_EQ(first.count(Outcome::WaitForTheRound) + first.count(Outcome::NotDrawn) + first.count(Outcome::Busy), 9);

    now = now.load() + 20'001ms;
    const QList<Outcome> second = tenAtOnce(port);
    EXPECT_EQ(second.count(Outcome::Wrong), 1) << "one attempt of the round is drawn and weighed";
    EXPECT_GE(second.count(Outcome::NotDrawn), 1);
    EXPECT_EQ(second.count(Outcome::NotDrawn) + second.count(Outcome::WaitForTheRound) + second.count(Outcome::Busy), 9)
        << "the others were not drawn, or came after the draw and wait for the next round";

    now = now.load() + 20'001ms;
    EXPECT_EQ(onWorker([&] { return attempt(port, "127.0.2.99", kCode); }), Outcome::Paired)
        << "alone in its round, the right code pairs";
}

// The code a stranger has guessed at does not stay: showing the code draws a fresh one (and the
// count of wrong codes starts again for it); a code nobody guessed at stays what the user wrote down.
TEST_F(CodeGuessing, ShowingACodeThatWasGuessedAtDrawsAFreshOne) {
    EndpointLimits limits;
    limits.codeDraw = 50ms;
    start(limits, true);
    endpoint->codeShown();
    EXPECT_EQ(endpoint->pairingCode(), kCode) << "nobody guessed: the code stays";
    EXPECT_EQ(onWorker([&] { return attempt(port, "127.0.2.1", "111111"); }), Outcome::Wrong);
    endpoint->codeShown();
    const QString fresh = endpoint->pairingCode();
    EXPECT_NE(fresh, kCode);
    EXPECT_EQ(onWorker([&] { return attempt(port, "127.0.2.2", kCode); }), Outcome::Wrong)
        << "the shown code is the one that counts, at once";
    now = now.load() + 20'001ms;
    EXPECT_EQ(onWorker([&] { return attempt(port, "127.0.2.2", fresh); }), Outcome::Paired);
}

// Strangers on three addresses keep guessing; the owner runs the real lup-send with the right code.
// lup-send waits the rounds it is told to and takes part in each draw until it is weighed.
TEST_F(CodeGuessing, TheOwnersLupSendPairsWhileStrangersKeepGuessing) {
    EndpointLimits limits;
    limits.codeRound = 2s;
    limits.codeDraw = 1500ms;
    limits.codeFailureBudget = 40;
    start(limits, false);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, tries{0}, done{0};
    std::vector<std::thread> strangers;
    for (int a = 0; a < 3; ++a)
        strangers.emplace_back([&, a] {
            const QString from = QStringLiteral("127.0.3.%1").arg(a + 1);
            for (int i = 0; !stop; ++i) {
                wrong += attempt(port, from, QStringLiteral("%1").arg(200000 + 10 * i + a)) == Outcome::Wrong;
                ++tries;
                std::this_thread::sleep_for(20ms);
            }
            ++done;
        });
    ASSERT_TRUE(serveUntil([&] { return wrong >= 1 && tries >= 20; }, 20s)) << "the strangers are guessing";

    QTemporaryDir home;
    QProcess lupSend;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("LUP_PAIRING_CODE", kCode);
    lupSend.setProcessEnvironment(env);
    lupSend.start(QStringLiteral(LUP_SEND_BIN), {"--host", QStringLiteral("127.0.0.1:%1").arg(port), "-"});
    lupSend.write("Owner;24.12.1980;0;");
    lupSend.closeWriteChannel();
    const bool ended = serveUntil([&] { return lupSend.state() == QProcess::NotRunning; }, 170s);
    const int triesDuringTheRun = tries;
    stop = true;
    serveUntil([&] { return done == int(strangers.size()); }, 15s); // their last attempts need answers
    for (std::thread& t : strangers)
        t.join();
    if (!ended) lupSend.kill();
    lupSend.waitForFinished();
    const QString err = QString::fromLocal8Bit(lupSend.readAllStandardError());
    ASSERT_TRUE(ended) << err.toStdString();
    EXPECT_EQ(lupSend.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(received, QStringList{"Owner;24.12.1980;0;"});
    EXPECT_LE(wrong.load(), limits.codeFailureBudget) << "each round weighed one code";
    EXPECT_GT(triesDuringTheRun, 50) << "the strangers kept trying all along";
    std::cout << "lup-send said:\n" << err.toStdString() << "strangers tried " << triesDuringTheRun << " times, "
              << wrong.load() << " of their codes were weighed\n";
}
