// lup-send sync as a subprocess against small hostile CardDAV servers on loopback (hostile_dav.py):
// where the password goes, how long an answer may take, two runs of one profile at once; and the
// lines for the smaller faults a user meets (no keyring, an empty variable, odd cards).
#include "HostileDavFixture.h"

#include <QRegularExpression>

namespace {

using namespace lup::test;

// The password goes only to the scheme, host and port the profile names, and only once that server
// asked for it: a redirect to another host is refused with a line naming both, over http and https.
TEST_F(LupSendHostileTest, ThePasswordNeverFollowsARedirectToAnotherServer) {
    const QString fingerprint = makeCertificate();
    for (const bool tls : {false, true}) {
        const QString scheme = tls ? "https" : "http";
        const QStringList tlsArgs =
            tls ? QStringList{"--cert", dir.filePath("cert.pem"), "--key", dir.filePath("key.pem")} : QStringList{};
        const auto other = server(scheme + "-other", QStringList{"--mode", "record", "--host", "127.0.0.2"} + tlsArgs);
        const QString otherUrl = QStringLiteral("%1://127.0.0.2:%2").arg(scheme).arg(other->port());
        for (const QString mode : {"redirect", "redirect-after-login"}) {
            SCOPED_TRACE((scheme + " " + mode).toStdString());
            const auto first =
                server(scheme + "-" + mode, QStringList{"--mode", mode, "--target", otherUrl} + tlsArgs);
            const QString firstUrl = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(first->port());
            profile(firstUrl + "/book/", tls ? "fingerprint = " + fingerprint + "\n" : QString());
            const SyncRun run = sync();
            EXPECT_EQ(run.exitCode, 12) << run.err.toStdString();
            const QString line = QStringLiteral("lup-send: [book] %1/book/ redirects to %2/book/, another server "
                                                "than the profile's source names (%1)")
                                     .arg(firstUrl, otherUrl);
            EXPECT_TRUE(run.err.startsWith(line)) << run.err.toStdString();
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
            EXPECT_EQ(other->requests(), QStringList()) << "nothing goes to the other server";
            // Before the server asks, no password; after it asked, the password to it alone.
            const QStringList expected = mode == QLatin1String("redirect")
                                             ? QStringList{"PROPFIND /book/"}
                                             : QStringList{"PROPFIND /book/", "PROPFIND /book/ +auth"};
            EXPECT_EQ(first->requests(), expected);
        }
    }
}

// A redirect within the server the profile names is followed, and the login with it.
TEST_F(LupSendHostileTest, ARedirectWithinTheServerIsFollowed) {
    const auto book = server("same", {"--mode", "redirect-same"});
    profile(QStringLiteral("http://127.0.0.1:%1/start/").arg(book->port()));
    const SyncRun run = sync();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("added: Alpha Example (1980-12-24)")) << run.out.toStdString();
    EXPECT_EQ(book->requests().mid(0, 4), QStringList({"PROPFIND /start/", "PROPFIND /start/ +auth",
                                                      "PROPFIND /book/ +auth", "REPORT /book/ +auth"}));
}

// A server that drips its answer, a byte a second, never trips the idle timeout: the answer's
// deadline (answer-timeout in the profile) ends the run as an unreachable server.
TEST_F(LupSendHostileTest, ADrippingAnswerEndsAtTheAnswersDeadline) {
    const auto drip = server("drip", {"--mode", "drip", "--interval", "1"});
    const QString book = QStringLiteral("http://127.0.0.1:%1/book/").arg(drip->port());
    profile(book, "idle-timeout = 30\nanswer-timeout = 3\n");
    const SyncRun run = sync();
    EXPECT_EQ(run.exitCode, 10) << run.err.toStdString();
    EXPECT_EQ(run.err, "lup-send: [book] " + book +
                           " did not finish its answer within 3 s (answer-timeout in the profile); stopped\n");
    EXPECT_TRUE(drip->requests().contains("REPORT /book/ +auth")) << "it was the dripping answer that was stopped";
}

