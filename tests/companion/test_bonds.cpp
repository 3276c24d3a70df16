// Bonds: the files on both sides (mode 0600, replaced whole, forgotten for good), and the real
// endpoint over loopback with the real client: a bond is made and then used with no code, a
// forgotten bond falls back to the code, a peer that cannot prove the bond gets nothing, the desktop
// states its facts inside the channel, and the admission rules keep strangers from locking out the
// owner (one address holding connections, another guessing codes).
#include "companion/link/Bonds.h"
#include "companion/client/Client.h"
#include "companion/client/Delivery.h"
#include "companion/desktop/Endpoint.h"
#include "test_endpoint_support.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace lup::companion;
using namespace lup::companion::test;
using namespace std::chrono_literals;
using Kind = CompanionError::Kind;

namespace {

// Gives the permission bits of a file or folder, or -1 when stat fails, so a path that does not
// exist fails a comparison with 0600 or 0700 instead of passing by chance.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// Walks one bond file through its whole life: created by the first look at the desktop's id,
// filled with two bonds, emptied by name, and at last damaged. The order matters, as the counts
// that forget returns depend on what the steps before it left behind.
TEST(BondFiles, DesktopBondsAreKeptPrivatelyAndForgottenByName) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/conf/companions.json";
    DesktopBondStore store(path);
    const QString id = store.desktopId();
    EXPECT_TRUE(CompanionBondStore::isDesktopId(id));
    // A second store on the same path must read the id back from the file. No bond has been made
    // yet, so asking for the id is already enough to write the file, and to create the missing
    // conf folder with mode 0700.
    EXPECT_EQ(DesktopBondStore(path).desktopId(), id) << "the desktop's id lasts";
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(dir.path() + "/conf"), 0700);

    // The name ends in a byte 0x01, as a peer could send it; it is stored as "Anna's phone?", one
    // question mark in its place.
    const DesktopBond phone = store.make("Anna's phone\x01", "192.168.1.7");
    const DesktopBond laptop = store.make("laptop", "192.168.1.8");
    EXPECT_EQ(phone.id.size(), 16);
    EXPECT_EQ(phone.key.size(), 32);
    EXPECT_NE(phone.key, laptop.key);
    EXPECT_EQ(phone.name, "Anna's phone?") << "control characters from the network are not kept";
    ASSERT_TRUE(store.find(laptop.id));
    EXPECT_EQ(store.find(laptop.id)->key, laptop.key);
    // An id of the right length that nobody holds is simply not found; it is no error.
    EXPECT_FALSE(store.find(QByteArray(16, 'x')));
    EXPECT_EQ(modeOf(path), 0600);
    // Hidden files are listed too, because the name looked for begins with a dot. The filter
    // matches any part of a name, and "companions.json" has no dot before "companions", so the
    // bond file itself is not counted.
    EXPECT_EQ(QDir(dir.path() + "/conf").entryList(QDir::Files | QDir::Hidden).filter(".companions").size(), 0)
        << "no temporary file is left behind";

    // A new store object on the same path plays the other process. The older object must look at
    // the file again for each find, or it would go on accepting a bond that was taken back.
    EXPECT_EQ(DesktopBondStore(path).forget("laptop"), 1) << "another process forgets it";
    EXPECT_FALSE(store.find(laptop.id)) << "and this one sees it at once";
    store.touch(laptop.id);
    EXPECT_FALSE(store.find(laptop.id)) << "touching a forgotten bond does not bring it back";
    EXPECT_EQ(store.forget("nobody"), 0);
    // "all" stands for every bond instead of a name. The laptop is gone already, so only the phone
    // is counted and the answer is 1.
    EXPECT_EQ(store.forget("all"), 1);
    EXPECT_TRUE(store.bonds().isEmpty());
    // Forgetting every bond leaves the desktop's id alone, so the desktop stays the same one to
    // companions that know it by that id.
    EXPECT_EQ(store.desktopId(), id);

    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{ not json");
    broken.close();
    // A damaged file is an error and not an empty list; otherwise it would look as if no companion
    // had ever been bonded.
    EXPECT_THROW(store.bonds(), std::runtime_error);
}

