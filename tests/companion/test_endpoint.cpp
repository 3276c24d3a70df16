// The real endpoint over loopback with the real client: full exchanges, replies while the handler
// still runs, wrong codes, garbage, oversized and truncated frames, deadlines, the connection cap,
// replays and the pairing rate limit (with an injected clock).
#include "companion/client/Client.h"
#include "companion/desktop/Endpoint.h"
#include "test_endpoint_support.h"

#include <atomic>
#include <thread>

using namespace lup::companion;
using namespace lup::companion::test;
using namespace std::chrono_literals;
using protocol::ErrorCode;
using protocol::MessageType;
using Kind = CompanionError::Kind;

namespace {

// Runs a real Endpoint and drives it either with the Client or with a RawPeer, which can send
// bytes the Client would not. The fixture's start() builds the endpoint with the test's limits, a
// clock moved by hand and handlers that record what arrives. Client work goes through onWorker,
// and most of its results are checked back in the test body. Two kinds of time are in play: the
// wait after a wrong code and the log's minute follow the injected clock, while the short
// deadlines and the code draw pass in real time.
const QString kCode = QStringLiteral("482915");

class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // Limits, clock and handlers are in place before the endpoint starts, so the first connection
    // already meets them. Tests that need another handler replace it after this call and before
    // their first client connects.
    void start(EndpointLimits limits = {}) {
        endpoint = std::make_unique<Endpoint>(loopbackConfig(kCode));
        endpoint->setLimits(limits);
        endpoint->setClock([this] { return now.load(); });
        endpoint->OnResourceReceived = [this](const Resource& resource, std::function<void(const Reply&)> sendReply) {
            received << resource;
            // A convention of these tests: content starting with "bad" is refused with a reason,
            // everything else is applied. An empty stream does not start with "bad" and so counts
            // as a good list.
            const bool bad = resource.kind == Resource::Kind::Text ? resource.text.startsWith("bad")
                                                                   : resource.bytes.startsWith("bad");
            sendReply(bad ? Reply{false, QStringLiteral("list not readable")} : Reply{true, {}});
        };
        endpoint->OnRepeatedPairingFailures = [this](std::function<void()> shown) {
            ++toldUser;
            // Kept instead of called, so to the endpoint the notice is still on its way. A test
            // then either calls it, which confirms the notice, or drops it, which lets the
            // endpoint tell the user again.
            noticeShown = std::move(shown);
        };
        endpoint->start();
        port = endpoint->tcpPort();
        ASSERT_NE(port, 0);
    }

    // Pairs with `code` and sends one text; the kind of failure, or nullopt on success.
    std::optional<CompanionError::Kind> trySend(const QString& code, int* retryAfter = nullptr) {
        // Every call opens a new connection and so makes a pairing attempt of its own. retryAfter
        // is written on failure alone; after a success it still holds the value of an earlier
        // call.
        return onWorker([&]() -> std::optional<Kind> {
            try {
                Client client(5000);
                client.connectTo(QStringLiteral("127.0.0.1"), port);
                client.pair(code);
                const Reply reply = client.sendText(QStringLiteral("Alpha;24.12.1980;0;"));
                EXPECT_TRUE(reply.applied);
                return std::nullopt;
            } catch (const CompanionError& e) {
                if (retryAfter) *retryAfter = e.retryAfterSeconds();
                return e.kind();
            }
        });
    }

    // A load followed by a store, not one atomic step, so two threads must not advance the clock
    // at the same time.
    void advance(std::chrono::milliseconds by) { now = now.load() + by; }

    std::unique_ptr<Endpoint> endpoint;
    quint16 port = 0;
    // Atomic because the replay test advances it from inside onWorker while the endpoint reads it
    // through its clock.
    std::atomic<std::chrono::milliseconds> now{1'000'000ms};
    QList<Resource> received;
    int toldUser = 0;
    std::function<void()> noticeShown; // the last notice's, until the test shows it
};

} // namespace

