// Discovery datagrams and the responder of the real endpoint on loopback: a probe is answered with
// the TCP port, the instance id and the date format; anything else gets no answer.
#include "companion/client/Client.h"
#include "companion/link/Discovery.h"
#include "companion/desktop/Endpoint.h"
#include "test_endpoint_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSet>
#include <QTcpServer>
#include <QUdpSocket>

using namespace lup::companion;
using namespace lup::companion::test;

// Checks the discovery datagrams first as plain bytes, then through real endpoints on loopback. A
// probe goes out by UDP, and the announcement that comes back carries the port, id and date
// format, while the host is taken from the sender's address. The loopback tests start the endpoint
// in the test's own thread and make the blocking client calls through onWorker, so that the
// endpoint can answer meanwhile. Ports are read from the running endpoint or picked free
// beforehand, never fixed.
TEST(DiscoveryMessages, ProbesAndAnnouncementsAreCheckedStrictly) {
    EXPECT_TRUE(isProbe(probeDatagram()));
    EXPECT_TRUE(isProbe(R"({"lup":"probe","version":1})"));
    // The group may be left out, as the accepted probe above shows, but a different one is
    // refused.
    for (const char* notProbe : {"", "probe", "[]", R"({"lup":"announce"})", R"({"lup":"probe","group":"other"})",
                                 "{\"lup\":\"probe\"", "\xff\xfe"})
        EXPECT_FALSE(isProbe(notProbe)) << notProbe;
    // The raw strings close the quote and brace around the padding, so this is well-formed JSON
    // and not a syntax error.
    EXPECT_FALSE(isProbe(R"({"lup":"probe","pad":")" + QByteArray(1100, 'x') + R"("})")) << "oversized";

    const QHostAddress from(QStringLiteral("192.168.1.5"));
    const auto found = parseAnnouncement(announcementDatagram("abc", 47811, "d.m.y"), from);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->host, from);
    EXPECT_EQ(found->port, 47811);
    EXPECT_EQ(found->text, QStringLiteral("com.Tarvelin.lup"));
    EXPECT_EQ(found->group, QStringLiteral("com.Tarvelin.lup"));
    EXPECT_EQ(found->id, QStringLiteral("abc"));
    EXPECT_EQ(found->dateFormat, QStringLiteral("d.m.y"));

    // Starts from a valid announcement and replaces one field, so each case fails for that field
    // alone.
    auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject o = QJsonDocument::fromJson(announcementDatagram("abc", 47811, "d.m.y")).object();
        o[QLatin1String(key)] = value;
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    // 70000 must be refused before it is narrowed: cut to 16 bits it would pass as port 4464. The
    // port as a string is refused even though its digits are right.
    for (const QByteArray& bad : {with("port", 0), with("port", 70000), with("port", "47811"), with("group", "x"),
                                  with("lup", "probe"), QByteArray("not json")})
        EXPECT_FALSE(parseAnnouncement(bad, from)) << bad.constData();
}

TEST(DiscoveryLoopback, ProbeIsAnsweredWithPortIdAndDateFormat) {
    ensureApplication();
    Endpoint endpoint(loopbackConfig());
    endpoint.start();
    ASSERT_NE(endpoint.discoveryPort(), 0);

    const auto found =
        onWorker([&] { return Client::discover(500, QHostAddress::LocalHost, endpoint.discoveryPort()); });
    ASSERT_EQ(found.size(), 1);
    // Compared as IPv4 numbers, so an IPv6-mapped form of the same address also matches.
    EXPECT_EQ(found[0].host.toIPv4Address(), QHostAddress(QHostAddress::LocalHost).toIPv4Address());
    EXPECT_EQ(found[0].port, endpoint.tcpPort());
    EXPECT_EQ(found[0].id, endpoint.instanceId());
    EXPECT_EQ(found[0].id.size(), 32);
    EXPECT_EQ(found[0].dateFormat, QStringLiteral("d.m.y"));
    EXPECT_EQ(found[0].text, QStringLiteral("com.Tarvelin.lup"));

    Endpoint other(loopbackConfig());
    // The second endpoint is never started; its id already exists after construction.
    EXPECT_NE(other.instanceId(), endpoint.instanceId()) << "a new id at every start";

    // Something that is not a probe gets no answer at all.
    const int answers = onWorker([&] {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        socket.writeDatagram("hello?", QHostAddress::LocalHost, endpoint.discoveryPort());
        // No datagram within 300 ms counts as silence.
        return socket.waitForReadyRead(300) ? 1 : 0;
    });
    EXPECT_EQ(answers, 0);
}