// The store rewrites every bond whenever one is used: the times it reads must come back the same. A
// time that cannot be written in UTC counts as none (found by fuzz_link_v2).
TEST(BondFiles, RewritingTheFileKeepsEveryBondsTimes) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/companions.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first bond's "made" is 24:00 on the last day of 9999, five hours behind UTC, so it is
    // 05:00 on 10000-01-01 in UTC, a year with five digits. Its "lastUsed" has an offset of one
    // hour, and 09:08:57+01:00 is 08:08:57Z. The second bond is already in UTC.
    file.write(R"({"bonds":[{"id":"5053ade8c4ede8cb13ab02e4e145072f","key":"c7803d57f648e6890a00aa4b2af6d8f8291df86b92b0714b1f80e15882292c0d",
                  "made":"9999-12-31T24:00:00-05:00","lastUsed":"2026-12-16T09:08:57+01:00","name":"a","address":"b"},
                 {"id":"3ce75b884ddf09a2d7d30da4d9c19ff0","key":"14664e37a59de5f0010d9397f3832d1c6b33ce20cbcb497eabf5a193707af6e3",
                  "made":"2026-12-16T09:08:57Z","lastUsed":"2026-12-16T09:08:57Z","name":"c","address":"d"}]})");
    file.close();
    DesktopBondStore store(path);
    const QList<DesktopBond> before = store.bonds();
    ASSERT_EQ(before.size(), 2);
    EXPECT_FALSE(before[0].made.isValid()) << "10000-01-01 in UTC";
    // Only the second bond is touched, so whatever changes in the first one comes from the
    // rewriting alone.
    store.touch(before[1].id);
    const QList<DesktopBond> after = store.bonds();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].made.isValid(), before[0].made.isValid()) << "a time read is not lost by rewriting";
    EXPECT_TRUE(after[0].lastUsed.isValid());
    // QDateTime compares moments and not their spelling, so this holds although the file now has
    // the time in UTC where it had an offset before.
    EXPECT_EQ(after[0].lastUsed, before[0].lastUsed);
    EXPECT_EQ(after[1].made, before[1].made);
    EXPECT_GE(after[1].lastUsed, before[1].lastUsed);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("\"2026-12-16T08:08:57Z\"") && !text.contains("+01:00"))
        << "times that can be are written in UTC: " << text.toStdString();
}

// The desktop's id becomes part of a file name here, so the store has to refuse an id that is not
// in the expected form before it touches the disk.
TEST(BondFiles, CompanionBondsAreOneFilePerDesktopAndIdsNameNoOtherFile) {
    QTemporaryDir dir;
    CompanionBondStore store(dir.path() + "/lup-send");
    const QString desk = QString(32, 'a');
    store.store({desk, "ann@desk", "192.168.1.2", 47811, QByteArray(16, 'i'), QByteArray(32, 'k')});
    const QString file = dir.path() + "/lup-send/desktop-" + desk + ".bond";
    EXPECT_EQ(modeOf(file), 0600);
    ASSERT_TRUE(store.forDesktop(desk));
    EXPECT_EQ(store.forDesktop(desk)->key, QByteArray(32, 'k'));
    // The address and the port must both match: the same address with port 47812 finds nothing.
    EXPECT_TRUE(store.forAddress("192.168.1.2", 47811));
    EXPECT_FALSE(store.forAddress("192.168.1.2", 47812));
    // Four ids that must find nothing: a path leading out of the folder, 32 capitals, 31 letters
    // instead of 32, and an empty one. The good id above is 32 lower-case letters.
    for (const QString& bad : {QStringLiteral("../../etc/passwd"), QString(32, 'A'), QString(31, 'a'), QString()})
        EXPECT_FALSE(store.forDesktop(bad)) << bad.toStdString();
    EXPECT_TRUE(store.forget(desk));
    EXPECT_FALSE(store.forDesktop(desk));
    EXPECT_FALSE(store.forget("../x"));
}

