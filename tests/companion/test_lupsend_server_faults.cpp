// lup-send sync as a subprocess against servers that fail: a server error's status and line, cards
// the server cannot serve (hostile_dav.py, and a real xandikos holding broken cards), and the
// progress line of a large book read on a terminal (a real radicale).
#include "HostileDavFixture.h"
#include "support/RadicaleServer.h"
#include "support/XandikosServer.h"

namespace {

using namespace lup::test;

// A 5xx answer stops the run with the server's status and reason: a proxy's 502, 503 or 504 as an
// unreachable server (10), any other as an unusable answer (13).
TEST_F(LupSendHostileTest, ServerErrorsAreToldWithTheirStatus) {
    const struct {
        int status;
        int exit;
        const char* said;
    } cases[] = {
        {500, 13, "answered 500 Internal Server Error, a server error"},
        {501, 13, "answered 501 Not Implemented, a server error"},
        {502, 10, "answered 502 Bad Gateway: the address book server behind it is down or overloaded"},
        {503, 10, "answered 503 Service Unavailable: the address book server behind it is down or overloaded"},
        {504, 10, "answered 504 Gateway Timeout: the address book server behind it is down or overloaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const auto failing = server(QString::number(c.status), {"--mode", "error", "--status", QString::number(c.status)});
        const QString book = QStringLiteral("http://127.0.0.1:%1/book/").arg(failing->port());
        profile(book);
        const SyncRun run = sync();
        EXPECT_EQ(run.exitCode, c.exit) << run.err.toStdString();
        EXPECT_EQ(run.err, "lup-send: [book] " + book + " " + c.said + "\n");
    }
}

// One card the server cannot serve (an error status for its data, in the query and again when asked
// by name; no answer for it at all; data that is no vCard) is skipped with a warning naming it, and
// the others are read. The next run asks for it again.
TEST_F(LupSendHostileTest, CardsTheServerCannotServeAreSkipped) {
    const auto book = server("unserved", {"--mode", "unserved"});
    profile(QStringLiteral("http://127.0.0.1:%1/book/").arg(book->port()));
    const QStringList warnings{
        "lup-send: [book] warning: the server cannot serve the card /book/card1.vcf (status 500); skipped",
        "lup-send: [book] warning: /book/card3.vcf: the input holds no vCard (BEGIN:VCARD ... END:VCARD); skipped",
        "lup-send: [book] warning: the server did not send the card /book/card4.vcf; skipped",
    };
    for (int round = 0; round < 2; ++round) {
        const SyncRun run = sync();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, "added: Alpha Example (1980-12-24)\nadded: Gamma Example (1980-12-24)\n"
                           "[book] 2 persons: 2 added, 0 removed, 0 changed; nothing sent (--dry-run)\n");
        EXPECT_EQ(run.err.split('\n', Qt::SkipEmptyParts), warnings);
    }
    EXPECT_EQ(book->requests().filter("REPORT /book/ +auth").size(), 4) << "a query and a request by name, in each run";
}

// A real xandikos serves what is in its store, also a card without its end and data that is no card:
// each is told by its name, and the others are read.
TEST_F(LupSendHostileTest, BrokenCardsOfARealServerAreSkipped) {
    const std::string missing = lup::test::missingTools({{"xandikos", "xandikos"}, {"git", "git"}});
    ASSERT_TRUE(missing.empty()) << missing;
    XandikosServer xandikos;
    xandikos.start();
    const QString folder = xandikos.bookFolder();
    const auto put = [&](const QString& file, const QByteArray& data) {
        QFile f(folder + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    put("good.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:good\r\nFN:Good Card\r\nBDAY:1980-12-24\r\nEND:VCARD\r\n");
    put("nocard.vcf", "this is no card\r\n");
    put("binary.vcf", QByteArray("BEGIN:VCARD\r\nFN:\xff\xfe\r\nEND:VCARD\r\n"));
    const auto commit = [&] {
        for (const QStringList& args : {QStringList{"add", "-A"}, QStringList{"-c", "user.name=t", "-c",
                                                                            "user.email=t@t", "commit", "-q", "-m", "cards"}}) {
            QProcess git;
            git.setWorkingDirectory(folder);
            git.start("git", args);
            ASSERT_TRUE(git.waitForFinished(30'000) && git.exitCode() == 0) << git.readAllStandardError().toStdString();
        }
    };
    commit();
    write("config/lup-send/sync.conf", QStringLiteral("[book]\nsource = %1\ndesktop = 127.0.0.1:9\ndate-format = d.m.y\n")
                                           .arg(xandikos.bookUrl())
                                           .toUtf8());
    SyncRun run = sync();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("added: Good Card (1980-12-24)\n")) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("warning: /user/contacts/addressbook/nocard.vcf: the input holds no vCard")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("warning: the server cannot serve the card /user/contacts/addressbook/binary.vcf "
                                 "(status 500); skipped"))
        << run.err.toStdString();

    // The next runs sync from the token: the card still not served is asked again, and once it is
    // mended on the server it comes.
    run = sync();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("binary.vcf (status 500); skipped")) << run.err.toStdString();
    put("binary.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:mended\r\nFN:Mended Card\r\nBDAY:1970-01-02\r\nEND:VCARD\r\n");
    commit();
    run = sync();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("binary.vcf")) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("added: Mended Card (1970-01-02)\n")) << run.out.toStdString();
}

// A large book read on a terminal shows how far it is, on one line written over in place and wiped
// when the book is read; without a terminal (the journal of a timer's run) nothing of it.
TEST_F(LupSendHostileTest, ALargeBookShowsItsProgressOnATerminal) {
    const std::string missing = lup::test::missingTools({{"radicale", "radicale"}, {"script", "bsdutils"}});
    ASSERT_TRUE(missing.empty()) << missing;
    RadicaleServer radicale;
    radicale.addBook("big", "Big");
    for (int i = 0; i < 1200; ++i) {
        QFile f(radicale.path(QStringLiteral("storage/collection-root/anna/big/c%1.vcf").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c%1\r\nFN:Person %1\r\nBDAY:1980-01-%2\r\nEND:VCARD\r\n")
                    .arg(i)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .toUtf8());
    }
    radicale.start();
    profile(radicale.bookUrl("big"));

    const SyncRun plain = sync();
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.err, "") << "no progress where stderr is no terminal";

    // The same run on a terminal (script gives it one), from nothing again.
    QDir(dir.filePath("state")).removeRecursively();
    QStringList command{QStringLiteral(LUP_SEND_BIN), "sync", "--dry-run"};
    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    terminal.setProcessEnvironment(env);
    terminal.start("script", {"-qec", command.join(' ') + " >/dev/null", "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(120'000));
    EXPECT_EQ(terminal.exitCode(), 0);
    const QString screen = QString::fromUtf8(terminal.readAllStandardOutput());
    // A book named by its URL is shown by the URL's last segment.
    EXPECT_TRUE(screen.startsWith("\rlup-send: [book] reading big: 500 cards...\033[K")) << screen.toStdString();
    EXPECT_TRUE(screen.endsWith("\r\033[K")) << "the line is wiped: " << screen.toStdString();
}

} // namespace
