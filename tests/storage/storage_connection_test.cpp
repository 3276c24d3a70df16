// The connection on real files: the pragmas in force, the before-connect hook, paths that cannot be
// opened as a database (with SQLite's message), waiting for another process's lock, transactions.
#include "StorageTestSupport.h"
#include "support/Unprivileged.h"
#include "storage/DbError.h"
#include "storage/Query.h"
#include "storage/Transaction.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <grp.h>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace lup::storage;
using lup::storage::test::DatabaseTest;

namespace {

QString pragma(Connection& c, const char* name, const char* column = nullptr) {
    Query q(c);
    q.SQL.Add(QStringLiteral("pragma %1").arg(QString::fromLatin1(name)));
    q.Open();
    return q.FieldByName(QString::fromLatin1(column ? column : name)).AsString();
}

// The message of the DbError that connecting to path raises, or "" when it connects.
std::string connectError(const QString& path) {
    // The connection is local, so each call starts unconnected and leaves nothing open for the
    // next case. The checks in the handler are EXPECT, because ASSERT needs a function that
    // returns void.
    Connection c;
    c.Params.Database = path;
    try {
        c.setConnected(true);
    } catch (const DbError& e) {
        EXPECT_NE(e.code(), 0);
        EXPECT_FALSE(c.connected());
        return e.what();
    }
    return "";
}

// The marker text keeps a file that cannot be read from passing for an empty one.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST_F(DatabaseTest, PragmasAreInForceAfterConnect) {
    EXPECT_EQ(pragma(connection, "cache_size"), "10000");
    EXPECT_EQ(pragma(connection, "locking_mode"), "normal");
    EXPECT_EQ(pragma(connection, "synchronous"), "2") << "FULL";
    EXPECT_EQ(pragma(connection, "journal_mode"), "delete");
    EXPECT_EQ(pragma(connection, "foreign_keys"), "1");
    // In milliseconds. The lock test further down depends on this wait being longer than its 300
    // ms lock.
    EXPECT_EQ(pragma(connection, "busy_timeout", "timeout"), "5000");

    // The new locking mode is set while disconnected and takes effect with the next connect.
    connection.setConnected(false);
    connection.Params.LockingMode = QStringLiteral("Exclusive");
    connection.setConnected(true);
    EXPECT_EQ(pragma(connection, "locking_mode"), "exclusive");

    connection.setConnected(false);
    // A mode with a second statement attached has to fail the connect with a DbError.
    connection.Params.LockingMode = QStringLiteral("normal; drop table Data");
    EXPECT_THROW(connection.setConnected(true), DbError);
}

// A large import fills the page cache (10 000 pages); releaseMemory gives back what no statement
// holds, and the data reads as before.
TEST_F(DatabaseTest, ReleaseMemoryEmptiesThePageCache) {
    // Bytes of page cache held by this connection alone. The high-water mark is a required output
    // that the test ignores.
    const auto cacheUsed = [&] {
        int used = 0, highwater = 0;
        EXPECT_EQ(sqlite3_db_status(connection.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0), SQLITE_OK);
        return used;
    };
    // Each name is at least 108 characters long ("Person ", the number, then the number padded to
    // 100 digits), so 40000 of them come to more than 4.3 million bytes, above the 4 << 20
    // (4194304) checked below.
    connection.exec(QStringLiteral("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                                   "INSERT INTO Birthdays (Name, Birthday, NoYear) SELECT 'Person ' || i || "
                                   "printf('%0100d', i), '01.02.1980', 0 FROM n; COMMIT;"));
    const int filled = cacheUsed();
    EXPECT_GT(filled, 4 << 20) << "the import should have filled the cache";
    connection.releaseMemory();
    EXPECT_LT(cacheUsed(), filled / 10);
    Query count(connection);
    count.SQL.Add(QStringLiteral("SELECT count(*) AS n FROM Birthdays"));
    count.Open();
    EXPECT_EQ(count.FieldByName(QStringLiteral("n")).AsInteger(), 40000);
    connection.releaseMemory();
    connection.setConnected(false);
    connection.releaseMemory(); // not connected: nothing to do, and no error
}

