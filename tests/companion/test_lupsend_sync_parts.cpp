// The parts of lup-send sync that need no server: the profiles file and the changes between the
// list last sent and the new one.
#include "OwnerOnlyFile.h"
#include "sync/ListChanges.h"
#include "sync/SyncProfile.h"
#include "sync/SyncRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace lup::send;

namespace {

// Reads three profiles that each leave out different settings, so that given values, defaults and
// values derived from the source are checked side by side. Comments begin with "#" or ";", and one
// also follows a value on the same line.
TEST(SyncProfiles, ReadWithDefaults) {
    const std::vector<SyncProfile> profiles =
        parseSyncConfig("# comment\n[nextcloud]\nsource = https://cloud.example.org/remote.php/dav\nuser = anna\n"
                        "books = Contacts, Family\nfingerprint = sha256:" +
                            QByteArray(32, 'a').toHex(':') +
                            "\ndesktop = 192.168.1.20:47811\ndistinct-names = yes\nidle-timeout = 30\n\n"
                            "[mail]\nsource = carddav:anna@example.org\npassword = file:/p\n; "
                            "comment\n[folder]\nsource = /home/a/cards   # kept by vdirsyncer\n",
                        "sync.conf");
    // The checks below index into the vector, so a wrong count has to end the test here.
    ASSERT_EQ(profiles.size(), 3u);
    const SyncProfile& nc = profiles[0];
    EXPECT_TRUE(nc.isCardDav());
    EXPECT_EQ(nc.books, QStringList({"Contacts", "Family"}));
    EXPECT_EQ(nc.password, "keyring");
    // The key joins the user and the host of the source; scheme and path are left out.
    EXPECT_EQ(nc.keyringKey(), "anna@cloud.example.org");
    EXPECT_EQ(nc.code, "env:LUP_PAIRING_CODE");
    EXPECT_TRUE(nc.distinctNames);
    EXPECT_EQ(nc.idleTimeoutS, 30);
    EXPECT_EQ(nc.answerTimeoutS, 600) << "the default";
    EXPECT_EQ(profiles[1].user, "anna@example.org") << "an e-mail source names its user";
    EXPECT_EQ(profiles[1].location(), "anna@example.org");
    EXPECT_FALSE(profiles[2].isCardDav());
    // The blanks and the "#" comment behind the path are not part of the value.
    EXPECT_EQ(profiles[2].source, "/home/a/cards");
}

// Several sources in one profile, and a server without login: no user, no password read.
TEST(SyncProfiles, SeveralSourcesAndNoLogin) {
    // The list has a blank after one comma, a blank before the next and none after it, so the
    // entries have to be trimmed after the split.
    const std::vector<SyncProfile> profiles = parseSyncConfig(
        "[home]\nsource = /home/a/cards, http://127.0.0.1:5232/a/book/ ,/home/a/family.vcf\n", "sync.conf");
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].sources(),
              QStringList({"/home/a/cards", "http://127.0.0.1:5232/a/book/", "/home/a/family.vcf"}));
    // One server among the sources is enough to make the profile a CardDAV one, and location()
    // names that server although a folder stands first.
    EXPECT_TRUE(profiles[0].isCardDav());
    EXPECT_EQ(profiles[0].location(), "http://127.0.0.1:5232/a/book/");
    EXPECT_TRUE(profiles[0].user.isEmpty());
}

// The profiles that name one desktop make one group; naming a profile runs its group only.
TEST(SyncProfiles, GroupedByDesktop) {
    // Profiles a and c name no desktop and so belong together. Profile e names the same desktop as
    // b and d but has its own discovery port, which puts it in a group of its own.
    const std::vector<SyncProfile> profiles = parseSyncConfig(
        "[a]\nsource = /a\n[b]\nsource = /b\ndesktop = h:1\n[c]\nsource = /c\n[d]\nsource = /d\ndesktop = h:1\n"
        "[e]\nsource = /e\ndesktop = h:1\ndiscovery-port = 40000\n",
        "sync.conf");
    // Writes a group as "members:read", for example "b+d:d", so that one string shows both who
    // belongs to the group and whose sources this run reads.
    const auto names = [](const std::vector<SyncGroup>& groups) {
        QStringList out;
        for (const SyncGroup& g : groups) {
            QStringList members;
            for (const SyncProfile& p : g.profiles)
                members << p.name;
            out << members.join('+') + ":" + g.read.join('+');
        }
        return out;
    };
    EXPECT_EQ(names(groupByDesktop(profiles, {})), QStringList({"a+c:a+c", "b+d:b+d", "e:e"}));
    // Asking for d still yields the whole group b+d, because both share one list on the desktop,
    // but only d is marked to be read.
    EXPECT_EQ(names(groupByDesktop(profiles, {"d"})), QStringList({"b+d:d"}));
}

