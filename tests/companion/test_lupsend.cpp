// lup-send as a subprocess against the real endpoint over loopback, the endpoint wired to the list
// import over a database file: what arrives, and the exit status for each kind of failure.
#include "companion/link/Bonds.h"
#include "companion/link/Discovery.h"
#include "companion/desktop/Endpoint.h"
#include "companion/desktop/ListImport.h"
#include "storage/Connection.h"
#include "storage/FirstStart.h"
#include "storage/MessageService.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"
#include "support/RadicaleServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace lup;

namespace {

constexpr const char* kCode = "482915";

void ensureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_lupsend";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives for the whole test program
    }
}

class RecordingHost : public companion::ReceiptHost {
public:
    void showReceiptBalloon(const QString&, const QString&) override { ++balloons; }
    void setTrayHint(const QString&) override {}
    QString currentMessage8() override { return QStringLiteral("Liste empfangen"); }
    int balloons = 0;
};

class NoBoxes : public storage::MessageService {
public:
    void ShowMessage(const QString& text) override { ADD_FAILURE() << "message box: " << text.toStdString(); }
};

struct SendResult {
    int exitCode = -1;
    QString err;
    QString out;
};

class LupSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("lup.db");
        storage::ensureDatabase(path, "DE");
        connection.Params.Database = path;
        connection.setConnected(true);
        tblBirthdays.TableName = "Birthdays";
        tblBirthdays.IndexFieldNames = "_id";
        tblBirthdays.AfterOpen = [this](storage::Table&) { ++scans; };
        tblBirthdays.Open();
        dbFunctions.dbInsert("Birthdays", {"Name", "Birthday", "NoYear"}, {"Old", "01.01.1950", "0"},
                             {storage::ftString, storage::ftString, storage::ftInteger});
        tblBirthdays.Close();
        tblBirthdays.Open();
        scans = 0;

        companion::EndpointConfig config;
        config.pairingPassword = kCode;
        config.tcpPort = 0;
        config.discoveryPort = 0;
        config.dateFormat = "d.m.y";
        config.tcpAddress = QHostAddress::LocalHost;
        configure(config);
        endpoint = std::make_unique<companion::Endpoint>(config);
        // What the shell does: import, answer the companion, then show the messages.
        endpoint->OnResourceReceived = [this](const companion::Resource& resource, auto sendReply) {
            const companion::ImportOutcome outcome =
                companion::receiveBirthdayList(resource, host, connection, tblBirthdays, dbFunctions);
            sendReply(outcome.reply);
            messages += outcome.messages;
        };
        endpoint->start();
    }

    // Runs lup-send with these arguments and standard input while this thread serves the endpoint.
    SendResult lupSend(const QStringList& args, const QByteArray& input = {}, const QString& envCode = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("LUP_PAIRING_CODE");
        env.insert("XDG_CONFIG_HOME", dir.filePath("config")); // bonds of this test only
        if (!envCode.isEmpty()) env.insert("LUP_PAIRING_CODE", envCode);
        for (const QString& name : extraEnv.keys())
            env.insert(name, extraEnv.value(name));
        process.setProcessEnvironment(env);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(LUP_SEND_BIN), args);
        process.write(input);
        process.closeWriteChannel();
        loop.exec();
        SendResult run;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lup-send did not finish";
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.err = QString::fromUtf8(process.readAllStandardError());
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }

    QStringList hostArgs() const {
        return {"--host", QStringLiteral("127.0.0.1:%1").arg(endpoint->tcpPort()), "--code", kCode};
    }

    QStringList names() {
        QStringList out;
        storage::Table t(connection);
        t.TableName = "Birthdays";
        t.IndexFieldNames = "_id";
        t.Open();
        for (; !t.Eof(); t.Next())
            out << t.FieldByName("Name").AsString() + "|" + t.FieldByName("Birthday").AsString() + "|" +
                       t.FieldByName("NoYear").AsString();
        return out;
    }

    QString writeFile(const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    QTemporaryDir dir;
    QString path;
    storage::Connection connection;
    storage::Table tblBirthdays{connection};
    NoBoxes noBoxes;
    storage::TDbFunctions dbFunctions{connection, noBoxes};
    RecordingHost host;
    QStringList messages;
    int scans = 0;
    std::unique_ptr<companion::Endpoint> endpoint;
    QProcessEnvironment extraEnv;

    virtual void configure(companion::EndpointConfig&) {}
};

