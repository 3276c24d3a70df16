// lup-send as a subprocess against the real endpoint over loopback, the endpoint wired to the list
// import over a database file: what arrives, and the exit status for each kind of failure.
#include "LupSendFixture.h"

#include <QTcpServer>
#include <QUdpSocket>
#include <QNetworkDatagram>
#include <QRegularExpression>

using namespace lup;
using namespace lup::test;

namespace {

// A list is a flat run of name, date and flag, each closed by ";", and names() gives a stored
// entry back with "|" between the three. One accepted list makes exactly one scan and one balloon,
// so a list applied twice would fail here too.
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
    // The file name goes last, after the options, and no input is passed to lupSend, so the list
    // can only have come from the file.
    const SendResult run = lupSend(hostArgs() << "--stream" << file);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(names(), kAlphaBeta);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LupSendTest, CodeFromTheEnvironment) {
    // The code is the third argument of lupSend and appears nowhere on the command line. The list
    // also lacks a closing line break, which must not cost the last entry: it arrives as
    // "Alpha|24.12.1980|0".
    const SendResult run =
        lupSend({"--host", QStringLiteral("127.0.0.1:%1").arg(endpoint->tcpPort())}, "Alpha;24.12.1980;0;", kCode);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(names(), QStringList{"Alpha|24.12.1980|0"});
}

TEST_F(LupSendTest, WrongCodeExits3AndWritesNothing) {
    const SendResult run = lupSend(
        {"--host", QStringLiteral("127.0.0.1:%1").arg(endpoint->tcpPort()), "--code", "111111"}, "Alpha;24.12.1980;0;");
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    // One line break means one line of error text, so a script or a log gets a single message. The
    // rejected code must not be repeated in it, since that text may end up in a log.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("111111"));
    // With the code refused, nothing reaches the import: the old list stays, and neither a balloon
    // nor a scan follows.
    EXPECT_EQ(names(), kOld);
    EXPECT_EQ(host.balloons, 0);
    EXPECT_EQ(scans, 0);
}

TEST_F(LupSendTest, StreamThatIsNotUtf8Exits4AndKeepsThePreviousList) {
    // The first entry is valid and the bad byte sits in the second, so finding the old list
    // afterwards proves that a list is taken whole or not at all. The ";" right after \xFF also
    // ends the hex escape; a hex digit there would be read as part of it.
    const SendResult run = lupSend(hostArgs() << "--stream", "Alpha;24.12.1980;0;B\xFF;01.01.2000;0;");
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("not valid UTF-8")) << run.err.toStdString();
    EXPECT_EQ(names(), kOld);
    EXPECT_EQ(scans, 0);
    // A balloon without a scan: the desktop received this list and reported on it, but did not
    // apply it. The check after the text run relies on this count, because a second delivery would
    // raise it to 2.
    EXPECT_EQ(host.balloons, 1);

    // As text, lup-send refuses such input itself, before connecting.
    const SendResult text = lupSend(hostArgs(), "B\xFF;01.01.2000;0;");
    EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
    EXPECT_EQ(host.balloons, 1);
}

