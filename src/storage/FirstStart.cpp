/*
 * Builds a complete database beside its final path and then moves it there, so the final name
 * appears only with finished content. ensureDatabase returns early when the path exists; otherwise
 * it makes the folders, lets buildDatabase fill a temporary file in one transaction, closes it and
 * calls moveIntoPlace. If a step throws or another process is faster, TempFileGuard removes the
 * temporary file. The language functions choose the code stored in the Data row, with EN as the
 * fallback.
 */
#include "storage/FirstStart.h"

#include "storage/DbError.h"
#include "storage/DefaultTexts.h"
#include "storage/LanguageRows.h"
#include "storage/SqliteUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lup::storage {

namespace {

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The SQLite code that stands for a system error, so that callers can tell a full disk from the rest.
int sqliteCodeFor(int err) {
    return err == ENOSPC || err == EDQUOT ? SQLITE_FULL : SQLITE_CANTOPEN;
}

// Creates every missing folder of the path with mode 0700 (folders that exist keep theirs).
void makeFolders(const QString& folder) {
    if (folder.isEmpty() || folder == QLatin1String(".")) return;
    const QStringList parts = folder.split(QLatin1Char('/'));
    // For "/a/b" the parts are "", "a" and "b", so current grows from "/" to "/a" to "/a/b"; a
    // relative "a/b" gives "a", then "a/b".
    QString current = folder.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        if (part.isEmpty()) continue;
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('/'))) current += QLatin1Char('/');
        current += part;
        if (::mkdir(QFile::encodeName(current).constData(), 0700) != 0 && errno != EEXIST) {
            const int err = errno;
            throw DbError(QStringLiteral("Der Ordner '%1' kann nicht angelegt werden: %2").arg(current, systemError(err)),
                          sqliteCodeFor(err));
        }
    }
}

const char* const kSchema = R"sql(
CREATE TABLE Birthdays (_id INTEGER PRIMARY KEY, Name TEXT, Birthday TEXT, NoYear INTEGER);
CREATE INDEX BirthdaysName ON Birthdays (Name);
CREATE TABLE Data (_id INTEGER PRIMARY KEY, Language TEXT, Reminder1 INTEGER, Reminder2 INTEGER,
                   Reminder3 INTEGER, Reminder4 INTEGER);
)sql";

void execOrThrow(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) detail::throwSqlite(db, sqlite3_errcode(db));
}

void bindText(sqlite3* db, sqlite3_stmt* stmt, int index, const char* utf8) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so the text must live until
    // the statement has run.
    detail::check(db, sqlite3_bind_text(stmt, index, utf8, -1, SQLITE_STATIC));
}

void buildDatabase(sqlite3* db, const QString& languageCode) {
    execOrThrow(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL; BEGIN;");
    execOrThrow(db, kSchema);

    QStringList columns;
    for (const detail::LanguageColumn& column : detail::languageColumns())
        columns << QString::fromUtf8(column.name) + QStringLiteral(" TEXT");
    execOrThrow(db, QStringLiteral("CREATE TABLE Language (_id INTEGER PRIMARY KEY, %1);")
                        .arg(columns.join(QStringLiteral(", ")))
                        .toUtf8()
                        .constData());
    for (const detail::LanguageRow* row : detail::defaultLanguageRows())
        detail::insertLanguageRow(db, *row);

    sqlite3_stmt* raw = nullptr;
    detail::check(db, sqlite3_prepare_v2(db,
                                         "INSERT INTO Data (_id, Language, Reminder1, Reminder2, Reminder3, Reminder4) "
                                         "VALUES (1, ?, 1, 0, 0, 0)",
                                         -1, &raw, nullptr));
    // Finalized when this function returns, before ensureDatabase closes the connection:
    // sqlite3_close fails with SQLITE_BUSY while a statement is left.
    detail::StmtPtr data(raw);
    const QByteArray code = languageCode.toUtf8();
    bindText(db, data.get(), 1, code.constData());
    detail::check(db, sqlite3_step(data.get()));
    execOrThrow(db, "COMMIT;");
}

// Removes the temporary file (and a journal SQLite may have left) unless the rename has happened.
class TempFileGuard {
public:
    explicit TempFileGuard(QByteArray path) : m_path(std::move(path)) {}
    ~TempFileGuard() {
        if (m_path.isEmpty()) return;
        ::unlink(m_path.constData());
        ::unlink((m_path + "-journal").constData());
    }
    void release() { m_path.clear(); }

private:
    QByteArray m_path;
};

// Puts the finished file in place without ever replacing a file another process made meanwhile.
// Returns false when the target exists.
bool moveIntoPlace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // EINVAL and ENOSYS mean that the file system or the kernel does not support the call with
    // this flag, and lead to the hard link below; other errors are final.
    if (errno != EINVAL && errno != ENOSYS) {
        const int err = errno;
        throw DbError(QStringLiteral("Die Datenbank '%1' kann nicht angelegt werden: %2")
                          .arg(QFile::decodeName(to), systemError(err)),
                      sqliteCodeFor(err));
    }
    // A file system without RENAME_NOREPLACE: a hard link fails the same way when the target exists.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST) return false;
    const int err = errno;
    throw DbError(
        QStringLiteral("Die Datenbank '%1' kann nicht angelegt werden: %2").arg(QFile::decodeName(to), systemError(err)),
        sqliteCodeFor(err));
}