const QStringList kOld{"Old|01.01.1950|0"};
const QStringList kAlphaBeta{"Alpha|24.12.1980|0", "Beta|01.02.2001|1"};

TEST_F(LupSendTest, ListSentAsTextArrives) {
    const SendResult run = lupSend(hostArgs(), "Alpha;24.12.1980;0;Beta;01.02.2001;1;\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("applied")) << run.err.toStdString();
    EXPECT_EQ(names(), kAlphaBeta);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(host.balloons, 1);
}

TEST_F(LupSendTest, ListSentAsStreamFromAFileArrives) {
    // Without the final ";": only the one line break removed keeps Beta's NoYear a number.
    const QString file = writeFile("list.txt", "Alpha;24.12.1980;0;Beta;01.02.2001;1\n");
    const SendResult run = lupSend(hostArgs() << "--stream" << file);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(names(), kAlphaBeta);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LupSendTest, CodeFromTheEnvironment) {
    const SendResult run =
        lupSend({"--host", QStringLiteral("127.0.0.1:%1").arg(endpoint->tcpPort())}, "Alpha;24.12.1980;0;", kCode);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(names(), QStringList{"Alpha|24.12.1980|0"});
}

TEST_F(LupSendTest, WrongCodeExits3AndWritesNothing) {
    const SendResult run = lupSend(
        {"--host", QStringLiteral("127.0.0.1:%1").arg(endpoint->tcpPort()), "--code", "111111"}, "Alpha;24.12.1980;0;");
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("111111"));
    EXPECT_EQ(names(), kOld);
    EXPECT_EQ(host.balloons, 0);
    EXPECT_EQ(scans, 0);
}

TEST_F(LupSendTest, StreamThatIsNotUtf8Exits4AndKeepsThePreviousList) {
    const SendResult run = lupSend(hostArgs() << "--stream", "Alpha;24.12.1980;0;B\xFF;01.01.2000;0;");
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("not valid UTF-8")) << run.err.toStdString();
    EXPECT_EQ(names(), kOld);
    EXPECT_EQ(scans, 0);
    EXPECT_EQ(host.balloons, 1);

    // As text, lup-send refuses such input itself, before connecting.
    const SendResult text = lupSend(hostArgs(), "B\xFF;01.01.2000;0;");
    EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
    EXPECT_EQ(host.balloons, 1);
}

TEST_F(LupSendTest, NothingListeningExits2) {
    quint16 closedPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const SendResult direct =
        lupSend({"--host", QStringLiteral("127.0.0.1:%1").arg(closedPort), "--code", kCode}, "A;1;0;");
    EXPECT_EQ(direct.exitCode, 2) << direct.err.toStdString();
    EXPECT_EQ(direct.err.count('\n'), 1) << direct.err.toStdString();

    // Discovery asked at an address where no desktop answers.
    const SendResult discovered =
        lupSend({"--host", "127.0.0.1", "--discovery-port", QString::number(closedPort), "--code", kCode}, "A;1;0;");
    EXPECT_EQ(discovered.exitCode, 2) << discovered.err.toStdString();
    EXPECT_EQ(names(), kOld);
}

TEST_F(LupSendTest, VCardThroughDiscoveryUsesTheDesktopsDateFormat) {
    ASSERT_NE(endpoint->discoveryPort(), 0);
    const SendResult run =
        lupSend({"--host", "127.0.0.1", "--discovery-port", QString::number(endpoint->discoveryPort()), "--code", kCode,
                 "--vcard", QStringLiteral(LUP_TEST_DATA_DIR "/companion_birthdays.vcf")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("using the desktop at 127.0.0.1:%1").arg(endpoint->tcpPort())))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("warning: Smith, John, Jr.")) << run.err.toStdString();
    EXPECT_EQ(
        names(),
        QStringList({"Alpha Example|24.12.1980|0", "Beta Long-Name|01.03.1975|0", "Gamma Leap|29.02.2000|1",
                     "Delta Dash|24.12.2000|1", "Epsilon Sixteen|06.05.2000|1", "Zeta Apple|08.07.2000|1",
                     "Dr. Jane Q. Doe|03.02.2001|0", "Smith, John, Jr.|12.11.1990|0", "Jürgen Ößwald|05.06.1970|0"}));
}

