// First start: when the database file does not exist, its folder (mode 0700) and a complete
// database are made under a temporary name and renamed into place. An existing file is never touched.
#pragma once

#include "storage/DbPath.h"

#include <QString>

namespace lup::storage {

// The code of the Language row in the user's language, "EN" when there is none: the language of the
// first entry of LANGUAGE, otherwise of the messages locale (LC_ALL, LC_MESSAGES, LANG, the first one
// set); LANGUAGE counts for nothing when that locale is C or unset, as in gettext.
QString defaultLanguageCode();
// The same rule for the given environment.
QString languageCodeFor(const EnvLookup& env);
// The code of the row for a locale or language name such as "pt_BR.UTF-8", "fr" or "zh_CN"; empty
// when no row has that language (Chinese of Taiwan, Hong Kong and Macao included: the row is Simplified).
QString languageCodeForLocale(const QString& name);

// Creates path with the schema, the settings row and every Language row when path does not exist.
// Returns true when it created the file. Throws DbError (with the system's or SQLite's message)
// when the folder or the file cannot be made; its code is SQLite's, or SQLITE_FULL for a full disk and
// SQLITE_CANTOPEN for other system errors.
bool ensureDatabase(const QString& path, const QString& languageCode = defaultLanguageCode());

} // namespace lup::storage