namespace {

// Holds both sides of a link: a real endpoint with its bond file, and the companion's own bond
// folder beside it. Each test calls start itself, so that it can pass its own limits first, and
// then uses deliver or a client of its own. The counters and lists record what the endpoint and
// the companion reported.
class BondedEndpoint : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        bonds = std::make_shared<DesktopBondStore>(dir.path() + "/desk/companions.json");
    }

    // The limits, the clock and the callbacks are all set before the endpoint starts, so no
    // connection can be served without them.
    void start(EndpointLimits limits = {}) {
        EndpointConfig config = loopbackConfig(code);
        config.tcpAddress = QHostAddress::Any; // companions from several loopback addresses
        config.desktopId = bonds->desktopId();
        config.desktopName = "ann@desk";
        config.bonds = bonds;
        endpoint = std::make_unique<Endpoint>(config);
        endpoint->setLimits(limits);
        // The endpoint takes its time from now, which stands still until a test moves it. Waiting
        // periods can so be passed without sleeping.
        endpoint->setClock([this] { return now.load(); });
        endpoint->OnResourceReceived = [this](const Resource& resource, std::function<void(const Reply&)> reply) {
            received << resource.text;
            reply({true, {}});
        };
        endpoint->OnBonded = [this](const QString& name, const QString& address) { bonded << name + " " + address; };
        // Calling shown at once plays a window that displays the renewed code without delay. The
        // fixture keeps its own code as it was, so a test can count renewals but cannot pair by
        // the new code.
        endpoint->OnRepeatedPairingFailures = [this](std::function<void()> shown) {
            ++renewals;
            shown();
        };
        endpoint->start();
        port = endpoint->tcpPort();
    }

    // lup-send's way: the bond if there is one, else the code (counted in asked).
    DeliveryResult deliver(const QString& text) {
        return onWorker([&] {
            DeliveryRequest request;
            request.askCode = [this] {
                ++asked;
                return code;
            };
            request.makeList = [text](const DesktopFacts&) { return text.toUtf8(); };
            request.companionName = "test companion";
            // No desktop id is given here, unlike in the impostor test below, so finding an
            // existing bond cannot rest on an announced id.
            return deliverList({"127.0.0.1", port, {}, {}}, companionBonds, request);
        });
    }

    // Must stay ahead of companionBonds, whose initializer uses the folder's path; members are
    // initialized in the order they are declared.
    QTemporaryDir dir;
    QString code = "482915";
    std::shared_ptr<DesktopBondStore> bonds;
    CompanionBondStore companionBonds{dir.path() + "/lup-send"};
    std::unique_ptr<Endpoint> endpoint;
    quint16 port = 0;
    // Atomic, so that the endpoint's clock callback and the test may use it from different
    // threads.
    std::atomic<std::chrono::milliseconds> now{1'000'000ms};
    QStringList received, bonded;
    int asked = 0, renewals = 0;
};

} // namespace