// Anyone on the network can answer a probe: an announcement claiming m/d/y for this desktop does not
// change how --vcard writes birthdays, which follows what the desktop states inside the channel.
TEST_F(LupSendTest, VCardIgnoresTheDateFormatOfAForgedAnnouncement) {
    QUdpSocket forger;
    ASSERT_TRUE(forger.bind(QHostAddress::AnyIPv4, 0));
    QObject::connect(&forger, &QUdpSocket::readyRead, [&] {
        while (forger.hasPendingDatagrams()) {
            const QNetworkDatagram probe = forger.receiveDatagram();
            forger.writeDatagram(companion::announcementDatagram(QString(32, 'f'), endpoint->tcpPort(), "m/d/y"),
                                 probe.senderAddress(), quint16(probe.senderPort()));
        }
    });
    const SendResult run =
        lupSend({"--host", "127.0.0.1", "--discovery-port", QString::number(forger.localPort()), "--code", kCode,
                 "--vcard", QStringLiteral(LUP_TEST_DATA_DIR "/companion_birthdays.vcf")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(names().contains("Alpha Example|24.12.1980|0")) << names().join(", ").toStdString();
}

TEST_F(LupSendTest, VCardFolderWithEqualNamesToldApart) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("cards")));
    writeFile("cards/a.vcf",
              "BEGIN:VCARD\nFN:Anna\nBDAY:19800101\nEND:VCARD\nBEGIN:VCARD\nFN:Bo\nBDAY:--0202\nEND:VCARD\n");
    writeFile("cards/b.vcf", "BEGIN:VCARD\nFN:Anna\nBDAY:19900303\nEND:VCARD\n");
    const SendResult run = lupSend(hostArgs() << "--vcard"
                                              << "--date-format"
                                              << "d.m.y"
                                              << "--distinct-names" << dir.filePath("cards"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("warning: 2 contacts are named \"Anna\"; sent as")) << run.err.toStdString();
    EXPECT_EQ(names(), QStringList({"Anna (1980)|01.01.1980|0", "Bo|02.02.2000|1", "Anna (1990)|03.03.1990|0"}));
}

TEST_F(LupSendTest, BadUsageExits1BeforeConnecting) {
    EXPECT_EQ(lupSend(hostArgs() << "--frobnicate", "A;1;0;").exitCode, 1);
    EXPECT_EQ(lupSend(hostArgs() << dir.filePath("missing.txt")).exitCode, 1);
    EXPECT_EQ(host.balloons, 0);
}

// lup-send sync against a real CardDAV server (radicale) and the real endpoint: what --dry-run shows,
// that only a changed list is sent, and the exit status of each failure.
class LupSendSyncTest : public LupSendTest {
protected:
    void SetUp() override {
        LupSendTest::SetUp();
        server.addBook("family", "Family", LUP_TEST_DATA_DIR "/carddav/family");
        server.addBook("work", "Work", LUP_TEST_DATA_DIR "/carddav/work");
        server.start();
        ASSERT_TRUE(QDir().mkpath(dir.filePath("config/lup-send")));
        writeFile("anna.pass", QByteArray(test::RadicaleServer::kPassword) + "\n");
        QFile::setPermissions(dir.filePath("anna.pass"), QFile::ReadOwner | QFile::WriteOwner);
        extraEnv.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        extraEnv.insert("XDG_STATE_HOME", dir.filePath("state"));
        writeProfile(server.url("/"), "file:" + dir.filePath("anna.pass"));
    }

    void writeProfile(const QString& source, const QString& password, const QString& desktop = {}) {
        writeFile("config/lup-send/sync.conf",
                  QStringLiteral("# the address book of the family\n[home]\nsource = %1\nuser = anna\npassword = %2\n"
                                 "desktop = %3\ndate-format = d.m.y\ncode = env:LUP_PAIRING_CODE\n")
                      .arg(source, password,
                           desktop.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(endpoint->tcpPort()) : desktop)
                      .toUtf8());
    }

