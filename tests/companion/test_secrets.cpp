// Passwords for lup-send: a file only its owner may read, the environment, and the Secret Service
// (a real gnome-keyring on a private session bus, skipped with a message where it cannot start).
#include "sync/Secrets.h"

#include "support/RequiredTools.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lup::send;

namespace {

// Returns the message of the SecretError that read() must throw. If nothing is thrown, a failure
// is recorded and the empty string makes the caller's search for a text fail too. Other exceptions
// pass through and end the test.
std::string errorOf(SecretStore& store) {
    try {
        store.read();
    } catch (const SecretError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

void writeFile(const QString& path, const QByteArray& data, mode_t mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    // The mode is set explicitly because the umask affects new files and an existing file keeps
    // its old mode when it is written again, as happens in the loop over modes below.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(SecretFile, OnlyAFileOfItsOwnerIsRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("carddav.pass");
    // Only the first line counts, and its CR LF ending is dropped. The space inside it stays, and
    // the bytes C3 A4 are read as UTF-8.
    writeFile(path, "p\xC3\xA4ss word\r\nsecond line\n", 0600);
    EXPECT_EQ(SecretFile(path).read(), QString::fromUtf8("p\xC3\xA4ss word"));

    // Read permission for the group alone, for others alone, and read and write for the group:
    // each is enough for a refusal.
    for (const mode_t open : {0640, 0604, 0660}) {
        writeFile(path, "hunter2\n", open);
        SecretFile file(path);
        const std::string message = errorOf(file);
        EXPECT_NE(message.find("may be read by other users; refused (chmod 600"), std::string::npos) << message;
        // The message may end up on a screen or in a log, so it must not repeat the content of the
        // file.
        EXPECT_EQ(message.find("hunter2"), std::string::npos);
    }
    // A lone line end leaves an empty first line, which counts as no password and is not returned
    // as an empty one.
    writeFile(path, "\n", 0600);
    SecretFile empty(path);
    EXPECT_NE(errorOf(empty).find("holds no password"), std::string::npos);
    SecretFile missing(dir.filePath("missing"));
    EXPECT_NE(errorOf(missing).find("cannot read"), std::string::npos);

    // Stored the same way: mode 0600, read back.
    SecretFile stored(dir.filePath("sub/new.pass"));
    stored.write("fresh");
    // Qt keeps permissions in hex digits, 0x0070 for the group and 0x0007 for others. A file of
    // mode 0640 would leave 0x0040 here.
    EXPECT_EQ(QFile::permissions(dir.filePath("sub/new.pass")) & 0x0077, 0);
    EXPECT_EQ(stored.read(), "fresh");
}

TEST(SecretSetting, ChoosesTheStore) {
    qputenv("LUP_TEST_SECRET", "from-env");
    EXPECT_EQ(secretStore("env:LUP_TEST_SECRET", "k")->read(), "from-env");
    qunsetenv("LUP_TEST_SECRET");
    // Choosing a store for an unset variable succeeds; the error comes only when it is read.
    auto unset = secretStore("env:LUP_TEST_SECRET", "k");
    EXPECT_NE(errorOf(*unset).find("LUP_TEST_SECRET is not set"), std::string::npos);
    EXPECT_NE(dynamic_cast<SecretFile*>(secretStore("file:/x", "k").get()), nullptr);
    EXPECT_NE(dynamic_cast<KeyringSecret*>(secretStore("keyring", "k").get()), nullptr);
    // A prefix with nothing behind it is refused, and so is a bare word: a password typed into the
    // setting itself is an error, not a value.
    for (const char* bad : {"", "file:", "env:", "password", "hunter2"})
        EXPECT_THROW(secretStore(bad, "k"), SecretError) << bad;
}

// A private session bus with gnome-keyring's Secret Service, its keyring in a temporary home.
class PrivateKeyring {
public:
    // Empty when it cannot start here; why() tells.
    bool start() {
        // Without forking, the bus stays a child that the destructor can end. It prints its
        // address on standard output, and waiting for that line also shows that the bus is up.
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!bus_.waitForStarted(5'000) || !bus_.waitForReadyRead(5'000)) return fail("dbus-daemon does not start");
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // Starts out empty and takes over only PATH, so the daemon sees neither the user's home
        // nor the user's session bus.
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", dir_.filePath("home"));
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        keyring_.setProcessEnvironment(env);
        keyring_.start("gnome-keyring-daemon", {"--foreground", "--components=secrets", "--unlock"});
        if (!keyring_.waitForStarted(5'000)) return fail("gnome-keyring-daemon does not start");
        keyring_.write("keyring-password");
        keyring_.waitForBytesWritten(5'000);
        // The daemon reads the unlock password from standard input up to its end, so the channel
        // must be closed before it goes on.
        keyring_.closeWriteChannel();
        QDBusConnection bus = QDBusConnection::connectToBus(address_, "keyring-probe");
        // Asks up to 100 times with 50 ms between, about five seconds, and gives up at once if the
        // daemon has ended.
        for (int i = 0; i < 100; ++i) {
            if (bus.isConnected() && bus.interface()->isServiceRegistered("org.freedesktop.secrets")) return true;
            if (keyring_.state() != QProcess::Running) return fail("gnome-keyring-daemon ended: " + keyring_.readAll());
            QThread::msleep(50);
        }
        return fail("gnome-keyring-daemon does not take the Secret Service name");
    }
    ~PrivateKeyring() {
        QDBusConnection::disconnectFromBus("keyring-probe");
        // The keyring is stopped before the bus it is connected to. A process that ignores the
        // request for five seconds is killed, and the last wait collects it.
        for (QProcess* p : {&keyring_, &bus_}) {
            p->terminate();
            if (!p->waitForFinished(5'000)) p->kill();
            p->waitForFinished();
        }
    }
    QString address() const { return address_; }
    std::string why() const { return why_; }

private:
    bool fail(const QString& why) {
        why_ = why.toStdString();
        return false;
    }
    // Declared first and therefore destroyed last, so the directory outlives both processes that
    // use it.
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    std::string why_;
};

TEST(KeyringSecret, StoredAndReadThroughTheSecretService) {
#ifndef LUP_HAVE_QTKEYCHAIN
    GTEST_SKIP() << "built without QtKeychain";
#endif
    int argc = 1;
    char name[] = "test_secrets";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // A tool that is not installed fails the test, while installed tools whose service cannot
    // start here only skip it.
    if (const std::string missing = lup::test::missingTools({{"dbus-daemon", "dbus"},
                                                             {"gnome-keyring-daemon", "gnome-keyring"},
                                                             {"secret-tool", "libsecret-tools"}});
        !missing.empty())
        FAIL() << missing;
    PrivateKeyring keyring;
    if (!keyring.start()) GTEST_SKIP() << "no Secret Service here: " << keyring.why();
    // This process talks to the private bus only.
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().toUtf8());
    // QtKeychain chooses its backend by the desktop's name; GNOME leads it to the Secret Service
    // whatever desktop the test runs on.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");

    KeyringSecret entry("anna@dav.example.org", 20'000);
    // Read before anything is stored: the error has to name the account, so that the user knows
    // which entry is wanted.
    const std::string missing = errorOf(entry);
    EXPECT_NE(missing.find("the keyring holds no password for anna@dav.example.org"), std::string::npos) << missing;

    // The literal is split because the c of "cret" is a hex digit and would be taken as part of
    // the escape before it.
    entry.write(QString::fromUtf8("s\xC3\xA9"
                                  "cret"));
    EXPECT_EQ(KeyringSecret("anna@dav.example.org").read(), QString::fromUtf8("s\xC3\xA9"
                                                                              "cret"));
    // Storing one account's password must not make it available under another name.
    KeyringSecret other("bob@dav.example.org", 20'000);
    EXPECT_THROW(other.read(), SecretError);

    // Really in the Secret Service: another client finds it by the same attributes.
    QProcess lookup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", keyring.address());
    lookup.setProcessEnvironment(env);
    lookup.start("secret-tool", {"search", "--all", "server", "lup-send"});
    ASSERT_TRUE(lookup.waitForFinished(10'000));
    // Both outputs are searched, so it does not matter on which one the tool prints the account.
    const QByteArray found = lookup.readAll() + lookup.readAllStandardError();
    EXPECT_TRUE(found.contains("anna@dav.example.org")) << found.toStdString();
}

} // namespace