TEST_F(BondedEndpoint, ABondIsMadeOnceThenUsedWithNoCodeAndAForgottenOneFallsBackToTheCode) {
    start();
    const DeliveryResult first = deliver("Alpha;24.12.1980;0;");
    EXPECT_TRUE(first.reply.applied);
    EXPECT_TRUE(first.newBond);
    EXPECT_FALSE(first.usedBond);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(first.facts.id, endpoint->desktopId());
    EXPECT_EQ(first.facts.name, "ann@desk");
    EXPECT_EQ(first.facts.dateFormat, "d.m.y");
    // The delivery can return before the endpoint has called OnBonded, so the test goes on serving
    // events until the call arrives or two seconds are over.
    serveUntil([&] { return !bonded.isEmpty(); }, 2s);
    EXPECT_EQ(bonded, QStringList{"test companion 127.0.0.1"});
    ASSERT_EQ(bonds->bonds().size(), 1);

    const DeliveryResult second = deliver("Beta;01.02.2001;1;");
    EXPECT_TRUE(second.usedBond);
    EXPECT_FALSE(second.newBond);
    EXPECT_EQ(asked, 1) << "no code with a bond";
    EXPECT_EQ(received, (QStringList{"Alpha;24.12.1980;0;", "Beta;01.02.2001;1;"}));

    // Only the desktop forgets. The companion still holds its half, so the third delivery first
    // has to be refused by bond, then ask for the code, and ends with a new bond on both sides.
    EXPECT_EQ(bonds->forget("test companion"), 1);
    const DeliveryResult third = deliver("Gamma;02.03.2003;0;");
    EXPECT_TRUE(third.reply.applied);
    EXPECT_FALSE(third.usedBond) << "the forgotten bond is refused";
    EXPECT_TRUE(third.newBond) << "and a new one made after the code";
    EXPECT_EQ(asked, 2);
    serveUntil([&] { return bonded.size() == 2; }, 2s);
    EXPECT_EQ(bonded.size(), 2) << "each new bond is told";
}

// A peer that answers in the desktop's place (say, on the desktop's discovery port) cannot prove the
// bond: the companion says so and sends nothing.
TEST_F(BondedEndpoint, APeerThatCannotProveTheBondGetsNothing) {
    start();
    // The first delivery gives the companion a genuine bond, which the impostor is then tested
    // against.
    deliver("Alpha;24.12.1980;0;");
    ASSERT_EQ(asked, 1);
    QTcpServer impostor;
    ASSERT_TRUE(impostor.listen(QHostAddress::LocalHost, 0));
    QByteArray heard;
    int answered = 0;
    QObject::connect(&impostor, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = impostor.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, &heard, &answered] {
            // TCP may deliver a message in pieces, so the bytes are collected and never cleared,
            // and an answer goes out only when the total fits a whole message: 4 + 1 + 34 = 39
            // bytes for the Hello, and 125 more, 164 in all, once the ClientShare is there. The
            // count in answered keeps each answer to one.
            heard += socket->readAll();
            if (heard.size() == 4 + 1 + 34 && answered == 0) {
                // A ServerShare as a desktop without the key would make it: any nonce, a valid point.
                ++answered;
                // The responder is built from a made-up code and key. Skipping 5 bytes of what was
                // heard leaves the Hello without its frame length and message type.
                PairingResponder guess("000000", [](QByteArrayView) { return QByteArray(32, 'g'); });
                socket->write(encodeFrame(messageBody(protocol::MessageType::ServerShare, guess.answerHello(heard.mid(5)))));
            } else if (heard.size() == 4 + 1 + 34 + 4 + 1 + 32 + 64 + 24 && answered == 1) {
                // Without the key there is no right tag B to give: any will do.
                ++answered;
                socket->write(encodeFrame(messageBody(protocol::MessageType::ServerConfirm, QByteArray(88, 'f'))));
            }
        });
    });
    const CompanionBond bond = companionBonds.all().value(0);
    const auto outcome = onWorker([&]() -> std::optional<Kind> {
        try {
            DeliveryRequest request;
            request.askCode = [] { return QStringLiteral("482915"); };
            request.makeList = [](const DesktopFacts&) { return QByteArray("Mallory;01.01.2000;0;"); };
            // The real desktop's id is announced with the impostor's port, so the companion picks
            // its genuine bond but talks to the wrong peer.
            deliverList({"127.0.0.1", impostor.serverPort(), bond.desktopId, "m/d/y"}, companionBonds, request);
            return std::nullopt;
        } catch (const CompanionError& e) {
            return e.kind();
        }
    });
    EXPECT_EQ(outcome, Kind::NotOurDesktop);
    EXPECT_FALSE(heard.contains("Mallory"));
    // The exact size is the stronger check: an encrypted list would not show the name in the bytes
    // heard, but it would make them longer than 164. A second Hello for pairing by code would do
    // so too.
    EXPECT_EQ(heard.size(), 4 + 1 + 34 + 4 + 1 + 32 + 64 + 24) << "Hello and ClientShare, nothing after";
    // A failed proof must not cost the companion its bond, or anyone answering at the address
    // could make it forget the real desktop.
    EXPECT_TRUE(companionBonds.forDesktop(bond.desktopId)) << "the bond is kept for the real desktop";
}