TEST_F(DatabaseTest, BeforeConnectRunsOnEveryConnectAndSetsThePath) {
    connection.setConnected(false);
    int calls = 0;
    // This path could not be opened, so the connect succeeds only if the hook's change to Params
    // is made before the path is used.
    connection.Params.Database = QStringLiteral("/nonexistent/old.db");
    connection.BeforeConnect = [&](Connection& c) {
        ++calls;
        c.Params.Database = path;
    };
    connection.setConnected(true);
    connection.setConnected(true); // already connected: nothing happens
    EXPECT_EQ(calls, 1);
    connection.setConnected(false);
    EXPECT_FALSE(connection.connected());
    // Without a connection handle() raises an error instead of returning a null pointer. The count
    // then rises to 2, as the hook stays set across a disconnect.
    EXPECT_THROW(connection.handle(), DbError);
    connection.setConnected(true);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(pragma(connection, "user_version"), "0");
}

TEST(ConnectionErrors, PathsThatAreNoDatabaseFailWithSqlitesMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.db"));
    QFile text(dir.filePath("text.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The file needs content that is not a SQLite header: SQLite takes an empty file for a new,
    // empty database and would report no error.
    text.write(QByteArray(2048, 'x'));
    text.close();

    struct Case {
        const char* name;
        QString path;
        const char* sqliteMessage;
    };
    // SQLite does not create missing folders, hence the third case. It also reads a file's header
    // only on first use, so the second message appears during connect only because connecting
    // already reads from the file.
    const Case cases[] = {
        {"a directory in its place", dir.filePath("folder.db"), "unable to open database file"},
        {"a file that is no database", dir.filePath("text.db"), "file is not a database"},
        {"its folder missing", dir.filePath("missing/lup.db"), "unable to open database file"},
    };
    for (const Case& c : cases) {
        const std::string message = connectError(c.path);
        EXPECT_THAT(message, ::testing::HasSubstr(c.sqliteMessage)) << c.name;
        EXPECT_THAT(message, ::testing::HasSubstr(c.path.toStdString())) << c.name;
    }
    EXPECT_EQ(fileBytes(dir.filePath("text.db")), QByteArray(2048, 'x')) << "the file is left as it was";
}

using lup::test::runUnprivileged;

// What a connection to path can do, as one line: "error: <message>" when it does not connect, else
// "ro=<0|1> rows=<count of Birthdays> write=<ok or the write's message>".
std::string connectAndWrite(const QString& path) {
    Connection c;
    c.Params.Database = path;
    try {
        c.setConnected(true);
    } catch (const DbError& e) {
        return std::string("error: ") + e.what();
    }
    // The line grows step by step, so a refused write still leaves the row count in it. The count
    // is taken before the insert and does not include 'neu'.
    std::string line = std::string("ro=") + (c.readOnly() ? "1" : "0");
    try {
        Query q(c);
        q.SQL.Add("select count(*) as n from Birthdays");
        q.Open();
        line += " rows=" + q.FieldByName("n").AsString().toStdString();
        c.exec("insert into Birthdays (Name) values ('neu')");
        line += " write=ok";
    } catch (const DbError& e) {
        line += std::string(" write=") + e.what();
    }
    return line;
}

TEST(ConnectionErrors, NoPermissionToReadFailsAndAReadOnlyFileOrFolderOpensForReading) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir gives access to its owner only. Another user must be able to pass through the
    // folder to reach the files in it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString unreadable = dir.filePath("unreadable.db");
    // A file nobody may not write to, in a folder it may write to ...
    const QString fileFolder = dir.filePath("rofile"), readOnly = dir.filePath("rofile/lup.db");
    // ... and a file it may write to in a folder it may not (so no journal could be made).
    const QString folder = dir.filePath("rofolder"), inReadOnlyFolder = dir.filePath("rofolder/lup.db");
    // The subfolders rofile and rofolder come into being here too, together with their databases.
    for (const QString& p : {unreadable, readOnly, inReadOnlyFolder})
        ASSERT_TRUE(ensureDatabase(p, "EN"));
    // One row goes in while both files are still writable; it is the rows=1 expected at the end.
    for (const QString& p : {readOnly, inReadOnlyFolder}) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(p).constData(), &db);
        sqlite3_exec(db, "insert into Birthdays (Name) values ('alt')", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // These modes suit a run as root, where the checks happen as another user and the bits for
    // others decide: none on the first file, read only on the second, and a writable file in a
    // folder without write permission for the third.
    ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(fileFolder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(inReadOnlyFolder).constData(), 0666), 0);
    // When not root, the user running the test owns everything, so the owner's bits decide and the
    // else branch takes those away instead.
    if (::geteuid() == 0) {
        // nobody owns the file in the read-only folder, so only the folder stops it writing.
        ASSERT_EQ(::chown(QFile::encodeName(inReadOnlyFolder).constData(), 65534, 65534), 0);
    } else {
        ::chmod(QFile::encodeName(unreadable).constData(), 0);
        ::chmod(QFile::encodeName(readOnly).constData(), 0444);
        ::chmod(QFile::encodeName(fileFolder).constData(), 0755);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    }
    // Taken after the row was added and the modes were set, so a later difference could only come
    // from the attempts below.
    const QByteArray before = fileBytes(readOnly);
    const auto result = runUnprivileged([&] {
        return connectAndWrite(unreadable) + "\n" + connectAndWrite(readOnly) + "\n" + connectAndWrite(inReadOnlyFolder);
    });
    if (!result) GTEST_SKIP() << "cannot drop privileges to nobody here; the no-permission case is not run";
    const QStringList lines = QString::fromStdString(*result).split('\n');
    // ASSERT, since the lines are indexed next.
    ASSERT_EQ(lines.size(), 3) << *result;
    EXPECT_EQ(lines[0].toStdString(), "error: unable to open database file: " + unreadable.toStdString());
    EXPECT_EQ(lines[1].toStdString(), "ro=1 rows=1 write=attempt to write a readonly database");
    // The mode of this file allows writing; it is the folder that makes the connection report
    // ro=1.
    EXPECT_EQ(lines[2].toStdString(), "ro=1 rows=1 write=attempt to write a readonly database");
    EXPECT_EQ(fileBytes(readOnly), before);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST_F(DatabaseTest, AWritableFileIsNotReadOnly) {
    EXPECT_FALSE(connection.readOnly());
    connection.setConnected(false);
    // Unlike handle(), readOnly() can be asked while disconnected and then answers false.
    EXPECT_FALSE(connection.readOnly());
}

TEST_F(DatabaseTest, ALockHeldBrieflyByAnotherProcessIsWaitedFor) {
    sqlite3* other = nullptr;
    // A second SQLite handle plays the other process. Opened without the create flag, it fails if
    // the file is missing instead of making a new one.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO Birthdays (Name) VALUES ('other');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // The exclusive lock is already held when the thread starts, so the insert below meets it
    // unless it begins after the 300 ms. The wait allowed is 5000 ms.
    std::thread releaser([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    Query q(connection);
    q.SQL.Add("insert into Birthdays (Name) values ('mine')");
    int changed = -1;
    EXPECT_NO_THROW(changed = q.ExecSQL());
    // The join has to come before the close, because the thread still uses the handle for its
    // COMMIT.
    releaser.join();
    sqlite3_close(other);
    // Only the row of this statement counts, not the one the other handle inserted.
    EXPECT_EQ(changed, 1);
}

TEST_F(DatabaseTest, TransactionRolledBackLeavesTheFileAsBefore) {
    const QByteArray before = fileBytes(path);
    {
        // No Commit follows, so leaving the block rolls back both statements. Comparing the whole
        // file covers the insert and the changed language alike.
        Transaction t(connection);
        connection.exec("insert into Birthdays (Name) values ('weg'); update Data set Language = 'EN'");
    }
    EXPECT_EQ(fileBytes(path), before);

    {
        Transaction t(connection);
        connection.exec("insert into Birthdays (Name) values ('bleibt')");
        t.Commit();
        EXPECT_TRUE(t.committed());
    }
    Query q(connection);
    // All names in one text: had the first insert survived, 'weg' would appear beside 'bleibt'.
    q.SQL.Add("select group_concat(Name) as names from Birthdays");
    q.Open();
    EXPECT_EQ(q.FieldByName("names").AsString(), "bleibt");

    // The guard survives a connection that went away under it.
    auto guard = std::make_unique<Transaction>(connection);
    connection.setConnected(false);
    // The reset runs the guard's destructor at this point, with its transaction uncommitted and
    // the connection already closed.
    EXPECT_NO_THROW(guard.reset());
}

} // namespace