TEST(SyncProfiles, MistakesNameTheLine) {
    // A mistake in a setting is reported with its line, a repeated profile at its second header. A
    // missing source has no line of its own, so that message names the profile; a source made of
    // commas and blanks counts as missing too.
    const std::pair<const char*, const char*> cases[] = {
        {"source = x\n", "line 1: a setting before the first [profile]"},
        {"[a]\nsource = /x\n[a]\nsource = /y\n", "line 3: the profile [a] is there twice"},
        {"[a b]\n", "line 1: a profile name is made of"},
        {"[../x]\n", "line 1: a profile name is made of"},
        {"[a]\nsource = /x\nfrobnicate = 1\n", "line 3: unknown setting \"frobnicate\""},
        {"[a]\nsource = https://h/\nuser = u\npassword = hunter2\n", "line 4: password must be keyring, file:PATH"},
        {"[a]\nsource = /x\ncode = 123456\n", "line 3: code must be file:PATH"},
        {"[a]\nsource = /x\ndate-format = dd.mm\n", "line 3: date format \"dd.mm\""},
        {"[a]\nsource = /x\nfingerprint = AB:CD\n", "line 3: a certificate fingerprint must be"},
        {"[a]\nsource = /x\ndesktop = h:99999\n", "line 3: the port of --host"},
        {"[a]\nsource = /x\ndistinct-names = maybe\n", "line 3: distinct-names must be true or false"},
        {"[a]\nsource = /x\nidle-timeout = 0\n", "line 3: idle-timeout must be seconds from 1 to 86400"},
        {"[a]\nsource = /x\nanswer-timeout = 10m\n", "line 3: answer-timeout must be seconds from 1 to 86400"},
        {"[a]\nuser = u\n", "profile [a] has no source"},
        {"[a]\nsource = , \n", "profile [a] has no source"},
        {"[a]\nsource = carddav:not a domain\n", "profile [a] \"not a domain\" is neither"},
        {"# nothing\n", "holds no [profile]"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parseSyncConfig(text, "sync.conf");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            // A password written straight into the file must not show up in the error. Only one
            // row contains it, but the check costs nothing in the others.
            EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
        }
    }
}

TEST(ListChanges, AddedRemovedChangedByName) {
    // A year of 0 means that the birth year is unknown; such a date is printed as "--02-02".
    const std::vector<Person> before{{"Ann", 1980, 1, 1}, {"Bo", 0, 2, 2}, {"Cy", 1970, 3, 3}};
    EXPECT_FALSE(compareLists(before, before).any());
    EXPECT_FALSE(compareLists(before, {before[2], before[0], before[1]}).any()) << "the order alone is no change";

    // Ann moves to second place but keeps her date, so she gives no line. Bo gains a year, Dee is
    // new and Cy is gone. The lines follow the order of the new list, and the removed person comes
    // last.
    const ListChanges c = compareLists(before, {{"Bo", 1999, 2, 2}, {"Ann", 1980, 1, 1}, {"Dee", 0, 12, 24}});
    EXPECT_EQ(c.lines,
              QStringList({"changed: Bo (--02-02 -> 1999-02-02)", "added: Dee (--12-24)", "removed: Cy (1970-03-03)"}));
    EXPECT_EQ(c.added + c.removed + c.changed, 3);
}

TEST(ListChanges, SummaryCountsWhatTheDesktopKeeps) {
    const std::vector<Person> one{{"Ann", 1980, 1, 1}};
    EXPECT_EQ(changeSummary(one, compareLists({}, one)), "1 person: 1 added, 0 removed, 0 changed");
    // Of two entries with one name the later counts. Against the list with Ann of 1980, the Ann of
    // 1990 is therefore one change and not an addition, and Bo is the one added: 3 persons, 2
    // names.
    const std::vector<Person> twice{{"Ann", 1980, 1, 1}, {"Ann", 1990, 2, 2}, {"Bo", 0, 3, 3}};
    EXPECT_EQ(changeSummary(twice, compareLists(one, twice)),
              "3 persons, of whom the desktop keeps 2 (one per name): 1 added, 0 removed, 1 changed");
}

// Two processes writing one state file at once each write through a temporary file of their own:
// both succeed, and the file is always one of the two whole.
TEST(PrivateFile, WritersAtOnceEachUseTheirOwnTemporaryFile) {
    QTemporaryDir dir;
    // The test does not create the folder "state", so the first write has to.
    const QString path = dir.filePath("state/home.sent.json");
    // The two contents differ in letter and length, so a mixed or cut-off file would equal
    // neither.
    const QByteArray a(4096, 'a'), b(8192, 'b');
    // Both threads count here, hence the atomic.
    std::atomic<int> failures{0};
    const auto writer = [&](const QByteArray& data) {
        for (int i = 0; i < 300; ++i) {
            // An exception that leaves a thread's function ends the whole program, so each one is
            // caught and counted inside the thread.
            try {
                writePrivateFile(path, data);
            } catch (const std::exception& e) {
                // Only the first failure is reported in words, as up to 600 could follow; the
                // count is checked after the threads end.
                if (failures++ == 0) ADD_FAILURE() << e.what();
            }
        }
    };
    std::thread one(writer, a), two(writer, b);
    // Both threads must have ended before the file is read, and a std::thread destroyed without a
    // join would terminate the program.
    one.join();
    two.join();
    EXPECT_EQ(failures, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    // Which writer came last is left open; the file only has to be one of the two contents in
    // full.
    EXPECT_TRUE(now == a || now == b);
    EXPECT_EQ(QDir(dir.filePath("state")).entryList(QDir::Files), QStringList{"home.sent.json"})
        << "no temporary file is left behind";
}

} // namespace
