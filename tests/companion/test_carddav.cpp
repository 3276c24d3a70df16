// Birthdays from a real CardDAV server (radicale on loopback): discovery, several books, a refused
// login, TLS with a self-signed certificate, and the incremental re-sync; and from a vCard folder.
#include "sources/CardDavSource.h"
#include "SendOptions.h"
#include "sources/VCardSources.h"
#include "support/RadicaleServer.h"
#include "support/XandikosServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lup;
using namespace lup::send;
using lup::test::RadicaleServer;

namespace {

// Creates the application object only if there is none yet. QCoreApplication keeps a reference to
// argc and uses argv later, so both are static and outlive this call.
void ensureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_carddav";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives for the whole test program
    }
}

// "name|year|month|day", sorted, so that the order of the server does not matter.
QStringList shown(const Persons& persons) {
    QStringList out;
    for (const Person& p : persons.persons)
        out << QStringLiteral("%1|%2|%3|%4").arg(p.name).arg(p.year).arg(p.month).arg(p.day);
    out.sort();
    return out;
}

// What the two test books hold, each list sorted. Family followed by Work is sorted as well, so
// the two can be joined and compared with shown directly.
const QStringList kFamily{"Alpha Example|1980|12|24", "Beta J\u00fcrgens|0|2|29"};
const QStringList kWork{"Olga Old|900|12|24", "Wolf Worker|1975|3|1"};

CardDavConfig config(const QString& location, const QString& password = RadicaleServer::kPassword) {
    CardDavConfig c;
    c.location = location;
    c.account.user = RadicaleServer::kUser;
    c.account.password = password;
    return c;
}

// Reads with the given settings and returns the kind of the error, with its text if asked for. The
// short idle timeout keeps a silent server from holding up the test. When nothing is thrown the
// test is marked as failed, so the Invalid returned then cannot pass for an expected one.
SourceError::Kind errorKind(CardDavConfig c, std::string* message = nullptr) {
    try {
        c.timeouts.idleMs = 10'000;
        CardDavSource(std::move(c)).read();
    } catch (const SourceError& e) {
        if (message) *message = e.what();
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return SourceError::Kind::Invalid;
}

// Every test gets a server of its own with two books, so it may add, change or delete cards
// without disturbing the others.
class CardDavTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        server.addBook("family", "Family", LUP_TEST_DATA_DIR "/carddav/family");
        server.addBook("work", "Work", LUP_TEST_DATA_DIR "/carddav/work");
        server.start();
    }
    RadicaleServer server;
};

TEST_F(CardDavTest, DiscoveryFromTheServerFindsEveryBook) {
    CardDavSource source(config(server.url("/")));
    const Persons persons = source.read();
    EXPECT_EQ(shown(persons), QStringList(kFamily + kWork)) << persons.warnings.join("\n").toStdString();
    // A card without a birthday is counted but neither listed nor an error.
    EXPECT_EQ(persons.withoutBirthday, 1); // Gamma

    // From the principal, a book's URL, or one book chosen by its name.
    EXPECT_EQ(shown(CardDavSource(config(server.url("/anna/"))).read()), QStringList(kFamily + kWork));
    // The URL of a single book limits reading to that book, although the same login could read
    // both.
    EXPECT_EQ(shown(CardDavSource(config(server.bookUrl("work"))).read()), kWork);
    CardDavConfig chosen = config(server.url("/"));
    // Books are chosen by the name shown to people, "Family", and not by the "family" in the URL.
    chosen.books = {"Family"};
    EXPECT_EQ(shown(CardDavSource(chosen).read()), kFamily);

    chosen.books = {"Friends"};
    std::string message;
    EXPECT_EQ(errorKind(chosen, &message), SourceError::Kind::Invalid);
    EXPECT_NE(message.find("no address book \"Friends\" (named in books); found: "), std::string::npos) << message;
}