TEST_F(EndpointTest, TextAndStreamTravelAndTheirRepliesReachTheClient) {
    start();
    // The umlaut takes two bytes in UTF-8, so these 20 characters travel as 21 bytes; comparing
    // the received bytes with them shows that the stream is passed on unchanged.
    const QByteArray stream = QStringLiteral("Jürgen;01.02.2001;1;").toUtf8();
    const auto replies = onWorker([&] {
        Client client;
        client.connectTo(QStringLiteral("127.0.0.1"), port);
        client.pair(kCode);
        QList<Reply> out;
        out << client.sendText(QStringLiteral("Alpha;24.12.1980;0;Beta;01.02.2001;1;"));
        out << client.sendStream(stream);
        out << client.sendText(QStringLiteral("bad list"));
        out << client.sendStream(QByteArray()); // an empty list is a list
        client.close();
        return out;
    });
    ASSERT_EQ(replies.size(), 4);
    EXPECT_TRUE(replies[0].applied);
    EXPECT_TRUE(replies[1].applied);
    EXPECT_FALSE(replies[2].applied);
    EXPECT_EQ(replies[2].reason, QStringLiteral("list not readable"));
    EXPECT_TRUE(replies[3].applied);

    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received[0].kind, Resource::Kind::Text);
    EXPECT_EQ(received[0].text, QStringLiteral("Alpha;24.12.1980;0;Beta;01.02.2001;1;"));
    EXPECT_EQ(received[1].kind, Resource::Kind::Stream);
    EXPECT_EQ(received[1].bytes, stream);
    EXPECT_EQ(received[3].kind, Resource::Kind::Stream);
    EXPECT_TRUE(received[3].bytes.isEmpty());
}

TEST_F(EndpointTest, ResourceOfExactlyTheLimitIsAcceptedAndOneByteMoreRefusedByTheClient) {
    start();
    const auto result = onWorker([&] {
        Client client;
        client.connectTo(QStringLiteral("127.0.0.1"), port);
        client.pair(kCode);
        const Reply reply = client.sendStream(QByteArray(protocol::kMaxResourceBytes, 'x'));
        // The oversized send must throw. If it returned, the lambda would end with nullopt as the
        // second value and the check for Rejected would fail. The single received resource shows
        // that the larger one did not reach the handler.
        try {
            client.sendStream(QByteArray(protocol::kMaxResourceBytes + 1, 'x'));
        } catch (const CompanionError& e) {
            return std::make_pair(reply, std::optional<Kind>(e.kind()));
        }
        return std::make_pair(reply, std::optional<Kind>());
    });
    EXPECT_TRUE(result.first.applied);
    EXPECT_EQ(result.second, Kind::Rejected);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].bytes.size(), protocol::kMaxResourceBytes);
}

TEST_F(EndpointTest, ReplyArrivesWhileTheHandlerIsStillBusy) {
    start();
    // Set on the client's side while the handler polls it, hence atomic.
    std::atomic<bool> clientHasReply{false};
    bool replyArrivedBeforeHandlerReturned = false;
    // The handler holds on for up to 500 times 10 ms, five seconds, and leaves early once the
    // client has its reply. The flag can turn true in that time only if sendReply itself puts the
    // reply on the wire; a reply queued until the handler returns would leave it false.
    endpoint->OnResourceReceived = [&](const Resource&, std::function<void(const Reply&)> sendReply) {
        sendReply({true, {}});
        // Stands in for a modal box; it does not even run the event loop.
        for (int i = 0; i < 500 && !clientHasReply; ++i)
            std::this_thread::sleep_for(10ms);
        replyArrivedBeforeHandlerReturned = clientHasReply;
    };
    const Reply reply = onWorker([&] {
        Client client;
        client.connectTo(QStringLiteral("127.0.0.1"), port);
        client.pair(kCode);
        Reply r = client.sendText(QStringLiteral("Alpha;24.12.1980;0;"));
        clientHasReply = true;
        return r;
    });
    EXPECT_TRUE(reply.applied);
    EXPECT_TRUE(replyArrivedBeforeHandlerReturned);
}

