// What a bonded companion and the desktop say when something is wrong with a bond: an unknown bond is
// answered exactly like a wrong key (nothing tells a listener which bonds exist), a companion holding
// a bond never falls back to version 1 because a peer says so, and a bond file others may read is
// warned of.
#include "companion/link/Bonds.h"
#include "companion/client/Client.h"
#include "companion/client/Delivery.h"
#include "companion/desktop/Endpoint.h"
#include "test_endpoint_support.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <sodium.h>
#include <sys/stat.h>

using namespace lup::companion;
using namespace lup::companion::test;
using namespace std::chrono_literals;
using protocol::ErrorCode;
using protocol::MessageType;
using Kind = CompanionError::Kind;

namespace {

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    randombytes_buf(out.data(), static_cast<size_t>(n));
    return out;
}

// The message types and error codes a raw peer gets for a bonded Hello with this id and key.
QList<int> bondedAnswers(quint16 port, const QByteArray& bondId, const QByteArray& key) {
    return onWorker([&] {
        QList<int> seen;
        RawPeer peer;
        if (!peer.connectTo(port)) return seen;
        PairingInitiator initiator = PairingInitiator::byBond(bondId, key);
        peer.sendMessage(MessageType::Hello, initiator.hello());
        auto share = peer.readMessage();
        if (!share || share->isEmpty()) return seen;
        seen << int(share->at(0));
        if (static_cast<MessageType>(share->at(0)) == MessageType::ServerShare) {
            peer.sendMessage(MessageType::ClientShare, initiator.answerServerShare(share->mid(1)));
            if (auto answer = peer.readMessage(); answer && !answer->isEmpty()) seen << int(answer->at(0));
        }
        return seen;
    });
}

} // namespace

TEST(BondRefusals, AnUnknownBondIsAnsweredLikeAWrongKey) {
    ensureApplication();
    QTemporaryDir dir;
    auto bonds = std::make_shared<DesktopBondStore>(dir.path() + "/companions.json");
    EndpointConfig config = loopbackConfig();
    config.desktopId = bonds->desktopId();
    config.bonds = bonds;
    const DesktopBond held = bonds->make("phone", "127.0.0.1");
    Endpoint endpoint(config);
    endpoint.start();

    const QList<int> unknown = bondedAnswers(endpoint.tcpPort(), randomBytes(16), randomBytes(32));
    const QList<int> wrongKey = bondedAnswers(endpoint.tcpPort(), held.id, randomBytes(32));
    const QList<int> expected{int(MessageType::ServerShare), int(MessageType::Error)};
    EXPECT_EQ(unknown, expected) << "a bond id the desktop does not hold is not told apart at the Hello";
    EXPECT_EQ(wrongKey, expected);

    // The error after ClientShare is the same code and text both ways.
    const auto errorOf = [&](const QByteArray& id) {
        return onWorker([&]() -> std::optional<ErrorMessage> {
            RawPeer peer;
            peer.connectTo(endpoint.tcpPort());
            PairingInitiator initiator = PairingInitiator::byBond(id, randomBytes(32));
            peer.sendMessage(MessageType::Hello, initiator.hello());
            auto share = peer.readMessage();
            if (!share) return std::nullopt;
            peer.sendMessage(MessageType::ClientShare, initiator.answerServerShare(share->mid(1)));
            auto answer = peer.readMessage();
            return answer ? clearError(*answer) : std::nullopt;
        });
    };
    const auto a = errorOf(randomBytes(16)), b = errorOf(held.id);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->code, ErrorCode::PairingFailed);
    EXPECT_EQ(a->code, b->code);
    EXPECT_EQ(a->text, b->text);
    EXPECT_EQ(a->retryAfterSeconds, b->retryAfterSeconds);
}