TEST_F(LupSendTest, NothingListeningExits2) {
    quint16 closedPort;
    {
        // Port 0 lets the system pick a free port. The inner block has to end before the number is
        // used, because the listener closes with probe; while it lived, a connection to the port
        // would be accepted.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const SendResult direct =
        lupSend({"--host", QStringLiteral("127.0.0.1:%1").arg(closedPort), "--code", kCode}, "A;1;0;");
    // Status 2 stands for a desktop that cannot be reached, as opposed to 3 for one that refuses
    // the code.
    EXPECT_EQ(direct.exitCode, 2) << direct.err.toStdString();
    EXPECT_EQ(direct.err.count('\n'), 1) << direct.err.toStdString();
    // Without a bond and without a code, that nothing answers is told first, before any talk of codes.
    const SendResult noCode = lupSend({"--host", QStringLiteral("127.0.0.1:%1").arg(closedPort)}, "A;1;0;");
    EXPECT_EQ(noCode.exitCode, 2) << noCode.err.toStdString();
    // The whole error output is compared, so a further line asking for a pairing code would fail
    // the test.
    EXPECT_EQ(noCode.err, QStringLiteral("lup-send: cannot connect to 127.0.0.1 port %1: Connection refused\n")
                              .arg(closedPort));

    // Discovery asked at an address where no desktop answers.
    const SendResult discovered =
        lupSend({"--host", "127.0.0.1", "--discovery-port", QString::number(closedPort), "--code", kCode}, "A;1;0;");
    // With no port in --host, the desktop is first looked for through the discovery port. Silence
    // there ends in the same status 2 as a refused connection.
    EXPECT_EQ(discovered.exitCode, 2) << discovered.err.toStdString();
    EXPECT_EQ(names(), kOld);
}

TEST_F(LupSendTest, VCardThroughDiscoveryUsesTheDesktopsDateFormat) {
    // The run below gets no TCP port and has to learn it from the answer to its probe, so
    // discovery must be up before it starts.
    ASSERT_NE(endpoint->discoveryPort(), 0);
    const SendResult run =
        lupSend({"--host", "127.0.0.1", "--discovery-port", QString::number(endpoint->discoveryPort()), "--code", kCode,
                 "--vcard", QStringLiteral(LUP_TEST_DATA_DIR "/companion_birthdays.vcf")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("using the desktop at 127.0.0.1:%1").arg(endpoint->tcpPort())))
        << run.err.toStdString();
    // The warning does not drop the contact: the same name, commas included, is in the list
    // expected below.
    EXPECT_TRUE(run.err.contains("warning: Smith, John, Jr.")) << run.err.toStdString();
    // A birthday without a year is stored with the year 2000 and the flag 1, a full one with its
    // own year and 0. As 2000 is a leap year, 29.02.2000 is a valid date for Gamma Leap.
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
    // The answers come from this process, so they depend on events being handled while the
    // subprocess runs. The loop empties the socket because readyRead is not emitted again for
    // datagrams left unread.
    QObject::connect(&forger, &QUdpSocket::readyRead, [&] {
        while (forger.hasPendingDatagrams()) {
            const QNetworkDatagram probe = forger.receiveDatagram();
            // The port is the real endpoint's, so lup-send still reaches the real desktop and the
            // date format is the one misleading part. The answer goes back to the address and port
            // the probe came from.
            forger.writeDatagram(companion::announcementDatagram(QString(32, 'f'), endpoint->tcpPort(), "m/d/y"),
                                 probe.senderAddress(), quint16(probe.senderPort()));
        }
    });
    const SendResult run =
        lupSend({"--host", "127.0.0.1", "--discovery-port", QString::number(forger.localPort()), "--code", kCode,
                 "--vcard", QStringLiteral(LUP_TEST_DATA_DIR "/companion_birthdays.vcf")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Had the announced m/d/y been believed, Alpha's birthday would have been written month first,
    // as 12/24/1980, and this entry would be missing.
    EXPECT_TRUE(names().contains("Alpha Example|24.12.1980|0")) << names().join(", ").toStdString();
}

TEST_F(LupSendTest, VCardFolderWithEqualNamesToldApart) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("cards")));
    // The two Annas are in different files, so equal names have to be found across the whole
    // folder and not just within one file.
    writeFile("cards/a.vcf",
              "BEGIN:VCARD\nFN:Anna\nBDAY:19800101\nEND:VCARD\nBEGIN:VCARD\nFN:Bo\nBDAY:--0202\nEND:VCARD\n");
    writeFile("cards/b.vcf", "BEGIN:VCARD\nFN:Anna\nBDAY:19900303\nEND:VCARD\n");
    const SendResult run = lupSend(hostArgs() << "--vcard"
                                              << "--date-format"
                                              << "d.m.y"
                                              << "--distinct-names" << dir.filePath("cards"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("warning: 2 contacts are named \"Anna\"; sent as")) << run.err.toStdString();
    // The birth year is added to the names that clash, here 1980 and 1990, while Bo keeps his
    // name. The entries follow the files, a.vcf before b.vcf.
    EXPECT_EQ(names(), QStringList({"Anna (1980)|01.01.1980|0", "Bo|02.02.2000|1", "Anna (1990)|03.03.1990|0"}));
}

TEST_F(LupSendTest, BadUsageExits1BeforeConnecting) {
    EXPECT_EQ(lupSend(hostArgs() << "--frobnicate", "A;1;0;").exitCode, 1);
    EXPECT_EQ(lupSend(hostArgs() << dir.filePath("missing.txt")).exitCode, 1);
    // hostArgs() leads to a working endpoint, so a run that went on to send despite its bad
    // arguments would show up in this count.
    EXPECT_EQ(host.balloons, 0);
}

TEST_F(LupSendSyncTest, DryRunShowsTheChangesAndOnlyAChangedListIsSent) {
    // The steps build on each other: each run compares the server with the list last sent, so
    // leaving out or moving one changes what the later ones report.
    const SendResult dry = sync({"--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    // All four count as added and none as removed although the desktop holds an old list, because
    // the comparison is with what sync last sent, and that is nothing yet.
    EXPECT_EQ(dry.out.split('\n', Qt::SkipEmptyParts),
              QStringList({"added: Alpha Example (1980-12-24)", "added: Beta J\u00fcrgens (--02-29)",
                           "added: Olga Old (--12-24)", "added: Wolf Worker (1975-03-01)",
                           "[home] 4 persons: 4 added, 0 removed, 0 changed; nothing sent (--dry-run)"}));
    // Olga's year is dropped and not her entry: she is shown as --12-24 and later stored as
    // 24.12.2000 with the flag 1.
    EXPECT_TRUE(dry.err.contains("warning: Olga Old: the birth year 900")) << dry.err.toStdString();
    EXPECT_EQ(names(), kOld);
    EXPECT_EQ(host.balloons, 0);

    // This run has to send, which also shows that the dry run did not record its list as sent;
    // otherwise there would be no change left to send.
    const SendResult first = sync();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("[home] paired with test@desk; later runs use the bond and need no code"))
        << first.err.toStdString();
    EXPECT_EQ(names(), QStringList({"Alpha Example|24.12.1980|0", "Beta J\u00fcrgens|29.02.2000|1",
                                    "Olga Old|24.12.2000|1", "Wolf Worker|01.03.1975|0"}));
    EXPECT_EQ(host.balloons, 1);

    const SendResult unchanged = sync();
    EXPECT_EQ(unchanged.exitCode, 0) << unchanged.err.toStdString();
    EXPECT_TRUE(unchanged.err.contains("[home] no change since the list last sent, which the desktop holds; nothing sent"))
        << unchanged.err.toStdString();
    EXPECT_EQ(host.balloons, 1) << "nothing was sent";

    // Added, edited and deleted on the server.
    EXPECT_EQ(server.put("family", "delta.vcf",
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:delta\r\nFN:Delta New\r\nBDAY:2001-02-03\r\nEND:VCARD\r\n"),
              201);
    const int edited = server.put("family", "alpha.vcf",
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:alpha\r\n"
                                  "FN:Alpha Example\r\nBDAY:1980-12-25\r\nEND:VCARD\r\n");
    // Replacing an existing card may be answered with 201 or 204, so both pass. Creating delta.vcf
    // above must give 201.
    EXPECT_TRUE(edited == 201 || edited == 204) << edited;
    EXPECT_EQ(server.remove("work", "wolf.vcf"), 200);
    const SendResult changes = sync({"--dry-run"});
    // Four persons were sent, one is new and one is gone: 4 + 1 - 1 = 4. A changed birthday does
    // not alter the total.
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
    // Of the five runs, two sent a list: the first and this one. Both dry runs and the unchanged
    // one left the count alone.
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
            // Each probe gets three answers, the first two identical. Naming std::pair once is
            // enough, as the first element sets the type for the others.
            for (const auto& [id, port] : {std::pair{'a', 47001}, {'a', 47001}, {'b', 47002}})
                twins.writeDatagram(companion::announcementDatagram(QString(32, QLatin1Char(id)), port, "d.m.y"),
                                    probe.senderAddress(), quint16(probe.senderPort()));
        }
    });
    // Each call replaces the whole profile file. The desktop is given without a port, which makes
    // sync use discovery, and the code is read from the environment.
    const auto profile = [&](quint16 discoveryPort) {
        writeFile("config/lup-send/sync.conf",
                  QStringLiteral("[home]\nsource = %1\ndesktop = 127.0.0.1\ndiscovery-port = %2\n"
                                 "code = env:LUP_PAIRING_CODE\n")
                      .arg(LUP_TEST_DATA_DIR "/companion_birthdays.vcf")
                      .arg(discoveryPort)
                      .toUtf8());
    };
    // Desktop a appears once here although it answered twice. The sentence stops before the
    // advice, because lup-send points to its option and sync to the profile's entry.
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
    // Reading the cards can add warnings to the error output, so just the line about several
    // desktops is compared.
    EXPECT_EQ(twoForSync.err.split('\n').filter("several"),
              QStringList{"lup-send: [home] " + several + "desktop = HOST:PORT in the profile"});
    EXPECT_EQ(names(), kOld);

    // From here on the probe goes to the real endpoint alone, so a single desktop answers and the
    // list is sent.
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
    // Readable by the owner alone, so that this file passes the permission check and the server's
    // refusal is what ends the run.
    QFile::setPermissions(dir.filePath("wrong.pass"), QFile::ReadOwner | QFile::WriteOwner);
    // This file holds the right password, which leaves its permissions as the sole reason to
    // refuse it.
    writeFile("open.pass", QByteArray(test::RadicaleServer::kPassword) + "\n");
    QFile::setPermissions(dir.filePath("open.pass"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const QString good = "file:" + dir.filePath("anna.pass");
    struct Case {
        const char* what;
        QString source, password, desktop, code;
        int exit;
        const char* says;
    };
    // No case may succeed in pairing, since a bond would spoil the last one. The right code is
    // therefore given just where the run fails for another reason. The two cases without a code
    // differ in the desktop: unreachable gives 2, reachable gives 1 and the request for a code.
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
        {"no desktop, no bond and no code",
         server.url("/"),
         good,
         QStringLiteral("127.0.0.1:%1").arg(closedPort),
         {},
         2,
         "cannot connect to 127.0.0.1 port"},
        {"wrong pairing code", server.url("/"), good, {}, "111111", 3, ""},
        {"no bond yet and no code", server.url("/"), good, {}, {}, 1, "needs its pairing code once"},
    };
    for (const Case& c : cases) {
        writeProfile(c.source, c.password, c.desktop);
        const SendResult run = sync({}, c.code);
        EXPECT_EQ(run.exitCode, c.exit) << c.what << ": " << run.err.toStdString();
        // The pattern keeps the lines that do not contain "warning: ", because warnings about odd
        // cards may come along with a failure. Skipping empty parts drops the piece after the last
        // line break, which would otherwise count as a line.
        const QStringList lines =
            run.err.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^(?!.*warning: )"));
        EXPECT_EQ(lines.size(), 1) << c.what << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << c.what << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(test::RadicaleServer::kPassword)) << c.what;
    }
    // Checked once after the loop, which is enough: a list taken in by any of the cases would have
    // replaced the old one.
    EXPECT_EQ(names(), kOld);
}

} // namespace