// A source that names no books follows the server's set: a book made on the server is read at the
// next run and a deleted one drops out. One that names books keeps to them, and says which is gone.
TEST_F(CardDavTest, TheServersSetOfBooksIsFollowed) {
    CardDavConfig all = config(server.url("/"));
    all.statePath = server.path("state/all.json");
    // A copy of the other settings with its own state file, so that neither source sees what the
    // other has already synced.
    CardDavConfig named = all;
    named.books = {"Family", "Work"};
    named.statePath = server.path("state/named.json");
    // Fred comes between Beta and Olga, so lists joined with him at the end must be sorted before
    // they are compared with shown.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    EXPECT_EQ(shown(CardDavSource(all).read()), QStringList(kFamily + kWork));
    EXPECT_EQ(shown(CardDavSource(named).read()), QStringList(kFamily + kWork));

    ASSERT_EQ(server.makeBook("friends", "Friends"), 201);
    ASSERT_EQ(server.put("friends", "fred.vcf",
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:fred\r\nFN:Fred Friend\r\nBDAY:1999-09-09\r\nEND:VCARD\r\n"),
              201);
    const QString fred = "Fred Friend|1999|9|9";
    CardDavSource grown(all);
    EXPECT_EQ(shown(grown.read()), sorted(kFamily + kWork + QStringList{fred}));
    // 1 for the 401, 1 for the list, 2 for the known books and 2 for the new one make 6.
    EXPECT_EQ(grown.http().requestCount(), 6)
        << "the 401 asking for the login, the list, a sync of each known book, the new one's token and cards";
    // Reads once more from the state saved by the run before, which now has to include the new
    // book.
    EXPECT_EQ(shown(CardDavSource(all).read()), sorted(kFamily + kWork + QStringList{fred})) << "and after that";
    EXPECT_EQ(shown(CardDavSource(named).read()), QStringList(kFamily + kWork)) << "only the books named";

    ASSERT_EQ(server.removeBook("work"), 200);
    EXPECT_EQ(shown(CardDavSource(all).read()), sorted(kFamily + QStringList{fred}));
    std::string message;
    // A book that was named and is gone is an error, not a shorter list, so its birthdays cannot
    // go missing unnoticed.
    EXPECT_EQ(errorKind(named, &message), SourceError::Kind::Invalid);
    EXPECT_NE(message.find("there is no address book \"Work\" (named in books); found: Family, Friends"),
              std::string::npos)
        << message;
}

TEST_F(CardDavTest, RefusedLoginAndUnreachableServerAreTheirOwnErrors) {
    std::string message;
    // The password is the word "wrong" itself, which the check below looks for in the message; an
    // error text that used this word would fail it as well.
    EXPECT_EQ(errorKind(config(server.url("/"), "wrong"), &message), SourceError::Kind::AuthRefused);
    EXPECT_NE(message.find("refused the user name or password"), std::string::npos) << message;
    EXPECT_EQ(message.find("wrong"), std::string::npos) << "the password is never shown";

    server.stop();
    EXPECT_EQ(errorKind(config(server.url("/"))), SourceError::Kind::Unreachable);
}

TEST_F(CardDavTest, ResyncFetchesOnlyChangesAndOneSmallRequestWithoutThem) {
    CardDavConfig c = config(server.url("/"));
    c.statePath = server.path("state/sync.json");
    // The first run reads everything and leaves the state file that the later runs start from.
    CardDavSource(c).read();
    ASSERT_TRUE(QFile::exists(c.statePath));
    // In Qt's permission flags 0x0070 are the group's bits and 0x0007 those of all others; both
    // must be clear.
    EXPECT_EQ(QFile::permissions(c.statePath) & 0x0077, 0) << "the state holds birthdays: owner only";

    // A new run (a new process in real use) with nothing changed: one request per book, small.
    CardDavSource again(c);
    EXPECT_EQ(shown(again.read()), QStringList(kFamily + kWork));
    EXPECT_EQ(again.http().requestCount(), 4) << "the 401 asking for the login, the list of the books, one per book";
    // Sent and received bytes together must stay below 6144, which leaves no room for reading
    // whole books again as they grow.
    EXPECT_LT(again.http().bytesReceived() + again.http().bytesSent(), 3 * 2048);

    // Added, edited and deleted through the server, as a phone would.
    EXPECT_EQ(server.put("family", "delta.vcf",
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:delta\r\nFN:Delta New\r\n"
                         "BDAY:2001-02-03\r\nEND:VCARD\r\n"),
              201);
    // Writing over a card that exists may be answered with 201 or 204, so both are accepted.
    const int edited = server.put("family", "alpha.vcf",
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:alpha\r\n"
                                  "FN:Alpha Example\r\nBDAY:1980-12-25\r\nEND:VCARD\r\n");
    EXPECT_TRUE(edited == 201 || edited == 204) << edited;
    EXPECT_EQ(server.remove("work", "wolf.vcf"), 200);
    CardDavSource changed(c);
    EXPECT_EQ(shown(changed.read()), QStringList({"Alpha Example|1980|12|25", "Beta J\u00fcrgens|0|2|29",
                                                  "Delta New|2001|2|3", "Olga Old|900|12|24"}));
    // The same 4 requests as without changes: the added, edited and deleted cards cost no request
    // of their own.
    EXPECT_EQ(changed.http().requestCount(), 4) << "the changed cards come with the sync answer";

    // A token the server no longer knows: the book is read whole again, nothing lost.
    QFile state(c.statePath);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    QByteArray json = state.readAll();
    state.close();
    // Puts a 0 behind the fixed beginning of every saved token, so each still looks like one of
    // the server's but matches none it gave out.
    json.replace("http://radicale.org/ns/sync/", "http://radicale.org/ns/sync/0");
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(json);
    state.close();
    // Alpha, Beta, Delta and Olga: Wolf was deleted above and must not come back from the old
    // state.
    EXPECT_EQ(CardDavSource(c).read().persons.size(), 4u);
}

// xandikos, the second server: a first sync of its book is the discovery (which brings the token)
// and one query; a re-sync without changes one small sync-collection, also though xandikos lists its
// reports without the <report> element around each.
TEST(CardDavXandikos, FirstSyncAndReSyncTakeTheFewestRequests) {
    ensureApplication();
    lup::test::XandikosServer server;
    server.start();
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(server.put(QStringLiteral("c%1.vcf").arg(i),
                             QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c%1\r\nFN:Person %1\r\n"
                                            "BDAY:1980-01-%2\r\nEND:VCARD\r\n")
                                 .arg(i)
                                 .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                 .toUtf8()),
                  201);
    CardDavConfig c;
    c.location = server.bookUrl();
    QTemporaryDir state;
    c.statePath = state.filePath("state.json");
    CardDavSource first(c);
    EXPECT_EQ(first.read().persons.size(), 30u);
    EXPECT_EQ(first.http().requestCount(), 2) << "the discovery with the token, the query";
    CardDavSource again(c);
    EXPECT_EQ(again.read().persons.size(), 30u);
    EXPECT_EQ(again.http().requestCount(), 1);
    EXPECT_LT(again.http().bytesReceived() + again.http().bytesSent(), 2048) << "a sync-collection, not the query";
}

