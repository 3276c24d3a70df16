// lup-send sync through the real programs: the seams of a run (what it advises, counts and warns
// of, run after run) and a CardDAV server without login.
#include "LupSendFixture.h"
#include "support/XandikosServer.h"

#include <QRegularExpression>

using namespace lup;
using namespace lup::test;

namespace {

// A card with a UID made of its name (a CardDAV server wants one).
QString card(const QString& name, const QString& birthday) {
    return QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nUID:%1\nFN:%2\nBDAY:%3\nEND:VCARD\n")
        .arg(QString(name).remove(QLatin1Char(' ')).toLower(), name, birthday);
}

class SyncFolderTest : public LupSendSyncTest {
protected:
    void SetUp() override {
        LupSendSyncTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(dir.filePath("cards")));
        writeFile("config/lup-send/sync.conf",
                  QStringLiteral("[home]\nsource = %1\ndesktop = 127.0.0.1:%2\ndate-format = d.m.y\n")
                      .arg(dir.filePath("cards"))
                      .arg(endpoint->tcpPort())
                      .toUtf8());
    }
    void addCard(const QString& file, const QString& name, const QString& birthday) {
        writeFile("cards/" + file, card(name, birthday).toUtf8());
    }
    static QStringList warnings(const SendResult& run) {
        return run.err.split('\n', Qt::SkipEmptyParts).filter(QStringLiteral("warning: "));
    }
};

TEST_F(SyncFolderTest, AdviceCountsAndWarningsSayWhatIsSo) {
    addCard("a.vcf", "Anna", "1980-01-01");
    addCard("b.vcf", "Anna", "1990-03-03");
    addCard("c.vcf", "Olga Old", "09001224");
    const QString sameName = "lup-send: [home] warning: 2 contacts are named \"Anna\"; the desktop keeps only the "
                             "last one (distinct-names = true in the profile tells them apart)";
    const QString oldYear = "lup-send: [home] warning: Olga Old: the birth year 900";

    const SendResult dry = sync({"--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(dry.out.split('\n', Qt::SkipEmptyParts).last(),
              "[home] 3 persons, of whom the desktop keeps 2 (one per name): 2 added, 0 removed, 0 changed; "
              "nothing sent (--dry-run)");
    ASSERT_EQ(warnings(dry).size(), 2) << dry.err.toStdString();
    EXPECT_TRUE(warnings(dry)[0].startsWith(oldYear)) << dry.err.toStdString();
    EXPECT_EQ(warnings(dry)[1], sameName);

    // The first run tells the warnings; what it says was sent is what the desktop keeps.
    const SendResult first = sync();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(warnings(first).size(), 2) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("[home] sent 3 persons, of whom the desktop keeps 2 (one per name): 2 added, 0 "
                                   "removed, 0 changed; the desktop applied the list"))
        << first.err.toStdString();
    EXPECT_EQ(names(), QStringList({"Anna|03.03.1990|0", "Olga Old|24.12.2000|1"}));

    // The timer's next run: nothing new, nothing repeated. A dry run shows them all again.
    const SendResult unchanged = sync();
    EXPECT_EQ(unchanged.exitCode, 0) << unchanged.err.toStdString();
    EXPECT_TRUE(warnings(unchanged).isEmpty()) << unchanged.err.toStdString();
    EXPECT_EQ(warnings(sync({"--dry-run"})).size(), 2);

    // A new card with a warning of its own: only that one is told.
    addCard("d.vcf", "Fred Future", "2999-01-01");
    const SendResult added = sync();
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_EQ(warnings(added).size(), 1) << added.err.toStdString();
    EXPECT_TRUE(warnings(added)[0].startsWith("lup-send: [home] warning: Fred Future: the birthday 2999-01-01 lies in "
                                              "the future"))
        << added.err.toStdString();
    EXPECT_TRUE(added.err.contains("sent 4 persons, of whom the desktop keeps 3 (one per name): 1 added, 0 removed, "
                                   "0 changed"))
        << added.err.toStdString();

    // One person left: "1 person".
    for (const char* file : {"a.vcf", "b.vcf", "d.vcf"})
        ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("cards/") + file)));
    const SendResult one = sync();
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_TRUE(one.err.contains("[home] sent 1 person: 0 added, 2 removed, 0 changed; the desktop applied the list"))
        << one.err.toStdString();
    EXPECT_EQ(names(), QStringList{"Olga Old|24.12.2000|1"});
}