// Two runs of one profile at once (the timer's and one by hand): the second waits a moment for the
// first, then gives up with a line and status 14, touching nothing; once the first is gone (even
// killed), the profile is free again.
TEST_F(LupSendHostileTest, TwoRunsOfOneProfileTakeTurns) {
    const auto drip = server("drip", {"--mode", "drip", "--interval", "1"});
    const QString book = QStringLiteral("http://127.0.0.1:%1/book/").arg(drip->port());
    profile(book, "answer-timeout = 60\n");
    QProcess* first = startSync();
    QElapsedTimer waited; // until the first run is busy with its (dripping) answer
    waited.start();
    while (!drip->requests().contains("REPORT /book/ +auth") && waited.elapsed() < 30'000)
        first->waitForFinished(100);
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
    const QStringList before = drip->requests();

    const SyncRun second = sync();
    EXPECT_EQ(second.exitCode, 14) << second.err.toStdString();
    EXPECT_TRUE(second.err.startsWith("lup-send: [book] another run of this profile is still going (it holds "))
        << second.err.toStdString();
    EXPECT_EQ(second.err.count('\n'), 1) << second.err.toStdString();
    EXPECT_EQ(drip->requests(), before) << "the second run asked the server nothing";
    EXPECT_EQ(first->state(), QProcess::Running);

    first->kill();
    finish(first);
    profile(book, "answer-timeout = 2\n");
    const SyncRun third = sync();
    EXPECT_EQ(third.exitCode, 10) << "past the lock, stopped by the dripping server: " << third.err.toStdString();
}

// Profiles of one desktop make one list (one file of what was sent): a run of one of them keeps out a
// run of another, which would otherwise write that list's state at the same time.
TEST_F(LupSendHostileTest, RunsOfOneDesktopsListTakeTurns) {
    const auto drip = server("drip", {"--mode", "drip", "--interval", "1"});
    ASSERT_TRUE(QDir().mkpath(dir.filePath("cards")));
    write("cards/a.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nBDAY:1980-01-01\r\nEND:VCARD\r\n");
    profile(QStringLiteral("http://127.0.0.1:%1/book/").arg(drip->port()),
            QStringLiteral("answer-timeout = 60\n[cards]\nsource = %1\ndesktop = 127.0.0.1:9\ndate-format = d.m.y\n")
                .arg(dir.filePath("cards")));
    QProcess* first = startSync({"--dry-run", "book"});
    QElapsedTimer waited;
    waited.start();
    while (!drip->requests().contains("REPORT /book/ +auth") && waited.elapsed() < 30'000)
        first->waitForFinished(100);
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();

    const SyncRun other = sync({"--dry-run", "cards"});
    EXPECT_EQ(other.exitCode, 14) << other.err.toStdString();
    EXPECT_TRUE(other.err.startsWith("lup-send: [book+cards] another run of the profiles of this desktop's list is "
                                     "still going (it holds "))
        << other.err.toStdString();
    EXPECT_EQ(other.out, "") << "nothing compared, nothing printed";

    first->kill();
    finish(first);
    const SyncRun after = sync({"--dry-run", "cards"});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_TRUE(after.out.contains("added: Ann")) << after.out.toStdString();
}

// A session bus whose only services are its own: no keyring runs, and none can be started.
class BusWithoutKeyring {
public:
    explicit BusWithoutKeyring(const QString& folder) {
        QFile config(folder + "/bus.conf");
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<busconfig><type>session</type><listen>unix:dir=" + folder.toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                     "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config.close();
        bus_.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (bus_.waitForStarted(5'000) && bus_.waitForReadyRead(10'000))
            address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        EXPECT_FALSE(address_.isEmpty()) << "dbus-daemon does not start";
    }
    ~BusWithoutKeyring() {
        bus_.kill();
        bus_.waitForFinished(5'000);
    }
    QString address() const { return address_; }

private:
    QProcess bus_;
    QString address_;
};

// The smaller faults a user meets, each with the line that says what it is and a fitting status.
TEST_F(LupSendHostileTest, SmallFaultsAreToldAsWhatTheyAre) {
    // Never contacted: the refusal comes before any request.
    profile("http://cloud.example.org/dav/");
    SyncRun run = sync();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, "lup-send: [book] refusing to send the password unencrypted to http://cloud.example.org; "
                       "use https (plain http only to this machine)\n");

    const auto book = server("book", {"--mode", "book"});
    const QString url = QStringLiteral("http://127.0.0.1:%1/book/").arg(book->port());
    write("config/lup-send/sync.conf", QStringLiteral("[book]\nsource = %1\nuser = anna\npassword = env:LUP_TEST_EMPTY\n")
                                           .arg(url)
                                           .toUtf8());
    extraEnv.insert("LUP_TEST_EMPTY", "");
    run = sync();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, "lup-send: [book] the environment variable LUP_TEST_EMPTY is empty; refused\n");
    EXPECT_EQ(book->requests(), QStringList()) << "nothing was sent without a password";

    // A card inside a card (as vCard 2.1 and 3.0 write it) and a name no person has are told, the
    // others read.
    write("cards.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Outer Card\r\nBDAY:1970-01-02\r\nAGENT:\r\nBEGIN:VCARD\r\n"
                       "FN:Inner Card\r\nBDAY:1971-02-03\r\nEND:VCARD\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Outer Three\r\nBDAY:1972-03-04\r\n"
                       "AGENT:BEGIN:VCARD\\nFN:Inner Three\\nBDAY:1973-04-05\\nEND:VCARD\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" +
                           QByteArray(300, 'x') + "\r\nBDAY:1980-12-24\r\nEND:VCARD\r\n");
    write("config/lup-send/sync.conf", ("[cards]\nsource = " + dir.filePath("cards.vcf") + "\n").toUtf8());
    run = sync();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "lup-send: [cards] warning: Outer Card: 1 card(s) inside this card were not read; give each "
                       "person a card of their own\n"
                       "lup-send: [cards] warning: Outer Three: 1 card(s) inside this card were not read; give each "
                       "person a card of their own\n"
                       "lup-send: [cards] warning: " + QString(40, 'x') +
                           "...: the name has 300 characters, more than 200; skipped\n");
    EXPECT_TRUE(run.out.startsWith("added: Outer Card (1970-01-02)\nadded: Outer Three (1972-03-04)\n"))
        << run.out.toStdString();

#ifndef LUP_HAVE_QTKEYCHAIN
    GTEST_SKIP() << "lup-send was built without QtKeychain: no keyring to be missing";
#endif
    const std::string missing = lup::test::missingTools({{"dbus-daemon", "dbus"}});
    ASSERT_TRUE(missing.empty()) << missing;
    profile(url);
    write("config/lup-send/sync.conf",
          QStringLiteral("[book]\nsource = %1\nuser = anna\npassword = keyring\n").arg(url).toUtf8());
    extraEnv.insert("XDG_RUNTIME_DIR", dir.path()); // no user bus there either
    removedEnv = QStringList{"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"};
    run = sync();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, "lup-send: [book] the keyring service is not available: there is no session bus "
                       "(DBUS_SESSION_BUS_ADDRESS); start GNOME Keyring or KWallet, or use password = file:PATH\n");

    const BusWithoutKeyring bus(dir.path());
    extraEnv.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    removedEnv.removeAll("DBUS_SESSION_BUS_ADDRESS");
    const QString noService = "lup-send: [book] the keyring service is not available: nothing on the session bus "
                              "offers the Secret Service; start GNOME Keyring or KWallet, or use password = file:PATH\n";
    run = sync();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, noService);
    run = finish(startSync({"--store-password", "book"}, "new-password\n"));
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, noService);
    EXPECT_EQ(book->requests(), QStringList());
}

