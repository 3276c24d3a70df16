// One instance per database: the lock file decides, the local socket carries a later start's request
// for the settings window; a lock left by a process that has gone does not block.
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using lup::shell::SingleInstance;

namespace {

// Runs the event loop until done() or 10 s.
template <class F> void spinUntil(F done) {
    QElapsedTimer t;
    t.start();
    // Whichever comes first ends the wait, and nothing tells the caller which, so each test checks
    // its condition again afterwards. One pass handles events for at most about 20 ms before
    // done() is asked again.
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(SingleInstanceTest, NamesFollowTheDatabasePath) {
    // The path is normalised before the name is formed: "/a/../a/lup.db" and "/a/lup.db" are one
    // database and must give one name.
    EXPECT_EQ(lup::shell::instanceName("/a/lup.db"), lup::shell::instanceName("/a/../a/lup.db"));
    EXPECT_NE(lup::shell::instanceName("/a/lup.db"), lup::shell::instanceName("/b/lup.db"));
    EXPECT_TRUE(lup::shell::instanceName("/a/lup.db").startsWith("lupWin-"));

    QTemporaryDir runtime;
    auto env = [&](const QString& runtimeDir, const QString& config) {
        return [=](const char* name) -> QString {
            if (qstrcmp(name, "XDG_RUNTIME_DIR") == 0) return runtimeDir;
            if (qstrcmp(name, "XDG_CONFIG_HOME") == 0) return config;
            if (qstrcmp(name, "HOME") == 0) return QStringLiteral("/home/u");
            return QString();
        };
    };
    // An existing absolute runtime folder is taken as it is. A relative one is passed over for the
    // configuration folder, and a missing one with an empty XDG_CONFIG_HOME ends at .config under
    // HOME.
    EXPECT_EQ(lup::shell::instanceFolder(env(runtime.path(), "/cfg")), runtime.path());
    EXPECT_EQ(lup::shell::instanceFolder(env("relative/run", "/cfg")), "/cfg/Tar!velin");
    EXPECT_EQ(lup::shell::instanceFolder(env(runtime.path() + "/missing", "")), "/home/u/.config/Tar!velin");
}

TEST(SingleInstanceTest, ALaterStartAsksTheFirstToOpenItsSettings) {
    QTemporaryDir folder;
    SingleInstance first(folder.path() + "/lup.db", folder.path());
    ASSERT_TRUE(first.tryBecomeFirst());
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    int requests = 0;
    QObject::connect(&first, &SingleInstance::settingsRequested, [&] { ++requests; });

    SingleInstance second(folder.path() + "/lup.db", folder.path());
    EXPECT_FALSE(second.tryBecomeFirst());
    // -1 means no answer yet, 0 refused, 1 accepted. Atomic because the asking thread writes it
    // while this one polls it.
    std::atomic<int> answered{-1};
    // The request blocks its caller, while the first instance answers from this thread's event
    // loop; asked from here, it would hold up its own answer. The 5 s limit lies within the 10 s
    // of spinUntil.
    std::thread asker([&] { answered = second.askRunningToOpenSettings(5000) ? 1 : 0; });
    spinUntil([&] { return answered >= 0; });
    // Joined before any check, as destroying a thread that is still joinable ends the whole
    // program.
    asker.join();
    EXPECT_EQ(answered, 1);
    // The asker may have its answer before the signal has been emitted here, so the loop runs on
    // until the request arrives.
    spinUntil([&] { return requests > 0; });
    EXPECT_EQ(requests, 1);

    // Another database is another instance.
    SingleInstance other(folder.path() + "/other.db", folder.path());
    EXPECT_TRUE(other.tryBecomeFirst());
}

TEST(SingleInstanceTest, ALaterStartWithUpcomingAsksForTheComingBirthdaysOnly) {
    QTemporaryDir folder;
    SingleInstance first(folder.path() + "/lup.db", folder.path());
    ASSERT_TRUE(first.tryBecomeFirst());
    int settings = 0, upcoming = 0;
    QObject::connect(&first, &SingleInstance::settingsRequested, [&] { ++settings; });
    QObject::connect(&first, &SingleInstance::upcomingRequested, [&] { ++upcoming; });

    SingleInstance second(folder.path() + "/lup.db", folder.path());
    std::atomic<int> answered{-1};
    std::thread asker([&] { answered = second.askRunning(SingleInstance::Request::OpenUpcoming, 5000) ? 1 : 0; });
    spinUntil([&] { return answered >= 0; });
    asker.join();
    EXPECT_EQ(answered, 1);
    spinUntil([&] { return upcoming > 0; });
    EXPECT_EQ(upcoming, 1);
    // Looked at only after the other signal has come, so a request reported as both kinds would
    // show.
    EXPECT_EQ(settings, 0);
}

TEST(SingleInstanceTest, ANonsenseRequestIsDroppedWithoutOpeningAnything) {
    QTemporaryDir folder;
    SingleInstance first(folder.path() + "/lup.db", folder.path());
    ASSERT_TRUE(first.tryBecomeFirst());
    int requests = 0;
    QObject::connect(&first, &SingleInstance::settingsRequested, [&] { ++requests; });
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(QByteArray(200, 'x'));
    socket.flush();
    // The first instance hanging up is the sign that it has dealt with the bytes; a count of 0
    // before that would prove nothing. Both ends are served by this one loop.
    spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
    EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState);
    EXPECT_EQ(requests, 0);
}

TEST(SingleInstanceTest, LeftoversOfAnEndedProcessDoNotBlock) {
    QTemporaryDir folder;
    {
        // The inner scope ends this instance before the leftovers are laid out, so its own lock is
        // not what the next start meets.
        SingleInstance gone(folder.path() + "/lup.db", folder.path());
        ASSERT_TRUE(gone.tryBecomeFirst());
    }
    // A stale socket file and lock file as a killed process leaves them.
    SingleInstance probe(folder.path() + "/lup.db", folder.path());
    // The probe never tries to become first and only supplies the paths. Opening for writing
    // creates an empty file, closed again at the end of the statement.
    QFile(probe.lockPath()).open(QIODevice::WriteOnly);
    QFile(probe.socketPath()).open(QIODevice::WriteOnly);

    SingleInstance next(folder.path() + "/lup.db", folder.path());
    EXPECT_TRUE(next.tryBecomeFirst());
    // Nobody answers a start when no instance runs.
    SingleInstance lone(folder.path() + "/none.db", folder.path());
    // Nothing listens for this database, so the request fails instead of waiting for long.
    EXPECT_FALSE(lone.askRunningToOpenSettings(300));
}
