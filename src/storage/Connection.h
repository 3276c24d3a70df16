// The one connection to the database file: parameters, the before-connect hook and the pragmas
// applied on every connect. Owns the sqlite3 handle and a cache of prepared statements.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace lup::storage {

// What kind of failure an SQLite result code stands for, as far as a user can do something about it.
// CannotOpen: the file or its folder could not be opened or made (missing, no permission).
enum class FailureKind { Other, DiskFull, Busy, ReadOnly, CannotOpen };
FailureKind failureKindOf(int sqliteCode) noexcept;

struct ConnectionParams {
    QString Database;               // path of the file; set by the BeforeConnect hook
    QString DriverID = "SQLite";    // only SQLite is supported
    QString LockingMode = "Normal"; // "Normal" or "Exclusive"
    int BusyTimeoutMs = 5000;       // how long a lock held by another process is waited for
};

// Used from one thread at a time (the UI thread); other threads need a connection of their own.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnectionParams Params;

    // Runs before every connect, with this connection; may set Params.Database.
    std::function<void(Connection&)> BeforeConnect;

    // false closes the file; true runs BeforeConnect, opens Params.Database for reading and writing
    // (creating a missing file) and applies the pragmas in their order:
    // cache_size = 10000, locking_mode, synchronous = FULL, journal_mode = DELETE, foreign_keys = ON,
    // plus a busy timeout (Params.BusyTimeoutMs) so that a short lock held by another process is waited for.
    // A file that can be read but not written (or whose folder is not writable, so no journal can be
    // made) is still opened, for reading only: readOnly() tells, and every write fails with SQLite's
    // "attempt to write a readonly database".
    // Throws DbError with SQLite's message and the path when the file cannot be opened or configured.
    void setConnected(bool connected);
    bool connected() const noexcept;
    // Connected to a file that cannot be written.
    bool readOnly() const noexcept;
    // Changes how long a lock is waited for, now and on later connects.
    void setBusyTimeout(int milliseconds);

    // Runs statements without result rows (schema, pragmas, BEGIN/COMMIT). Throws DbError.
    void exec(const QString& sql);

    // Gives back the page cache's memory that no statement holds (an import fills the cache; later
    // reads fill it again as far as they need). Nothing when not connected.
    void releaseMemory() noexcept;

    // Raw handle for the layer's own classes; throws DbError when not connected.
    sqlite3* handle() const;

    // A prepared statement for this text, reset and with its bindings cleared; kept in a cache keyed
    // by the text so repeated statements are compiled once. The connection keeps ownership.
    // Throws DbError with SQLite's message when the text does not compile.
    sqlite3_stmt* prepareCached(const QByteArray& sqlUtf8);

    // The cached statement for exactly this text, reset and with its bindings cleared; nullptr when
    // none is cached. Does not prepare anything.
    sqlite3_stmt* cachedStatement(const QByteArray& sqlUtf8);
    // Puts a statement prepared on this connection into the cache under this text (the whole text it
    // was prepared from) and takes ownership of it; returns it.
    sqlite3_stmt* keepStatement(const QByteArray& sqlUtf8, sqlite3_stmt* stmt);

    // Changes whenever a cached statement may have been finalized (a close, a replaced entry): a
    // statement pointer kept together with the generation it was taken in is valid while it is the same.
    uint64_t statementGeneration() const noexcept;

    // Number of rows changed by the last statement run on this connection.
    int changes() const;
    // SQLite's primary result code of the last call on this connection that failed; 0 when not connected.
    int lastErrorCode() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lup::storage