// Answers are read as they arrive, with a limit on one card and on the number of cards: beyond
// either, the answer is refused with a line naming what (status 13), before it fills the memory.
TEST_F(LupSendHostileTest, OneCardAndTheNumberOfCardsHaveLimits) {
    const auto oneCard = server("one-card", {"--mode", "huge", "--shape", "one-card", "--mib", "8"});
    profile(QStringLiteral("http://127.0.0.1:%1/book/").arg(oneCard->port()));
    SyncRun run = sync({"--dry-run"}, 240'000);
    EXPECT_EQ(run.exitCode, 13) << run.err.toStdString();
    EXPECT_EQ(run.err, "lup-send: [book] the card /book/card0.vcf is larger than 1024 KiB; refused\n");
    EXPECT_EQ(run.out, "");

    const auto cards = server("cards", {"--mode", "huge", "--shape", "cards", "--mib", "100"});
    const QString book = QStringLiteral("http://127.0.0.1:%1/book/").arg(cards->port());
    profile(book);
    run = sync({"--dry-run"}, 240'000);
    EXPECT_EQ(run.exitCode, 13) << run.err.toStdString();
    EXPECT_EQ(run.err, "lup-send: [book] " + book + " holds more than 200000 cards; refused\n");
}

// A large answer is read whole as it arrives, chunked and with a Content-Length alike: the network
// layer waits while the reader is behind, and that wait is not taken for a server gone quiet.
TEST_F(LupSendHostileTest, ALargeAnswerIsReadWholeAsItArrives) {
    for (const bool length : {false, true}) {
        SCOPED_TRACE(length ? "Content-Length" : "chunked");
        QStringList args{"--mode", "huge", "--shape", "padded", "--cards", "1000", "--mib", "250"};
        if (length) args << "--length";
        const auto big = server(length ? "length" : "chunked", args);
        profile(QStringLiteral("http://127.0.0.1:%1/book/").arg(big->port()), "idle-timeout = 2\n");
        const SyncRun run = sync({"--dry-run"}, 240'000);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out.contains("added: Person 0 (1980-12-24)\n")) << run.out.left(300).toStdString();
        EXPECT_TRUE(run.out.contains("added: Person 999 (1980-12-24)\n"));
        EXPECT_TRUE(run.out.endsWith("[book] 1000 persons: 1000 added, 0 removed, 0 changed; nothing sent (--dry-run)\n"))
            << run.out.right(300).toStdString();
    }
}

} // namespace