// One host probing as fast as it can gets a few answers a second; a companion on another address
// is still answered in that second.
TEST(DiscoveryLoopback, OneSendersFloodLeavesAnswersForOthers) {
    ensureApplication();
    Endpoint endpoint(loopbackConfig());
    endpoint.start();
    const quint16 port = endpoint.discoveryPort();
    ASSERT_NE(port, 0);
    const auto [flooderAnswers, otherAnswers] = onWorker([port] {
        QUdpSocket flooder, other;
        // The two senders need different loopback addresses, because the limit counts by address
        // and not by socket.
        flooder.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        other.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0);
        for (int i = 0; i < 200; ++i)
            flooder.writeDatagram(probeDatagram(), QHostAddress::LocalHost, port);
        // Gives the endpoint time to work through the flood, so the other probe arrives when the
        // flooder has used up its answers.
        QThread::msleep(50);
        other.writeDatagram(probeDatagram(), QHostAddress::LocalHost, port);
        int fromFlood = 0, fromOther = 0;
        QElapsedTimer waited;
        waited.start();
        // Runs the full 600 ms even after answers arrive, so that late extra ones are counted too.
        // Only the flooder's socket is waited on; the other is looked at on each pass.
        while (waited.elapsed() < 600) {
            flooder.waitForReadyRead(20);
            while (flooder.hasPendingDatagrams())
                fromFlood += flooder.receiveDatagram().isValid();
            while (other.hasPendingDatagrams())
                fromOther += other.receiveDatagram().isValid();
        }
        return std::pair{fromFlood, fromOther};
    });
    EXPECT_LE(flooderAnswers, 10) << "a few a second for one sender";
    EXPECT_GE(flooderAnswers, 1);
    EXPECT_EQ(otherAnswers, 1) << "the other companion is answered all the same";
}

// Two users' desktops on one machine: the second finds the TCP port taken and takes a free one, and
// both answer discovery on the shared discovery port, also when the probe is aimed at 127.0.0.1.
TEST(DiscoveryLoopback, TwoDesktopsOnOneMachineAreBothFound) {
    ensureApplication();
    quint16 udpPort = 0, tcpPort = 0;
    {
        // Binding to port 0 lets the system pick free ports. Both sockets close at the end of this
        // block, which frees the ports for the endpoints.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
        udpPort = probe.localPort();
        QTcpServer free;
        ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
        tcpPort = free.serverPort();
    }
    EndpointConfig config = loopbackConfig();
    config.discoveryPort = udpPort;
    config.tcpPort = tcpPort;
    Endpoint first(config);
    // The first desktop must be running before the second starts, or the TCP port would not be
    // taken yet.
    first.start();
    Endpoint second(config);
    second.start();
    EXPECT_EQ(first.tcpPort(), tcpPort);
    EXPECT_NE(second.tcpPort(), tcpPort) << "the taken port is replaced by a free one";
    EXPECT_NE(second.tcpPort(), 0);
    ASSERT_EQ(first.discoveryPort(), udpPort);
    ASSERT_EQ(second.discoveryPort(), udpPort) << "the discovery port is shared";

    for (const QHostAddress& target : {QHostAddress(), QHostAddress(QHostAddress::LocalHost)}) {
        const auto found = onWorker([&] { return Client::discover(500, target, udpPort); });
        // Sets ignore the order of the answers and any repeats.
        QSet<QString> ids;
        QSet<quint16> ports;
        for (const DiscoveredDesktop& d : found) {
            ids << d.id;
            ports << d.port;
        }
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(ids, (QSet<QString>{first.instanceId(), second.instanceId()})) << target.toString().toStdString();
        EXPECT_EQ(ports, (QSet<quint16>{first.tcpPort(), second.tcpPort()}));
    }
}