TEST_F(EndpointTest, HandlerThatDoesNotReplyOrThrowsGivesARejection) {
    start();
    int calls = 0;
    // "silent" returns without replying, "throw" raises and "twice" replies two times. All three
    // texts use one connection, so the test also shows that neither a missing reply nor an
    // exception ends the session.
    endpoint->OnResourceReceived = [&](const Resource& resource, std::function<void(const Reply&)> sendReply) {
        ++calls;
        if (resource.text == QLatin1String("throw")) throw std::runtime_error("database gone");
        if (resource.text == QLatin1String("twice")) {
            sendReply({true, {}});
            sendReply({false, QStringLiteral("second reply is ignored")});
        }
    };
    const auto replies = onWorker([&] {
        Client client;
        client.connectTo(QStringLiteral("127.0.0.1"), port);
        client.pair(kCode);
        return QList<Reply>{client.sendText(QStringLiteral("silent")), client.sendText(QStringLiteral("throw")),
                            client.sendText(QStringLiteral("twice"))};
    });
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(replies[0].applied);
    EXPECT_EQ(replies[0].reason, QStringLiteral("the desktop did not process the resource"));
    EXPECT_FALSE(replies[1].applied);
    EXPECT_FALSE(replies[1].reason.contains("database")) << "internal errors stay on the desktop";
    EXPECT_TRUE(replies[2].applied);
}