// A peer at a bonded desktop's address that says "version 1 only" before any proof gets nothing from
// a companion holding the bond; without a bond, an older desktop is still paired by version 1.
TEST(BondRefusals, ACompanionWithABondNeverFallsBackToVersion1OnAPeersWord) {
    ensureApplication();
    QTemporaryDir dir;
    QTcpServer oldOrForged;
    ASSERT_TRUE(oldOrForged.listen(QHostAddress::LocalHost, 0));
    QList<QByteArray> hellos;
    QObject::connect(&oldOrForged, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = oldOrForged.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, &hellos] {
            const QByteArray hello = socket->readAll();
            hellos << hello.mid(4, 2); // type and version
            socket->write(encodeFrame(messageBody(MessageType::Error,
                                                  encodeError({ErrorCode::UnsupportedVersion, 0, "version 1 only"}))));
            socket->disconnectFromHost();
        });
    });
    const quint16 port = oldOrForged.serverPort();
    CompanionBondStore companionBonds(dir.path() + "/lup-send");
    const QString desktopId = QString(32, QLatin1Char('a'));
    companionBonds.store({desktopId, "ann@desk", "127.0.0.1", port, randomBytes(16), randomBytes(32)});

    const auto deliver = [&](const QString& announcedId) {
        return onWorker([&]() -> QString {
            try {
                DeliveryRequest request;
                request.askCode = [] { return QStringLiteral("482915"); };
                request.makeList = [](const DesktopFacts&) { return QByteArray("Alpha;24.12.1980;0;"); };
                deliverList({"127.0.0.1", port, announcedId, "m/d/y"}, companionBonds, request, 3000);
                return "sent";
            } catch (const CompanionError& e) {
                return QStringLiteral("%1 %2").arg(int(e.kind())).arg(QString::fromUtf8(e.what()));
            }
        });
    };
    const QString withBond = deliver(desktopId);
    EXPECT_TRUE(withBond.startsWith(QString::number(int(Kind::NotOurDesktop)))) << withBond.toStdString();
    EXPECT_TRUE(withBond.contains("lup-send --forget")) << withBond.toStdString();
    EXPECT_EQ(hellos, QList<QByteArray>{QByteArray("\x01\x02", 2)}) << "one version 2 Hello by the bond, no version 1";

    hellos.clear();
    companionBonds.forget(desktopId); // the user's word
    deliver({});
    ASSERT_FALSE(hellos.isEmpty());
    EXPECT_EQ(hellos.last(), QByteArray("\x01\x01", 2)) << "without a bond, an older desktop gets a version 1 Hello";
}

TEST(BondRefusals, ABondFileOthersMayReadIsWarnedOfAndMadePrivateAtTheNextChange) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/companions.json";
    DesktopBondStore store(path);
    EXPECT_TRUE(store.exposureWarning().isEmpty()) << "no file, nothing to warn of";
    store.make("phone", "127.0.0.1");
    EXPECT_TRUE(store.exposureWarning().isEmpty()) << "written private";
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const QString warning = store.exposureWarning();
    EXPECT_TRUE(warning.contains(path)) << warning.toStdString();
    EXPECT_TRUE(warning.contains("readable by other users")) << warning.toStdString();
    store.make("laptop", "127.0.0.2");
    EXPECT_TRUE(store.exposureWarning().isEmpty()) << "the next change writes it with mode 0600";
}

// A bond file the desktop cannot read is told to a bonded companion as what it is, not as a bond the
// desktop no longer knows (which would have it ask for the code and make a new bond).
TEST(BondRefusals, AnUnreadableBondFileIsToldAsSuch) {
    ensureApplication();
    QTemporaryDir dir;
    EndpointConfig config = loopbackConfig();
    config.bondsTrouble = "companions.json: not a bond file of this program";
    Endpoint endpoint(config);
    endpoint.start();
    CompanionBondStore companionBonds(dir.path() + "/lup-send");
    companionBonds.store({QString(32, QLatin1Char('b')), "ann@desk", "127.0.0.1", endpoint.tcpPort(), randomBytes(16),
                          randomBytes(32)});
    int asked = 0;
    const QString outcome = onWorker([&]() -> QString {
        try {
            DeliveryRequest request;
            request.askCode = [&] {
                ++asked;
                return QStringLiteral("482915");
            };
            request.makeList = [](const DesktopFacts&) { return QByteArray("Alpha;24.12.1980;0;"); };
            deliverList({"127.0.0.1", endpoint.tcpPort(), {}, {}}, companionBonds, request, 3000);
            return "sent";
        } catch (const CompanionError& e) {
            return QString::fromUtf8(e.what());
        }
    });
    EXPECT_TRUE(outcome.contains("cannot read its file of bonded companions")) << outcome.toStdString();
    EXPECT_EQ(asked, 0) << "no code is asked: the bond may well be good";
}
