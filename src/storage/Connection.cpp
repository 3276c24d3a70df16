#include "storage/Connection.h"

#include "storage/SqliteUtil.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

namespace lup::storage {

using detail::StmtPtr;

namespace {

struct DbCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};

struct ByteArrayHash {
    size_t operator()(const QByteArray& key) const noexcept { return qHash(key); }
};

// Whether this process may create files (the rollback journal) in the folder of path.
bool folderWritable(const QString& path) {
    const QString folder = QFileInfo(path).path();
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

struct Connection::Impl {
    // Declared first so the statements are finalized before the handle closes.
    std::unique_ptr<sqlite3, DbCloser> db;
    std::unordered_map<QByteArray, StmtPtr, ByteArrayHash> cache;
    bool readOnly = false;
    uint64_t generation = 0;

    void close() noexcept {
        ++generation;
        cache.clear();
        db.reset();
        readOnly = false;
    }
};

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection() {
    d->close();
}

bool Connection::connected() const noexcept {
    return d->db != nullptr;
}

bool Connection::readOnly() const noexcept {
    return d->db != nullptr && d->readOnly;
}

void Connection::setBusyTimeout(int milliseconds) {
    Params.BusyTimeoutMs = milliseconds;
    if (d->db) sqlite3_busy_timeout(d->db.get(), milliseconds);
}

void Connection::setConnected(bool connected) {
    if (!connected) {
        d->close();
        return;
    }
    if (d->db) return;
    if (BeforeConnect) BeforeConnect(*this);
    if (Params.DriverID.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("Treiber '%1' wird nicht unterstützt").arg(Params.DriverID));
    if (Params.Database.isEmpty()) throw DbError(QStringLiteral("Kein Datenbankpfad angegeben"));
    QString lockingMode;
    if (Params.LockingMode.compare(QLatin1String("Normal"), Qt::CaseInsensitive) == 0)
        lockingMode = QStringLiteral("NORMAL");
    else if (Params.LockingMode.compare(QLatin1String("Exclusive"), Qt::CaseInsensitive) == 0)
        lockingMode = QStringLiteral("EXCLUSIVE");
    else
        throw DbError(QStringLiteral("Ungültiger LockingMode '%1'").arg(Params.LockingMode));

    const QByteArray path = QFile::encodeName(Params.Database);
    sqlite3* raw = nullptr;
    // No per-call mutex: a Connection (with its statement cache) belongs to one thread anyway.
    const int rc = sqlite3_open_v2(path.constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the code is checked: a failed open still has to be closed.
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    auto fail = [&](const QString& message, int code) -> void {
        throw DbError(QStringLiteral("%1: %2").arg(message, Params.Database), code);
    };
    if (rc != SQLITE_OK)
        fail(QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)), raw ? sqlite3_errcode(raw) : rc);
    sqlite3_busy_timeout(db.get(), Params.BusyTimeoutMs);

    // The order matters: locking mode before the first read, journal mode after it.
    const QString pragmas[] = {
        QStringLiteral("PRAGMA cache_size = 10000"), QStringLiteral("PRAGMA locking_mode = %1").arg(lockingMode),
        QStringLiteral("PRAGMA synchronous = FULL"), QStringLiteral("PRAGMA journal_mode = DELETE"),
        QStringLiteral("PRAGMA foreign_keys = ON"),
    };
    for (const QString& pragma : pragmas) {
        if (sqlite3_exec(db.get(), pragma.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db.get())), sqlite3_errcode(db.get()));
    }
    // Reading the schema proves the file is a database we can use now, not at the first statement.
    if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db.get())), sqlite3_errcode(db.get()));
    // SQLite falls back to reading only when the file is not writable. A folder that is not writable
    // lets it open the file for writing, but the first write would fail for want of a journal: such a
    // file is read-only too, and query_only makes every write fail the same clear way.
    const bool readOnly = sqlite3_db_readonly(db.get(), "main") == 1 || !folderWritable(Params.Database);
    if (readOnly && sqlite3_exec(db.get(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db.get())), sqlite3_errcode(db.get()));
    d->db = std::move(db);
    d->readOnly = readOnly;
}

void Connection::exec(const QString& sql) {
    sqlite3* db = handle();
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw DbError(message, sqlite3_errcode(db));
    }
}

void Connection::releaseMemory() noexcept {
    if (d->db) sqlite3_db_release_memory(d->db.get());
}

sqlite3* Connection::handle() const {
    if (!d->db) throw DbError(QStringLiteral("Keine Verbindung zur Datenbank"));
    return d->db.get();
}

sqlite3_stmt* Connection::cachedStatement(const QByteArray& sqlUtf8) {
    handle();
    auto it = d->cache.find(sqlUtf8);
    if (it == d->cache.end()) return nullptr;
    sqlite3_reset(it->second.get());
    sqlite3_clear_bindings(it->second.get());
    return it->second.get();
}

sqlite3_stmt* Connection::keepStatement(const QByteArray& sqlUtf8, sqlite3_stmt* stmt) {
    StmtPtr owned(stmt);
    handle();
    const auto it = d->cache.try_emplace(sqlUtf8).first;
    // Replacing an entry finalizes the old statement; nothing holds it between calls.
    if (it->second) ++d->generation;
    it->second = std::move(owned);
    return it->second.get();
}

sqlite3_stmt* Connection::prepareCached(const QByteArray& sqlUtf8) {
    sqlite3* db = handle();
    if (sqlite3_stmt* cached = cachedStatement(sqlUtf8)) return cached;
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(db, sqlUtf8.constData(), int(sqlUtf8.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    StmtPtr stmt(raw);
    detail::check(db, rc);
    if (!stmt) throw DbError(QStringLiteral("Leere Anweisung"));
    // Only one statement is run; a second one after it would be silently ignored, so it is an error.
    if (tail && *tail) {
        sqlite3_stmt* rest = nullptr;
        const int restRc = sqlite3_prepare_v2(db, tail, -1, &rest, nullptr);
        StmtPtr restStmt(rest);
        detail::check(db, restRc);
        if (restStmt)
            throw DbError(QStringLiteral("Nur eine Anweisung erlaubt: %1").arg(QString::fromUtf8(tail).trimmed()));
    }
    return d->cache.emplace(sqlUtf8, std::move(stmt)).first->second.get();
}

uint64_t Connection::statementGeneration() const noexcept {
    return d->generation;
}

int Connection::changes() const {
    return sqlite3_changes(handle());
}

int Connection::lastErrorCode() const noexcept {
    return d->db ? (sqlite3_errcode(d->db.get()) & 0xff) : 0;
}

FailureKind failureKindOf(int sqliteCode) noexcept {
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return FailureKind::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureKind::Busy;
    case SQLITE_READONLY:
        return FailureKind::ReadOnly;
    case SQLITE_CANTOPEN:
        return FailureKind::CannotOpen;
    default:
        return FailureKind::Other;
    }
}

} // namespace lup::storage
