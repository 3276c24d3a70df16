// What the window tells the user about its database: a file that can only be read, a settings row
// that cannot be used, settings that cannot be stored; in the language of the built-in texts
// (Translations.h).
#pragma once

#include "companion/desktop/ListImport.h"

#include <QString>
#include <QStringList>

namespace lup::storage {
class Table;
}

namespace lup::shell {

// What is wrong with the settings row of the Data cursor: no row at all, or columns whose value
// cannot be read as a number (NULL or text). Empty when the row is usable.
struct SettingsRowProblem {
    bool missingRow = false;
    QStringList unusableColumns;
    bool any() const { return missingRow || !unusableColumns.isEmpty(); }
};
SettingsRowProblem checkSettingsRow(const storage::Table& tblData);

QString settingsRowProblemText(const SettingsRowProblem& problem);
QString readOnlyDatabaseText(const QString& path);
QString settingsNotStoredText(const QString& path);
QString settingsNotStoredWithoutDatabaseText();
// "The received list could not be stored: <cause>"; detail: the missing column, or the database's message.
QString listNotStoredText(companion::StoreFailure failure, const QString& detail);
// Added to the error of a start-up that is tried again by itself.
QString startupRetryText();

} // namespace lup::shell
