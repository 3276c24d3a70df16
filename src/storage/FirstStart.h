// First start: when the database file does not exist, its folder (mode 0700) and a complete
// database are made under a temporary name and renamed into place. An existing file is never touched.
#pragma once

#include "storage/DbPath.h"

#include <QString>

namespace lup::storage {

// "DE" when the language of LC_MESSAGES (as setlocale resolves LC_ALL, LC_MESSAGES, LANG) is German,
// otherwise "EN".
QString defaultLanguageCode();
// The same rule for the given environment.
QString languageCodeFor(const EnvLookup& env);

// Creates path with the schema, the settings row and the DE and EN language rows when path does not
// exist. Returns true when it created the file. Throws DbError (with the system's or SQLite's message)
// when the folder or the file cannot be made; its code is SQLite's, or SQLITE_FULL for a full disk and
// SQLITE_CANTOPEN for other system errors.
bool ensureDatabase(const QString& path, const QString& languageCode = defaultLanguageCode());

} // namespace lup::storage