    SendResult sync(const QStringList& args = {}, const QString& code = kCode) {
        return lupSend(QStringList{"sync"} + args, {}, code);
    }

    // The desktop keeps bonds, so that a sync runs unattended after the first.
    void configure(companion::EndpointConfig& config) override {
        config.bonds = std::make_shared<companion::DesktopBondStore>(dir.filePath("companions.json"));
        config.desktopId = config.bonds->desktopId();
        config.desktopName = QStringLiteral("test@desk");
    }

    test::RadicaleServer server;
};

TEST_F(LupSendSyncTest, DryRunShowsTheChangesAndOnlyAChangedListIsSent) {
    const SendResult dry = sync({"--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(dry.out.split('\n', Qt::SkipEmptyParts),
              QStringList({"added: Alpha Example (1980-12-24)", "added: Beta J\u00fcrgens (--02-29)",
                           "added: Olga Old (--12-24)", "added: Wolf Worker (1975-03-01)",
                           "[home] 4 persons: 4 added, 0 removed, 0 changed; nothing sent (--dry-run)"}));
    EXPECT_TRUE(dry.err.contains("warning: Olga Old: the birth year 900")) << dry.err.toStdString();
    EXPECT_EQ(names(), kOld);
    EXPECT_EQ(host.balloons, 0);

    const SendResult first = sync();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("[home] paired with test@desk; later runs use the bond and need no code"))
        << first.err.toStdString();
    EXPECT_EQ(names(), QStringList({"Alpha Example|24.12.1980|0", "Beta J\u00fcrgens|29.02.2000|1",
                                    "Olga Old|24.12.2000|1", "Wolf Worker|01.03.1975|0"}));
    EXPECT_EQ(host.balloons, 1);

    const SendResult unchanged = sync();
    EXPECT_EQ(unchanged.exitCode, 0) << unchanged.err.toStdString();
    EXPECT_TRUE(unchanged.err.contains("[home] no change since the list last sent; nothing sent"))
        << unchanged.err.toStdString();
    EXPECT_EQ(host.balloons, 1) << "nothing was sent";

    // Added, edited and deleted on the server.
    EXPECT_EQ(server.put("family", "delta.vcf",
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:delta\r\nFN:Delta New\r\nBDAY:2001-02-03\r\nEND:VCARD\r\n"),
              201);
    const int edited = server.put("family", "alpha.vcf",
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:alpha\r\n"
                                  "FN:Alpha Example\r\nBDAY:1980-12-25\r\nEND:VCARD\r\n");
    EXPECT_TRUE(edited == 201 || edited == 204) << edited;
    EXPECT_EQ(server.remove("work", "wolf.vcf"), 200);
    const SendResult changes = sync({"--dry-run"});
    EXPECT_EQ(changes.out.split('\n', Qt::SkipEmptyParts),
              QStringList({"changed: Alpha Example (1980-12-24 -> 1980-12-25)", "added: Delta New (2001-02-03)",
                           "removed: Wolf Worker (1975-03-01)",
                           "[home] 4 persons: 1 added, 1 removed, 1 changed; nothing sent (--dry-run)"}));
    EXPECT_EQ(host.balloons, 1);
    // Unattended: no code any more, the bond made by the first run admits it.
    const SendResult bonded = sync({}, {});
    EXPECT_EQ(bonded.exitCode, 0) << bonded.err.toStdString();
    EXPECT_EQ(names(), QStringList({"Alpha Example|25.12.1980|0", "Beta J\u00fcrgens|29.02.2000|1",
                                    "Delta New|03.02.2001|0", "Olga Old|24.12.2000|1"}));
    EXPECT_EQ(host.balloons, 2);
}

// lup-send and lup-send sync find the desktop alike: a desktop that answers twice counts once, two
// desktops are both named and nothing is sent, and the one desktop that answers is used.
TEST_F(LupSendSyncTest, DiscoveryUsesTheOneDesktopAndNamesSeveral) {
    QUdpSocket twins;
    ASSERT_TRUE(twins.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&twins, &QUdpSocket::readyRead, [&] {
        while (twins.hasPendingDatagrams()) {
            const QNetworkDatagram probe = twins.receiveDatagram();
            for (const auto& [id, port] : {std::pair{'a', 47001}, {'a', 47001}, {'b', 47002}})
                twins.writeDatagram(companion::announcementDatagram(QString(32, QLatin1Char(id)), port, "d.m.y"),
                                    probe.senderAddress(), quint16(probe.senderPort()));
        }
    });
    const auto profile = [&](quint16 discoveryPort) {
        writeFile("config/lup-send/sync.conf",
                  QStringLiteral("[home]\nsource = %1\ndesktop = 127.0.0.1\ndiscovery-port = %2\n"
                                 "code = env:LUP_PAIRING_CODE\n")
                      .arg(LUP_TEST_DATA_DIR "/companion_birthdays.vcf")
                      .arg(discoveryPort)
                      .toUtf8());
    };
    const QString several = "several desktops answered 127.0.0.1: 127.0.0.1:47001 (id " + QString(32, 'a') +
                            "), 127.0.0.1:47002 (id " + QString(32, 'b') + "); choose one with ";
    const SendResult send = lupSend({"--host", "127.0.0.1", "--discovery-port", QString::number(twins.localPort()),
                                     "--code", kCode},
                                    "Alpha;24.12.1980;0;");
    EXPECT_EQ(send.exitCode, 2) << send.err.toStdString();
    EXPECT_EQ(send.err, "lup-send: " + several + "--host HOST:PORT\n");
    profile(twins.localPort());
    const SendResult twoForSync = sync();
    EXPECT_EQ(twoForSync.exitCode, 2) << twoForSync.err.toStdString();
    EXPECT_EQ(twoForSync.err.split('\n').filter("several"),
              QStringList{"lup-send: [home] " + several + "desktop = HOST:PORT in the profile"});
    EXPECT_EQ(names(), kOld);

    profile(endpoint->discoveryPort());
    const SendResult one = sync();
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_TRUE(names().contains("Alpha Example|24.12.1980|0")) << names().join(", ").toStdString();
}

TEST_F(LupSendSyncTest, EachFailureHasOneLineAndItsExitStatus) {
    quint16 closedPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    writeFile("wrong.pass", "wrong-password\n");
    QFile::setPermissions(dir.filePath("wrong.pass"), QFile::ReadOwner | QFile::WriteOwner);
    writeFile("open.pass", QByteArray(test::RadicaleServer::kPassword) + "\n");
    QFile::setPermissions(dir.filePath("open.pass"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const QString good = "file:" + dir.filePath("anna.pass");
    struct Case {
        const char* what;
        QString source, password, desktop, code;
        int exit;
        const char* says;
    };
    const Case cases[] = {
        {"wrong password",
         server.url("/"),
         "file:" + dir.filePath("wrong.pass"),
         {},
         kCode,
         11,
         "refused the user name or password"},
        {"password file others may read",
         server.url("/"),
         "file:" + dir.filePath("open.pass"),
         {},
         kCode,
         1,
         "may be read by other users; refused"},
        {"no server", QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), good, {}, kCode, 10, "cannot reach"},
        {"no desktop", server.url("/"), good, QStringLiteral("127.0.0.1:%1").arg(closedPort), kCode, 2, ""},
        {"wrong pairing code", server.url("/"), good, {}, "111111", 3, ""},
        {"no bond yet and no code", server.url("/"), good, {}, {}, 1, "needs its pairing code once"},
    };
    for (const Case& c : cases) {
        writeProfile(c.source, c.password, c.desktop);
        const SendResult run = sync({}, c.code);
        EXPECT_EQ(run.exitCode, c.exit) << c.what << ": " << run.err.toStdString();
        const QStringList lines =
            run.err.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^(?!.*warning: )"));
        EXPECT_EQ(lines.size(), 1) << c.what << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << c.what << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(test::RadicaleServer::kPassword)) << c.what;
    }
    EXPECT_EQ(names(), kOld);
}

} // namespace
