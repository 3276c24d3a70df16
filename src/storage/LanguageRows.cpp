/*
 * Adds the default Language rows that an existing database lacks, over a connection of its own. A
 * first look without a transaction ends the call when nothing is missing, so no write lock is
 * taken then. A read-only file or a table with other columns is left unchanged, with the reason in
 * leftAlone. The inserts share one transaction and go in together or not at all. insertLanguageRow
 * leaves the transaction to its caller, as ensureDatabase uses it too.
 */
#include "storage/LanguageRows.h"

#include "storage/SqliteUtil.h"

#include <QFile>
#include <QSet>

namespace lup::storage {

namespace {

using Db = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

detail::StmtPtr prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    detail::check(db, sqlite3_prepare_v2(db, sql, -1, &raw, nullptr));
    return detail::StmtPtr(raw);
}

// The first column of every row the statement yields.
QStringList firstColumn(sqlite3* db, const char* sql) {
    const detail::StmtPtr stmt = prepare(db, sql);
    QStringList values;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
        // Copied at once, because SQLite's pointer is valid only until the next step; NULL becomes
        // an empty string.
        values << (text ? QString::fromUtf8(text) : QString());
    }
    detail::check(db, rc);
    return values;
}

// The rows whose code the table does not hold in any case.
std::vector<const detail::LanguageRow*> missingRows(sqlite3* db) {
    QSet<QString> present;
    for (const QString& code : firstColumn(db, "SELECT Language FROM Language"))
        present.insert(code.toUpper());
    std::vector<const detail::LanguageRow*> missing;
    for (const detail::LanguageRow* row : detail::defaultLanguageRows())
        if (!present.contains(QString::fromUtf8(row->Language).toUpper())) missing.push_back(row);
    return missing;
}

bool hasExactlyTheRowsColumns(sqlite3* db) {
    QStringList columns = firstColumn(db, "SELECT name FROM pragma_table_info('Language') WHERE name <> '_id'");
    QStringList expected;
    for (const detail::LanguageColumn& column : detail::languageColumns())
        expected << QString::fromUtf8(column.name);
    // Order and case do not matter, since the INSERT names its columns and SQLite ignores case in
    // them. One column more or less is enough to differ.
    columns.sort(Qt::CaseInsensitive);
    expected.sort(Qt::CaseInsensitive);
    return columns.join(QLatin1Char(',')).compare(expected.join(QLatin1Char(',')), Qt::CaseInsensitive) == 0;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) detail::throwSqlite(db, sqlite3_errcode(db));
}

// Rolls back unless committed; never throws.
class Rollback {
public:
    explicit Rollback(sqlite3* db) : m_db(db) {}
    ~Rollback() {
        if (m_db) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        // m_db is cleared only after COMMIT has succeeded; if it throws, the destructor still
        // rolls back.
        exec(m_db, "COMMIT");
        m_db = nullptr;
    }

private:
    sqlite3* m_db;
};

} // namespace

namespace detail {

void insertLanguageRow(sqlite3* db, const LanguageRow& row) {
    QStringList names, holders;
    for (const LanguageColumn& column : languageColumns()) {
        names << QString::fromUtf8(column.name);
        holders << QStringLiteral("?");
    }
    const QByteArray sql = QStringLiteral("INSERT INTO Language (%1) VALUES (%2)")
                               .arg(names.join(QStringLiteral(", ")), holders.join(QStringLiteral(", ")))
                               .toUtf8();
    const StmtPtr stmt = prepare(db, sql.constData());
    // SQLite counts parameters from 1. Both loops follow languageColumns(), so parameter 1 is
    // Language and 19 is Message8.
    int index = 1;
    for (const LanguageColumn& column : languageColumns())
        check(db, sqlite3_bind_text(stmt.get(), index++, row.*column.text, -1, SQLITE_STATIC));
    check(db, sqlite3_step(stmt.get()));
}

} // namespace detail

AddedLanguageRows addMissingLanguageRows(const QString& path, int busyTimeoutMs) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Owns the handle before rc is looked at, because a failed open can leave one that still has
    // to be closed.
    const Db db(raw, &sqlite3_close);
    if (rc != SQLITE_OK) detail::throwSqlite(raw, rc);
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);

    AddedLanguageRows result;
    if (missingRows(db.get()).empty()) return result;
    // A successful open does not prove that writing is possible: SQLite falls back to reading only
    // when the file is write-protected.
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        result.leftAlone = QStringLiteral("the database is read-only");
        return result;
    }
    if (!hasExactlyTheRowsColumns(db.get())) {
        result.leftAlone = QStringLiteral("its Language table has other columns than this version's rows");
        return result;
    }
    // Asked again inside the transaction: another process may have added rows meanwhile.
    exec(db.get(), "BEGIN IMMEDIATE");
    // Created only once BEGIN has succeeded, and after db, so that a rollback runs before the
    // connection is closed.
    Rollback transaction(db.get());
    for (const detail::LanguageRow* row : missingRows(db.get())) {
        detail::insertLanguageRow(db.get(), *row);
        result.added << QString::fromUtf8(row->Language);
    }
    transaction.commit();
    return result;
}

} // namespace lup::storage