TEST_F(BondedEndpoint, OneAddressHoldingConnectionsDoesNotKeepAnotherFromPairing) {
    start();
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int a = 2; a < 8; ++a) { // six addresses, as many connections as they may hold, all idle
        for (int i = 0; i < 2; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(a)), 0);
            socket->connectToHost(QHostAddress::LocalHost, port);
            held.push_back(std::move(socket));
        }
    }
    serveUntil([&] { return std::all_of(held.begin(), held.end(), [](auto& s) { return s->state() == QAbstractSocket::ConnectedState; }); }, 3s);
    // A connected socket only shows that the system has completed the handshake, not that the
    // endpoint has taken the connection. The condition is never true, so this just serves events
    // for 100 ms to let it do so.
    serveUntil([] { return false; }, 100ms);
    const auto outcome = onWorker([&]() -> std::optional<Kind> {
        try {
            Client client(5000);
            client.connectTo("127.0.0.1", port, QHostAddress("127.0.0.9"));
            client.pairByCode(code);
            client.sendText("Alpha;24.12.1980;0;");
            return std::nullopt;
        } catch (const CompanionError& e) {
            return e.kind();
        }
    });
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_EQ(received.size(), 1);
}

// A stranger guessing codes from a new address each round uses up the budget; the code is renewed and
// no code is weighed until the window has shown it. Meanwhile the bonded companion is served.
TEST_F(BondedEndpoint, ABondedCompanionIsServedWhileAnotherAddressGuessesCodes) {
    EndpointLimits limits;
    limits.codeFailureBudget = 5;
    limits.codeDraw = 50ms;
    start(limits);
    deliver("Alpha;24.12.1980;0;");
    int refusedGuesses = 0, weighedGuesses = 0;
    for (int i = 0; i < 12; ++i) {
        const auto kind = onWorker([&]() -> std::optional<Kind> {
            try {
                Client client(5000);
                client.connectTo("127.0.0.1", port, QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1)));
                // The codes run from 100000 to 100011 and never meet the right one, 482915.
                client.pairByCode(QStringLiteral("%1").arg(100000 + i));
                return std::nullopt;
            } catch (const CompanionError& e) {
                // Both outcomes have the kind PairingRefused, so only the text tells a code that
                // was compared and found wrong from one turned away unread. Each true adds 1 to
                // its count.
                weighedGuesses += QString::fromUtf8(e.what()).contains("pairing failed: wrong code");
                refusedGuesses += QString::fromUtf8(e.what()).contains("paused");
                return e.kind();
            }
        });
        EXPECT_EQ(kind, Kind::PairingRefused);
        // The owner delivers after every guess, so service by bond is checked both before the
        // budget is used up and during the pause.
        const DeliveryResult bonded = deliver(QStringLiteral("Owner %1;24.12.1980;0;").arg(i));
        EXPECT_TRUE(bonded.usedBond && bonded.reply.applied) << i;
        now = now.load() + 21s; // past the round that follows a wrong code
    }
    // With a budget of 5 the guesses 0 to 4 are weighed and the other 7, 5 to 11, are refused.
    // Moving the clock by 21 seconds a round does not give the budget back within this test.
    EXPECT_EQ(weighedGuesses, 5);
    EXPECT_EQ(refusedGuesses, 7);
    serveUntil([&] { return renewals > 0; }, 2s);
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(asked, 1);
    // One delivery by code at the start and twelve by bond in the loop.
    EXPECT_EQ(received.size(), 13);
}