TEST_F(EndpointTest, WrongCodeIsRefusedAndTheHandlerNeverCalled) {
    EndpointLimits limits;
    // Once a wrong code has been seen, attempts are collected for this long and then drawn, so a
    // short draw keeps the later attempts quick.
    limits.codeDraw = 50ms;
    start(limits);
    EXPECT_EQ(trySend(QStringLiteral("000000")), Kind::PairingRefused);
    EXPECT_TRUE(received.isEmpty());
    int retryAfter = 0;
    EXPECT_EQ(trySend(kCode, &retryAfter), Kind::PairingRefused) << "the next code is weighed a round later";
    EXPECT_EQ(retryAfter, 20);
    // One millisecond past the 20 s round, so the wait is over for certain.
    advance(20'001ms);
    EXPECT_EQ(trySend(kCode), std::nullopt) << "drawn, alone in its round, and weighed";
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(toldUser, 0);
}

TEST_F(EndpointTest, WrongCodesUseUpTheBudgetAndTheCodeIsRenewedUntilShown) {
    EndpointLimits limits;
    limits.codeFailureBudget = 3;
    limits.codeDraw = 50ms;
    start(limits);
    // With a budget of 3, the first part runs like this: 111111 brings the count to 1, the right
    // code sent during the wait is refused uncounted, the successful pairing leaves the count
    // alone, 222222 brings it to 2, and 333333 draws a new code with the count at 0 and the pause
    // on. Five attempts therefore leave three states.
    QList<std::tuple<QString, int, bool>> states;
    endpoint->OnCodeStateChanged = [&](const QString& code, int wrong, bool paused) { states.append({code, wrong, paused}); };
    int retryAfter = 0;
    EXPECT_EQ(trySend(QStringLiteral("111111")), Kind::PairingRefused);
    EXPECT_EQ(trySend(kCode, &retryAfter), Kind::PairingRefused) << "every address waits a round";
    EXPECT_EQ(retryAfter, 20);
    advance(20'001ms);
    EXPECT_EQ(trySend(kCode), std::nullopt) << "the right code after the wait";
    EXPECT_EQ(trySend(QStringLiteral("222222")), Kind::PairingRefused);
    // Without this step the next wrong code would fall into the wait, go unweighed and leave the
    // budget one short of used up.
    advance(20'001ms);
    EXPECT_EQ(toldUser, 0);
    EXPECT_EQ(trySend(QStringLiteral("333333")), Kind::PairingRefused) << "the third wrong code uses up the budget";
    // The notice may come only after the client has its refusal, so the test keeps serving until
    // it arrives.
    serveUntil([&] { return toldUser > 0; }, 2s);
    EXPECT_EQ(toldUser, 1);
    const QString renewed = endpoint->pairingCode();
    EXPECT_NE(renewed, kCode);
    EXPECT_EQ(renewed.size(), 6);
    using State = std::tuple<QString, int, bool>;
    EXPECT_EQ(states, (QList<State>{State{kCode, 1, false}, State{kCode, 2, false}, State{renewed, 0, true}}))
        << "every change is handed out to be kept for the next start";

    // Far beyond any round, so the refusal that follows cannot come from the wait after the last
    // wrong code.
    advance(1h);
    EXPECT_EQ(trySend(kCode, &retryAfter), Kind::PairingRefused) << "the old code is gone";
    // The condition is never met, so this serves for the full 50 ms and gives an unwanted second
    // notice time to show up.
    serveUntil([] { return false; }, 50ms);
    EXPECT_EQ(toldUser, 1) << "not again while the first notice is on its way";
    noticeShown = nullptr; // dropped unseen
    EXPECT_EQ(trySend(renewed, &retryAfter), Kind::PairingRefused) << "no code is weighed until it was shown";
    EXPECT_EQ(retryAfter, 60) << "a version 1 companion is told to wait";
    serveUntil([&] { return toldUser > 1; }, 2s);
    EXPECT_EQ(toldUser, 2) << "a notice never shown does not count";
    ASSERT_TRUE(noticeShown);
    // Confirming the notice ends the reminders but not the pause: the renewed code is still
    // refused below, until codeShown() lifts the pause.
    noticeShown(); // the user has seen it
    EXPECT_EQ(trySend(renewed), Kind::PairingRefused);
    serveUntil([] { return false; }, 50ms);
    EXPECT_EQ(toldUser, 2) << "shown once: told no more";
    endpoint->codeShown();
    EXPECT_EQ(trySend(renewed), std::nullopt);
    serveUntil([] { return false; }, 50ms);
    EXPECT_EQ(toldUser, 2);
}

TEST_F(EndpointTest, GarbageAndOversizedFramesAreRefusedAndTheEndpointKeepsServing) {
    start();
    // The first four bytes are a big-endian length. "GET " reads as 0x47455420, more than a
    // billion, and 00001001 as 4097. That last case sends no body at all, so the refusal must come
    // from the prefix alone. The future version is a hello of 17 bytes, all 0x09, and is answered
    // for its version, not as malformed like the 3-byte one.
    struct Case {
        const char* name;
        QByteArray bytes;
        ErrorCode expected;
    } cases[] = {
        {"http request", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", ErrorCode::TooLarge},
        {"huge prefix", QByteArray::fromHex("ffffffff") + QByteArray(100, 'x'), ErrorCode::TooLarge},
        {"just over the pairing limit", QByteArray::fromHex("00001001"), ErrorCode::TooLarge},
        {"empty frame", encodeFrame({}), ErrorCode::Malformed},
        {"unknown type", encodeFrame("\x55hello"), ErrorCode::Malformed},
        {"resource before pairing", encodeFrame(messageBody(MessageType::Text, "x")), ErrorCode::Malformed},
        {"short hello", encodeFrame(messageBody(MessageType::Hello, QByteArray::fromHex("01abcd"))),
         ErrorCode::Malformed},
        {"future version", encodeFrame(messageBody(MessageType::Hello, QByteArray(17, '\x09'))),
         ErrorCode::UnsupportedVersion},
    };
    for (const Case& c : cases) {
        const RawResult result = onWorker([&] { return rawExchange(port, c.bytes); });
        ASSERT_EQ(result.frames.size(), 1) << c.name;
        const auto error = clearError(result.frames[0]);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code, c.expected) << c.name;
        EXPECT_FALSE(error->text.isEmpty()) << c.name;
        EXPECT_TRUE(result.closedByDesktop) << c.name;
    }
    // The clock has not moved since the eight refusals, yet the right code is weighed at once:
    // broken frames do not count as wrong codes.
    EXPECT_EQ(trySend(kCode), std::nullopt);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(EndpointTest, BadFramesAfterPairingAreRefused) {
    start();
    // The prefix 01000013 announces 16 MiB and 19 bytes. In 41ff42 the middle byte 0xff cannot
    // occur in UTF-8. The last case is a well-formed text message that was not sealed, which a
    // paired session must not accept.
    struct Case {
        const char* name;
        std::function<void(RawPeer&)> send;
        ErrorCode expected;
    } cases[] = {
        {"prefix over 16 MiB", [](RawPeer& p) { p.sendBytes(QByteArray::fromHex("01000013")); }, ErrorCode::TooLarge},
        {"text that is not UTF-8", [](RawPeer& p) { p.sendMessage(MessageType::Text, QByteArray::fromHex("41ff42")); },
         ErrorCode::Malformed},
        {"reply type from a companion", [](RawPeer& p) { p.sendMessage(MessageType::Reply, "\x01"); },
         ErrorCode::Malformed},
        {"clear frame after pairing",
         [](RawPeer& p) { p.sendBytes(encodeFrame(messageBody(MessageType::Text, "Alpha;1.1.1980;0;"))); },
         ErrorCode::Malformed},
    };
    for (const Case& c : cases) {
        // The lambda returns a value, so gtest's ASSERT macros cannot be used inside it. A failed
        // connection or pairing comes back as nullopt instead and is caught by the ASSERT_TRUE
        // below.
        const auto outcome = onWorker([&]() -> std::optional<ErrorMessage> {
            RawPeer peer;
            if (!peer.connectTo(port) || !peer.pair(kCode.toLatin1())) return std::nullopt;
            c.send(peer);
            auto body = peer.readMessage(); // sealed: the channel still works desktop → companion
            EXPECT_TRUE(peer.closedWithin(3000)) << c.name;
            return body ? clearError(*body) : std::nullopt;
        });
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->code, c.expected) << c.name;
    }
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(EndpointTest, TruncatedFramesAndSilentPeersAreDroppedAfterTheDeadline) {
    EndpointLimits limits;
    // The clock stands still in this test, so both limits run in real time and are kept well below
    // the 3000 ms the peers are ready to wait.
    limits.pairingDeadline = 300ms;
    limits.idleTimeout = 300ms;
    start(limits);
    // Three ways to stall before pairing: nothing sent, three of the four prefix bytes, and a full
    // prefix with four of the eight body bytes it announces.
    for (const QByteArray& bytes : {QByteArray(), QByteArray::fromHex("000000"), encodeFrame("\x01partial").left(8)}) {
        const RawResult result = onWorker([&] { return rawExchange(port, bytes, 3000); });
        ASSERT_EQ(result.frames.size(), 1) << bytes.toHex().constData();
        EXPECT_EQ(clearError(result.frames[0])->code, ErrorCode::Timeout);
        EXPECT_TRUE(result.closedByDesktop);
    }
    // This peer pairs first and then says nothing, so it is the idle timeout that ends it, not the
    // pairing deadline.
    const auto idle = onWorker([&]() -> std::optional<ErrorMessage> {
        RawPeer peer;
        if (!peer.connectTo(port) || !peer.pair(kCode.toLatin1())) return std::nullopt;
        auto body = peer.readMessage(3000);
        return body ? clearError(*body) : std::nullopt;
    });
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->code, ErrorCode::Timeout);
    EXPECT_EQ(trySend(kCode), std::nullopt);
}

// The desktop reads nothing while it imports a list. A companion accepted before such an import, whose
// Hello came during it, is served afterwards: the desktop does not hold the deadline that passed
// meanwhile against it, and the companion waits out an import longer than its own timeout.
TEST_F(EndpointTest, APairingThatWaitedForAnImportIsServedAfterIt) {
    EndpointLimits limits;
    limits.pairingDeadline = 1000ms;
    limits.maxUnpairedPerAddress = 1;
    start(limits);
    std::atomic<bool> importing = false;
    endpoint->OnResourceReceived = [&](const Resource& resource, std::function<void(const Reply&)> sendReply) {
        received << resource;
        if (received.size() == 1) {
            importing = true;
            QThread::msleep(4000); // four pairing deadlines, twice b's timeout
        }
        sendReply(Reply{true, {}});
    };
    std::atomic<bool> firstPaired = false, secondAccepted = false;
    const auto [probe, first, second] = onWorker([&] {
        auto first = std::async(std::launch::async, [&] {
            Client a(5000);
            a.connectTo(QStringLiteral("127.0.0.1"), port);
            a.pair(kCode);
            firstPaired = true;
            while (!secondAccepted) std::this_thread::sleep_for(5ms);
            return a.sendText(QStringLiteral("Alpha;24.12.1980;0;"));
        });
        while (!firstPaired) std::this_thread::sleep_for(5ms);
        Client b(2000);
        b.connectTo(QStringLiteral("127.0.0.1"), port);
        // One more from this address is turned away: b's connection has been accepted and waits to pair.
        const RawResult probe = rawExchange(port, QByteArray(), 3000);
        secondAccepted = true;
        while (!importing) std::this_thread::sleep_for(5ms);
        QString second;
        try {
            b.pair(kCode);
            const Reply reply = b.sendText(QStringLiteral("Beta;01.02.2001;1;"));
            second = reply.applied ? QStringLiteral("applied") : reply.reason;
        } catch (const CompanionError& e) {
            second = QString::fromUtf8(e.what());
        }
        return std::make_tuple(probe, first.get(), second);
    });
    ASSERT_EQ(probe.frames.size(), 1);
    EXPECT_EQ(clearError(probe.frames[0])->code, ErrorCode::Busy);
    EXPECT_TRUE(first.applied);
    EXPECT_EQ(second.toStdString(), "applied");
    EXPECT_EQ(received.size(), 2);
}

TEST_F(EndpointTest, ManyConnectionsAtOnceHitTheCapAndTheEndpointStillServes) {
    EndpointLimits limits;
    // Long enough for the two admitted connections to keep their places while the others arrive,
    // and short enough to expire within the five seconds given to each socket below.
    limits.pairingDeadline = 1500ms;
    start(limits);
    constexpr int kConnections = 50;
    const auto codes = onWorker([&] {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        // All sockets start connecting before the first one is read, so that they compete for the
        // places at the same time.
        for (int i = 0; i < kConnections; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        QList<ErrorCode> out;
        for (auto& socket : sockets) {
            // A socket that does not connect adds no code, which the check for all 50 codes then
            // reports.
            if (!socket->waitForConnected(3000)) continue;
            FrameReader reader(4096);
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 5000) {
                if (reader.readFrom(*socket) == FrameReader::Status::Frame) {
                    if (auto error = clearError(reader.takeFrame())) out << error->code;
                    break;
                }
                // Besides pausing, this lets the socket take in data, as no event loop is used in
                // this loop.
                socket->waitForReadyRead(20);
            }
        }
        return out;
    });
    // Of the 50 connections, 48 are turned away as busy and the two admitted ones, which never
    // send a hello, run into the pairing deadline.
    EXPECT_EQ(codes.size(), kConnections);
    EXPECT_EQ(codes.count(ErrorCode::Busy), kConnections - 2) << "two waiting connections per address";
    EXPECT_EQ(codes.count(ErrorCode::Timeout), 2);
    EXPECT_EQ(trySend(kCode), std::nullopt);
}

TEST_F(EndpointTest, ReplayedCiphertextIsRefused) {
    EndpointLimits limits;
    limits.codeDraw = 50ms;
    start(limits);
    const auto outcome = onWorker([&] {
        RawPeer original;
        EXPECT_TRUE(original.connectTo(port));
        EXPECT_TRUE(original.pair(kCode.toLatin1()));
        original.sendMessage(MessageType::Text, "Alpha;24.12.1980;0;");
        const auto reply = original.readMessage();
        EXPECT_TRUE(reply && reply->startsWith(char(MessageType::Reply)));
        // The last frame sent, cut from the end of the recording: 4 bytes of length, 1 of message
        // type, 19 for "Alpha;24.12.1980;0;" and the overhead of sealing. Changing the text above
        // means changing the 19.
        const QByteArray resourceFrame = original.sent.right(4 + 1 + 19 + protocol::kSealOverhead);

        QList<std::optional<ErrorMessage>> errors;
        { // the whole captured conversation on a new connection
            const RawResult replay = rawExchange(port, original.sent);
            // The replayed conversation gets one ordinary answer before it is refused, so the
            // error is expected in the second frame.
            errors << (replay.frames.size() == 2 ? clearError(replay.frames[1]) : std::nullopt);
        }
        advance(21s); // the replay counted as a failed pairing: the next code is weighed a round later
        {            // the sealed resource inside a fresh, honest session
            RawPeer fresh;
            fresh.connectTo(port);
            // If this pairing fails, nothing is added to errors, and the check for three outcomes
            // fails before any of them is read.
            if (fresh.pair(kCode.toLatin1())) {
                fresh.sendBytes(resourceFrame);
                auto body = fresh.readMessage();
                errors << (body ? clearError(*body) : std::nullopt);
            }
        }
        { // the same sealed frame twice in its own session
            // The original session is still open and has accepted these very bytes once, so this
            // refusal is due to the repetition and not to a wrong key.
            original.sendBytes(resourceFrame);
            auto body = original.readMessage();
            errors << (body ? clearError(*body) : std::nullopt);
        }
        return errors;
    });
    ASSERT_EQ(outcome.size(), 3);
    ASSERT_TRUE(outcome[0]);
    EXPECT_EQ(outcome[0]->code, ErrorCode::PairingFailed);
    ASSERT_TRUE(outcome[1]);
    EXPECT_EQ(outcome[1]->code, ErrorCode::Malformed);
    ASSERT_TRUE(outcome[2]);
    EXPECT_EQ(outcome[2]->code, ErrorCode::Malformed);
    EXPECT_EQ(received.size(), 1) << "only the original resource reached the handler";
}

TEST_F(EndpointTest, TakenPortIsReplacedAndStartFailsClearlyWhenNothingCanBeBoundOrTheCodeIsMalformed) {
    start();
    EndpointConfig config = loopbackConfig(kCode);
    config.tcpPort = port;
    Endpoint second(config);
    second.start();
    EXPECT_NE(second.tcpPort(), port) << "another desktop holds the port: a free one is taken";
    EXPECT_NE(second.tcpPort(), 0);

    // The address comes from a block reserved for documentation. Here a different port cannot
    // help, so start() has to throw, and its message must name the configured port.
    config.tcpAddress = QHostAddress(QStringLiteral("192.0.2.254")); // not an address of this machine
    Endpoint third(config);
    try {
        third.start();
        FAIL() << "an address that cannot be bound must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(port)), std::string::npos) << e.what();
    }
    // No code, one digit too few, one too many, and the right length with a letter in it: start()
    // takes nothing but six digits.
    for (const QString& code :
         {QString(), QStringLiteral("12345"), QStringLiteral("1234567"), QStringLiteral("12a456")}) {
        Endpoint bad(loopbackConfig(code));
        try {
            bad.start();
            ADD_FAILURE() << "code of length " << code.size() << " accepted";
        } catch (const std::runtime_error& e) {
            // An empty code is let through first, because any text contains the empty string and
            // the check would fail for no reason.
            EXPECT_TRUE(code.isEmpty() || !QString::fromUtf8(e.what()).contains(code)) << "the code is never shown";
        }
    }
}

// A flood of refused connections writes one line per kind, and the count of the others once their
// minute is over (the minute measured by the injected clock).
TEST_F(EndpointTest, RefusalsOfOneKindAreSummarisedInTheLog) {
    // The message handler must be a plain function pointer, so its lambda cannot capture anything;
    // a static list can be used without capture. It outlives the test, hence the clear() for
    // repeated runs.
    static QStringList lines;
    lines.clear();
    // The category is compared as text, and messages of other categories are swallowed until the
    // previous handler is back.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context,
                                                                const QString& message) {
        if (QLatin1String(context.category) == QLatin1String("lup.companion")) lines << message;
    });
    start();
    const auto countMatching = [](const QString& text) {
        return std::count_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(text); });
    };
    // Forty empty frames and five unknown types are both malformed and so fall under one kind: of
    // the 45 refusals the first is written and 44 are counted.
    for (int i = 0; i < 40; ++i)
        onWorker([&] { return rawExchange(port, encodeFrame({})); });
    for (int i = 0; i < 5; ++i)
        onWorker([&] { return rawExchange(port, encodeFrame("\x55hello")); });
    serveUntil([] { return false; }, 100ms);
    EXPECT_EQ(countMatching("ends:"), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(countMatching("more companion"), 0);

    advance(61s);
    // With the minute over, one more refusal brings out both the summary of the 44 and a whole
    // line of its own.
    onWorker([&] { return rawExchange(port, encodeFrame({})); });
    serveUntil([] { return false; }, 100ms);
    // Put back before the last checks, so later tests do not log into this list. The checks since
    // the handler was installed are EXPECTs, which do not leave the test early and skip this line.
    qInstallMessageHandler(previous);
    EXPECT_EQ(countMatching("44 more companion connections refused (malformed) within 60 s"), 1)
        << lines.join('\n').toStdString();
    EXPECT_EQ(countMatching("ends:"), 2) << "a new minute starts with a whole line";
}