// The desktop states what it last applied: a sync whose book did not change sends again when
// another sender replaced the list in between, says who and when, and counts against what the
// desktop held.
TEST_F(LupSendSyncTest, ResendsWhenAnotherSenderReplacedTheList) {
    const QStringList family{"Alpha Example|24.12.1980|0", "Beta J\u00fcrgens|29.02.2000|1", "Olga Old|24.12.2000|1",
                             "Wolf Worker|01.03.1975|0"};
    const SendResult first = sync();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(names(), family);

    // Another sender: a lup-send elsewhere, paired by the code alone.
    extraEnv.insert("XDG_CONFIG_HOME", dir.filePath("elsewhere"));
    const SendResult other = lupSend(hostArgs(), "Zed Other;01.01.1990;0;");
    extraEnv.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    EXPECT_EQ(other.exitCode, 0) << other.err.toStdString();
    EXPECT_EQ(names(), QStringList{"Zed Other|01.01.1990|0"});

    const SendResult again = sync({}, {});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QRegularExpression(
        "\\[home\\] the desktop held 1 person sent by 127\\.0\\.0\\.1 \\(paired by the code\\) at "
        "20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ, not the list last sent\n")))
        << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("[home] sent 4 persons in place of them; the desktop applied the list"))
        << again.err.toStdString();
    EXPECT_EQ(names(), family);

    const int balloons = host.balloons;
    const SendResult quiet = sync({}, {});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.err.contains("[home] no change since the list last sent, which the desktop holds; nothing sent"))
        << quiet.err.toStdString();
    EXPECT_EQ(host.balloons, balloons) << "nothing was sent";
}