TEST_F(BondedEndpoint, PairedConnectionsAreCapped) {
    EndpointLimits limits;
    limits.maxPairedConnections = 2;
    start(limits);
    const auto outcome = onWorker([&] {
        QList<std::optional<Kind>> kinds;
        // The clients are kept here until the lambda ends. A client destroyed within the loop
        // would close its connection and free a place under the cap.
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<Client>(5000));
            try {
                // Each client has its own address, so that what stops the third is the cap of two
                // on paired connections and not a limit for one address.
                clients.back()->connectTo("127.0.0.1", port, QHostAddress(QStringLiteral("127.0.2.%1").arg(i + 1)));
                clients.back()->pairByCode(code);
                kinds << std::nullopt;
            } catch (const CompanionError& e) {
                kinds << e.kind();
            }
        }
        return kinds;
    });
    EXPECT_EQ(outcome, (QList<std::optional<Kind>>{std::nullopt, std::nullopt, Kind::Unreachable}));
}

// `lupWin --forget-companion` changes the bond file from another process while the desktop runs: a
// connection of the forgotten companion is closed at once, idle or not, and whatever it sends after
// the forget is not taken.
TEST_F(BondedEndpoint, ForgettingABondClosesTheCompanionsOpenConnections) {
    start();
    deliver("Alpha;24.12.1980;0;");
    const CompanionBond bond = companionBonds.all().value(0);
    // value(0) gives an empty bond when the list is empty, so this stops the test early if the
    // first delivery made none.
    ASSERT_EQ(bond.key.size(), 32);

    // The worker only fills this in and the checks follow on the test's thread. All flags start as
    // false, so an early return shows up as a failed check.
    struct Seen {
        bool paired = false, sentBeforeForget = false, sendAfterForgetFailed = false;
        std::optional<ErrorMessage> idleError;
        bool idleClosed = false;
    };
    const Seen seen = onWorker([&] {
        Seen s;
        RawPeer idle;
        Client busy(5000);
        if (!idle.connectTo(port) || !idle.pairWith(PairingInitiator::byBond(bond.bondId, bond.key))) return s;
        // The Facts message is taken off the idle connection first, so that the next message read
        // there can only be one sent later.
        const auto facts = idle.readMessage();
        busy.connectTo("127.0.0.1", port);
        // The same bond serves two connections at a time, one idle and one in use; forgetting it
        // has to end both.
        busy.pairByBond(bond.bondId, bond.key);
        s.paired = facts && !facts->isEmpty() && facts->at(0) == char(protocol::MessageType::Facts);
        s.sentBeforeForget = busy.sendText("Beta;01.02.2001;1;").applied;

        // A separate store on the same file plays the command run in another process; the
        // endpoint's own store is not told directly.
        if (DesktopBondStore(bonds->path()).forget("test companion") != 1) return s;
        try {
            busy.sendText("Mallory;01.01.2000;0;");
        } catch (const CompanionError& e) {
            // Either kind is right, depending on timing: the companion may read the refusal first
            // or find the connection already closed.
            s.sendAfterForgetFailed = e.kind() == Kind::BondRefused || e.kind() == Kind::Unreachable;
        }
        // Well before the idle timeout of a minute.
        if (const auto message = idle.readMessage(3000); message && !message->isEmpty())
            s.idleError = clearError(*message);
        s.idleClosed = idle.closedWithin(3000);
        return s;
    });
    ASSERT_TRUE(seen.paired);
    EXPECT_TRUE(seen.sentBeforeForget);
    EXPECT_TRUE(seen.sendAfterForgetFailed);
    EXPECT_TRUE(seen.idleError && seen.idleError->code == protocol::ErrorCode::UnknownBond)
        << "the idle connection was not told that its bond is gone";
    EXPECT_TRUE(seen.idleClosed);
    EXPECT_EQ(received.join(" | ").toStdString(), "Alpha;24.12.1980;0; | Beta;01.02.2001;1;") << "nothing after the forget";
}