TEST(CardDavTls, SelfSignedCertificateIsRefusedUnlessPinned) {
    ensureApplication();
    RadicaleServer server(true);
    server.addBook("family", "Family", LUP_TEST_DATA_DIR "/carddav/family");
    server.start();

    std::string message;
    EXPECT_EQ(errorKind(config(server.url("/")), &message), SourceError::Kind::Untrusted);
    EXPECT_NE(message.find("is not trusted"), std::string::npos) << message;

    QProcess openssl;
    // The openssl program works out the fingerprint on its own, so the source's result is checked
    // against a second implementation and not against itself.
    openssl.start("openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-in", server.certificatePath()});
    ASSERT_TRUE(openssl.waitForFinished(10'000));
    const QString fingerprint = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    // Parsing and formatting brings openssl's line into the form that the message uses.
    EXPECT_NE(message.find(formatFingerprint(parseFingerprint(fingerprint)).toStdString()), std::string::npos)
        << "the refusal shows the fingerprint to check: " << message;

    CardDavConfig pinned = config(server.url("/"));
    pinned.account.pinnedSha256 = parseFingerprint(fingerprint);
    EXPECT_EQ(shown(CardDavSource(pinned).read()), kFamily);

    // Flipping one bit of the first byte leaves the other 31 bytes right, and the certificate must
    // still be refused: a pin matches as a whole or not at all.
    pinned.account.pinnedSha256[0] = char(pinned.account.pinnedSha256[0] ^ 1);
    EXPECT_EQ(errorKind(pinned), SourceError::Kind::Untrusted);
}

// A mail address leads to the server of its domain, a bare host name gets https, and a full URL
// keeps its path but loses the login written into it. Anything else is a UsageError before a
// request is made.
TEST(CardDavConfig, WhereDiscoveryStarts) {
    EXPECT_EQ(startUrl("anna@example.org"), QUrl("https://example.org/"));
    EXPECT_EQ(startUrl("example.org"), QUrl("https://example.org/"));
    EXPECT_EQ(startUrl("https://anna:pw@dav.example.org/remote.php/dav"),
              QUrl("https://dav.example.org/remote.php/dav"));
    for (const char* bad : {"ftp://example.org/", "anna@", "exa mple.org", "https://", "-bad-.org"})
        EXPECT_THROW(startUrl(bad), UsageError) << bad;
    // Builds "AB:" 32 times and cuts the last colon, 95 characters for 32 bytes, behind the label
    // that openssl prints. Two bytes alone are refused below.
    EXPECT_EQ(parseFingerprint("sha256 Fingerprint=" + QString(32, 'x').replace("x", "AB:").chopped(1)).size(), 32);
    EXPECT_THROW(parseFingerprint("AB:CD"), UsageError);
}

TEST(VCardFolder, EveryCardOfEveryVcfFile) {
    QTemporaryDir dir;
    // The file is closed when f goes out of scope, so its content is on disk before the folder is
    // read.
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // Two cards in one file; the second has a birthday without a year, which is read as year 0.
    write("a.vcf", "BEGIN:VCARD\nFN:Ann\nBDAY:19800101\nEND:VCARD\nBEGIN:VCARD\nFN:Ben\nBDAY:--0202\nEND:VCARD\n");
    write("b.vcf", "BEGIN:VCARD\nFN:Cid\nBDAY:1990-03-03\nEND:VCARD\n");
    // The byte 0xFF never occurs in UTF-8. This file is left out with a warning that names it,
    // while the cards of the other files are still read.
    write("c.vcf", "BEGIN:VCARD\nFN:B\xFF\nBDAY:19800101\nEND:VCARD\n");
    write("notes.txt", "BEGIN:VCARD\nFN:Not Read\nBDAY:19800101\nEND:VCARD\n");
    const Persons persons = VCardFolderSource(dir.path()).read();
    EXPECT_EQ(shown(persons), QStringList({"Ann|1980|1|1", "Ben|0|2|2", "Cid|1990|3|3"}));
    ASSERT_EQ(persons.warnings.size(), 1);
    EXPECT_TRUE(persons.warnings[0].startsWith("c.vcf: the vCard file is not valid UTF-8"))
        << persons.warnings[0].toStdString();

    QTemporaryDir empty;
    // A folder with no vCard file is refused just like a missing one, so a wrong path does not
    // pass for a list without birthdays.
    EXPECT_THROW(VCardFolderSource(empty.path()).read(), UsageError);
    EXPECT_THROW(VCardFolderSource(empty.filePath("missing")).read(), UsageError);
}

} // namespace