// Two profiles that name one desktop (a CardDAV book; a vdirsyncer folder with a subfolder per book
// and one more file, in one source) make one list, with the same-name rules across it. Another
// sender between two timer runs, a source that fails, a profile removed: after each run the desktop
// holds the union, and the run says what happened.
TEST_F(LupSendSyncTest, ProfilesOfOneDesktopMakeOneList) {
    for (const char* book : {"cards/club", "cards/personal"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(book)));
    writeFile("cards/club/max.vcf", card("Max Club", "1985-05-05").toUtf8());
    writeFile("cards/personal/lena.vcf", card("Lena Personal", "1990-06-06").toUtf8());
    writeFile("extra.vcf", card("Extra File", "--0707").toUtf8());
    EXPECT_EQ(server.put("family", "max.vcf", card("Max Club", "1970-07-07").replace("\n", "\r\n").toUtf8()), 201);
    const QString book = QStringLiteral("[book]\nsource = %1\nuser = anna\npassword = file:%2\ndesktop = 127.0.0.1:%3\n"
                                        "date-format = d.m.y\n")
                             .arg(server.bookUrl("family"), dir.filePath("anna.pass"))
                             .arg(endpoint->tcpPort());
    const QString cards = QStringLiteral("[cards]\nsource = %1, %2\ndesktop = 127.0.0.1:%3\n")
                              .arg(dir.filePath("cards"), dir.filePath("extra.vcf"))
                              .arg(endpoint->tcpPort());
    writeFile("config/lup-send/sync.conf", (book + cards).toUtf8());
    const auto sorted = [this] {
        QStringList all = names();
        all.sort();
        return all;
    };
    const QStringList both{"Alpha Example|24.12.1980|0", "Beta J\u00fcrgens|29.02.2000|1", "Extra File|07.07.2000|1",
                           "Lena Personal|06.06.1990|0", "Max Club|05.05.1985|0"};

    const SendResult first = sync();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("lup-send: [book+cards] warning: 2 contacts are named \"Max Club\"; the desktop "
                                   "keeps only the last one (distinct-names = true in the profile tells them apart)\n"))
        << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("[book+cards] sent 6 persons, of whom the desktop keeps 5 (one per name): 5 added, 0 "
                                   "removed, 0 changed; the desktop applied the list"))
        << first.err.toStdString();
    EXPECT_EQ(sorted(), both);

    extraEnv.insert("XDG_CONFIG_HOME", dir.filePath("elsewhere"));
    EXPECT_EQ(lupSend(hostArgs(), "Zed Other;01.01.1990;0;").exitCode, 0);
    extraEnv.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    const SendResult again = sync({}, {});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("[book+cards] the desktop held 1 person sent by 127.0.0.1 (paired by the code)"))
        << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("[book+cards] sent 6 persons in place of them; the desktop applied the list"))
        << again.err.toStdString();
    EXPECT_EQ(sorted(), both);

    // The folder is gone for a run while the book gains a card: its persons stay, the new one comes.
    ASSERT_TRUE(QDir().rename(dir.filePath("cards"), dir.filePath("cards.away")));
    EXPECT_EQ(server.put("family", "delta.vcf", card("Delta New", "2001-02-03").replace("\n", "\r\n").toUtf8()), 201);
    const SendResult failing = sync({}, {});
    EXPECT_EQ(failing.exitCode, 1) << failing.err.toStdString();
    EXPECT_TRUE(failing.err.contains(QRegularExpression(
        "lup-send: \\[cards\\] cannot read " + QRegularExpression::escape(dir.filePath("cards")) +
        ": [^\n]*; its 3 persons of the last good run stay in the list\n")))
        << failing.err.toStdString();
    EXPECT_TRUE(failing.err.contains("[book+cards] sent 7 persons, of whom the desktop keeps 6 (one per name): 1 added, "
                                     "0 removed, 0 changed; the desktop applied the list"))
        << failing.err.toStdString();
    QStringList withDelta = both;
    withDelta << "Delta New|03.02.2001|0";
    withDelta.sort();
    EXPECT_EQ(sorted(), withDelta);

    // A profile taken out of the file takes its persons along.
    writeFile("config/lup-send/sync.conf", book.toUtf8());
    const SendResult alone = sync({}, {});
    EXPECT_EQ(alone.exitCode, 0) << alone.err.toStdString();
    EXPECT_TRUE(alone.err.contains("[book] sent 4 persons: 0 added, 2 removed, 1 changed; the desktop applied the list"))
        << alone.err.toStdString();
    EXPECT_EQ(sorted(), QStringList({"Alpha Example|24.12.1980|0", "Beta J\u00fcrgens|29.02.2000|1",
                                     "Delta New|03.02.2001|0", "Max Club|07.07.1970|0"}));
}

// A server without login (xandikos as it runs by default): the profile names no user and no password,
// and none is read or sent, whether the source is the server or its book. A server that asks for a
// login says so.
TEST_F(LupSendSyncTest, ServerWithoutLoginNeedsNoUser) {
    test::XandikosServer open;
    open.start();
    ASSERT_EQ(open.put("alpha.vcf", card("Alpha Example", "1980-12-24").replace("\n", "\r\n").toUtf8()), 201);
    const auto profile = [&](const QString& source) {
        writeFile("config/lup-send/sync.conf",
                  QStringLiteral("[home]\nsource = %1\ndesktop = 127.0.0.1:%2\ndate-format = d.m.y\n")
                      .arg(source)
                      .arg(endpoint->tcpPort())
                      .toUtf8());
    };
    for (const QString& source : {open.url("/"), open.bookUrl()}) {
        profile(source);
        const SendResult run = sync({"--dry-run"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("added: Alpha Example (1980-12-24)")) << run.out.toStdString();
    }
    const SendResult run = sync();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(names(), QStringList{"Alpha Example|24.12.1980|0"});

    profile(server.url("/"));
    const SendResult refused = sync();
    EXPECT_EQ(refused.exitCode, 11) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("asks for a user name and password")) << refused.err.toStdString();
}

} // namespace
