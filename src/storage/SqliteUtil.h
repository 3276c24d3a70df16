// Private helpers of the storage layer around the SQLite C API: owning handles, error checks and
// identifier quoting. Not part of the public interface (it includes <sqlite3.h>).
#pragma once

#include "storage/DbError.h"

#include <QString>
#include <memory>
#include <sqlite3.h>

namespace lup::storage::detail {

struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Throws DbError with the connection's current message and code.
[[noreturn]] inline void throwSqlite(sqlite3* db, int rc) {
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw DbError(QString::fromUtf8(msg), db ? sqlite3_errcode(db) : rc);
}

inline void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throwSqlite(db, rc);
}

// A name as an SQL identifier, inner quotes doubled, so no name can change the statement. Backquotes
// rather than double quotes: SQLite reads a double-quoted name that matches no column as a string
// literal, which would turn a misspelt ordering column into a silent constant.
inline QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

// Resets a statement and clears its bindings when the scope ends, so it holds no lock and no value.
class StmtResetter {
public:
    explicit StmtResetter(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~StmtResetter() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    StmtResetter(const StmtResetter&) = delete;
    StmtResetter& operator=(const StmtResetter&) = delete;

private:
    sqlite3_stmt* m_stmt;
};

} // namespace lup::storage::detail