// Writes the folder's new entry to disk, so that the file name survives a power loss. Errors are
// ignored, as the finished database is already in place.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString languageCodeForLocale(const QString& name) {
    // Anchored at the start only: "pt_BR.UTF-8" gives "pt" and "BR" and the rest is ignored. "C"
    // matches too, but no row has that code.
    static const QRegularExpression parts(QStringLiteral("^([A-Za-z]+)(?:_([A-Za-z]+))?"));
    const QRegularExpressionMatch match = parts.match(name);
    if (!match.hasMatch()) return QString();
    const QString language = match.captured(1).toUpper();
    // The row is Simplified Chinese; where Traditional characters are written, English is the better guess.
    static const QStringList traditional = {QStringLiteral("TW"), QStringLiteral("HK"), QStringLiteral("MO")};
    if (language == QLatin1String("ZH") && traditional.contains(match.captured(2).toUpper())) return QString();
    for (const detail::LanguageRow* row : detail::defaultLanguageRows())
        if (language == QLatin1String(row->Language)) return language;
    return QString();
}

QString languageCodeFor(const EnvLookup& env) {
    // gettext's order: LANGUAGE first, unless the messages locale (LC_ALL, LC_MESSAGES, LANG, as
    // setlocale resolves it) is C, where LANGUAGE counts for nothing.
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = env(name);
        if (!locale.isEmpty()) break;
    }
    const bool cLocale = locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX");
    // Only the first entry counts: "sv:de" gives "sv", which has no row, so the result is EN and
    // not DE.
    const QString firstLanguage = env("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    const QString name = !cLocale && !firstLanguage.isEmpty() ? firstLanguage : locale;
    const QString code = languageCodeForLocale(name);
    return code.isEmpty() ? QStringLiteral("EN") : code;
}

QString defaultLanguageCode() {
    return languageCodeFor(processEnvironment());
}

bool ensureDatabase(const QString& path, const QString& languageCode) {
    const QByteArray target = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link whose target is missing counts as existing
    // and is left alone. ENOTDIR goes on, and making the folders or the temporary file then
    // reports it.
    if (::lstat(target.constData(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return false; // it exists (or cannot be looked at: the connect reports that)

    const QString folder = QFileInfo(path).path();
    makeFolders(folder);

    // In the target's own folder, so that the move stays within one file system. mkstemp writes
    // the chosen name over the X characters.
    QByteArray temp = target + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int err = errno;
        throw DbError(QStringLiteral("Die Datenbank '%1' kann nicht angelegt werden: %2").arg(path, systemError(err)),
                      sqliteCodeFor(err));
    }
    ::close(fd);
    // Declared before db, so that on an exception the connection is closed first and the file
    // removed afterwards. It must copy the path after mkstemp has filled in the name.
    TempFileGuard guard(temp);

    sqlite3* raw = nullptr;
    // The empty file left by mkstemp counts as a new database for SQLite, so SQLITE_OPEN_CREATE is
    // not needed.
    const int rc = sqlite3_open_v2(temp.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, &sqlite3_close);
    if (rc != SQLITE_OK) detail::throwSqlite(raw, rc);
    buildDatabase(db.get(), languageCode);
    // Closed by hand and not by the destructor, so that a failure is reported and stops the move.
    if (sqlite3_close(db.release()) != SQLITE_OK)
        throw DbError(QStringLiteral("Die Datenbank '%1' kann nicht geschlossen werden").arg(path), SQLITE_IOERR);

    if (!moveIntoPlace(temp, target)) return false; // another process made it first; the guard removes ours
    guard.release();
    syncFolder(folder);
    return true;
}

} // namespace lup::storage
