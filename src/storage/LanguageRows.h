// The Language rows of an existing database: the rows of the languages it lacks are added, the rows
// it has are never changed. Adding rows leaves the file's schema as it is.
#pragma once

#include "storage/DefaultTexts.h"

#include <QString>
#include <QStringList>

struct sqlite3;

namespace lup::storage {

struct AddedLanguageRows {
    QStringList added; // codes of the rows added, in the order of kLanguageSelection
    QString leftAlone; // why rows are missing but nothing was written; empty otherwise
};

// Adds to the database at path every row of detail::defaultLanguageRows() whose code the Language
// table lacks (codes compared without regard to case), in one transaction. Nothing is written when
// no row is missing, when the file is read-only, or when the table's columns are not exactly those
// of the rows (a file of another version keeps what it has): the last two say so in leftAlone.
// Waits at most busyTimeoutMs for another process's lock. Throws DbError (SQLite's message and code)
// when the file cannot be opened or read or the rows cannot be written; the file is then unchanged.
AddedLanguageRows addMissingLanguageRows(const QString& path, int busyTimeoutMs = 100);

namespace detail {
// Inserts row into the Language table of db with every column bound as a parameter.
void insertLanguageRow(sqlite3* db, const LanguageRow& row);
} // namespace detail

} // namespace lup::storage
