// Discovery and admission between two network namespaces joined by a veth pair: a broadcast probe
// from the neighbour finds the desktop, while a peer reached only through a router (not on a
// directly connected network) gets no discovery answer and no TCP service. Needs root; skips otherwise.
#include "test_endpoint_support.h"

#include "support/RequiredTools.h"

#include <QProcess>
#include <unistd.h>

using namespace lup::companion::test;

namespace {

// Builds a throwaway network with the ip tool, runs a helper program in both halves and compares
// the lines it prints. The test starts the helper as a server in the desktop namespace and reads
// its port and id; the probes from the companion namespace then check against those. SetUp notes
// its namespaces in created, so TearDown can remove them even when the setup stopped halfway.
class DiscoveryNetns : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        if (geteuid() != 0) GTEST_SKIP() << "creating network namespaces needs root";
        if (const std::string missing = lup::test::missingTools({{"ip", "iproute2"}}); !missing.empty()) FAIL() << missing;
        const QString id = QString::number(getpid());
        nsDesktop = "lupdesk" + id;
        nsCompanion = "lupcomp" + id;
        if (!run({"netns", "add", nsDesktop}))
            GTEST_SKIP() << "cannot create network namespaces here: " << lastError.toStdString();
        created << nsDesktop;
        // The process id keeps parallel runs apart, and the short prefix keeps the names within
        // the 15 characters Linux allows an interface: three letters and a seven-digit id make
        // ten.
        const QString vd = "lvd" + id, vc = "lvc" + id;
        const QList<QStringList> setup = {
            {"netns", "add", nsCompanion},
            {"link", "add", vd, "type", "veth", "peer", "name", vc},
            {"link", "set", vd, "netns", nsDesktop},
            {"link", "set", vc, "netns", nsCompanion},
            {"-n", nsDesktop, "addr", "add", "10.213.0.1/24", "brd", "+", "dev", vd},
            {"-n", nsCompanion, "addr", "add", "10.213.0.2/24", "brd", "+", "dev", vc},
            {"-n", nsCompanion, "addr", "add", "10.99.0.2/32", "dev", "lo"}, // reached only through a route
            {"-n", nsDesktop, "link", "set", "lo", "up"},
            {"-n", nsCompanion, "link", "set", "lo", "up"},
            {"-n", nsDesktop, "link", "set", vd, "up"},
            {"-n", nsCompanion, "link", "set", vc, "up"},
            {"-n", nsDesktop, "route", "add", "10.99.0.0/24", "via", "10.213.0.2"},
        };
        for (const QStringList& step : setup) {
            // Noted before the command runs, so that a failure in this or a later step still leads
            // to the removal.
            if (step.value(0) == "netns" && step.value(1) == "add") created << step.value(2);
            ASSERT_TRUE(run(step)) << "ip " << step.join(' ').toStdString() << ": " << lastError.toStdString();
        }
    }

    void TearDown() override {
        // The server goes first, since a process still running inside a namespace keeps it alive
        // after its name is deleted.
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(3000);
        }
        for (const QString& ns : created)
            run({"netns", "del", ns});
    }

    bool run(const QStringList& args) {
        QProcess ip;
        ip.start("ip", args);
        if (!ip.waitForFinished(10000)) {
            lastError = "did not finish";
            return false;
        }
        lastError = QString::fromLocal8Bit(ip.readAllStandardError()).trimmed();
        return ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    }

    QString helperIn(const QString& ns, const QStringList& args) {
        QProcess helper;
        helper.start("ip", QStringList{"netns", "exec", ns, LUP_DISCOVERY_HELPER} + args);
        helper.waitForFinished(15000);
        return QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed();
    }

    QString nsDesktop, nsCompanion, lastError;
    QStringList created;
    QProcess server;
};

} // namespace

TEST_F(DiscoveryNetns, NeighbourFindsTheDesktopAndARoutedPeerIsIgnored) {
    server.start("ip", {"netns", "exec", nsDesktop, LUP_DISCOVERY_HELPER, "serve", "30"});
    ASSERT_TRUE(server.waitForStarted(5000));
    QString ready;
    while (!ready.startsWith("ready") && server.waitForReadyRead(10000))
        ready = QString::fromLocal8Bit(server.readLine()).trimmed();
    const QStringList fields = ready.split(' ');
    ASSERT_EQ(fields.size(), 3) << ready.toStdString() << server.readAllStandardError().toStdString();
    const QString tcpPort = fields[1], id = fields[2];

    const QString found = helperIn(nsCompanion, {"discover", "1500"});
    EXPECT_EQ(found, QStringLiteral("found 10.213.0.1 %1 %2 m/d/y").arg(tcpPort, id));

    EXPECT_EQ(helperIn(nsCompanion, {"probe-from", "10.213.0.2", "10.213.0.1", "1000"}), "answered");
    // Differs from the probe above in nothing but its source address, so the silence can be put
    // down to that address. The two connects below are paired in the same way.
    EXPECT_EQ(helperIn(nsCompanion, {"probe-from", "10.99.0.2", "10.213.0.1", "1000"}), "silent");
    EXPECT_EQ(helperIn(nsCompanion, {"connect-from", "10.213.0.2", "10.213.0.1", tcpPort}), "share");
    EXPECT_EQ(helperIn(nsCompanion, {"connect-from", "10.99.0.2", "10.213.0.1", tcpPort}), "dropped");
}
