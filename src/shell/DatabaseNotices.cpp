/*
 * Checks the settings row of the Data cursor and words the messages about a database that cannot
 * be read, written or opened. checkSettingsRow only gathers its findings in a SettingsRowProblem;
 * settingsRowProblemText turns that value into text, so the check itself shows nothing. No state
 * is kept between calls: each text function builds its string anew through BuiltIn::tr.
 */
#include "shell/DatabaseNotices.h"

#include "shell/Translations.h"
#include "storage/DbError.h"
#include "storage/Table.h"

namespace lup::shell {

namespace {

// An optional sign and ASCII digits (a final line break allowed), as "^[+-]?[0-9]+$" matches. Checked
// by hand: the first regular expression of a run costs the start-up the pattern engine's pages.
bool isWholeNumber(QStringView text) {
    // Only one line break comes off: "7\n" passes, while "7\n\n" fails at the digit loop.
    if (text.endsWith(u'\n')) text.chop(1);
    if (text.startsWith(u'+') || text.startsWith(u'-')) text = text.mid(1);
    // "", "+" and "\n" end here; the loop below would find nothing to refuse in them and let them
    // pass.
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

SettingsRowProblem checkSettingsRow(const storage::Table& tblData) {
    SettingsRowProblem problem;
    // A closed cursor gives an empty problem, so any() is false although no column was looked at.
    if (!tblData.Active()) return problem;
    if (tblData.IsEmpty()) {
        problem.missingRow = true;
        return problem;
    }
    // The reminders read the first row.
    for (const char* column : {"Reminder1", "Reminder2", "Reminder3", "Reminder4"}) {
        // The try stands inside the loop so that one missing column does not keep the later ones
        // from being checked.
        try {
            const storage::Field field = tblData.FieldByName(QLatin1String(column));
            if (!field.IsNull() && isWholeNumber(field.AsString())) continue;
        } catch (const storage::DbError&) {
            // a missing column is as unusable as an empty one
        }
        // Reached by NULL, by text and by a caught DbError alike. Reminder2 NULL and Reminder4
        // "abc" give "Reminder2, Reminder4".
        problem.unusableColumns << QLatin1String(column);
    }
    return problem;
}

QString settingsRowProblemText(const SettingsRowProblem& problem) {
    // Ask any() first: an empty problem would get the second wording with no column named.
    const QString what =
        problem.missingRow
            ? BuiltIn::tr("The table Data holds no settings row")
            : BuiltIn::tr("In the table Data the settings %1 are missing, empty or not a number")
                  .arg(problem.unusableColumns.join(QStringLiteral(", ")));
    return BuiltIn::tr("%1: the reminder for tomorrow and the lead times stay off. Today's birthdays are still "
                       "announced.")
        .arg(what);
}

QString readOnlyDatabaseText(const QString& path) {
    return BuiltIn::tr("The database '%1' can only be read: settings and received lists cannot be stored. "
                       "Reminders still come.")
        .arg(path);
}

QString settingsNotStoredText(const QString& path) {
    return BuiltIn::tr("The settings cannot be stored: the database '%1' can only be read.").arg(path);
}

QString settingsNotStoredWithoutDatabaseText() {
    return BuiltIn::tr("The settings cannot be stored: the database is not open.");
}

QString listNotStoredText(companion::StoreFailure failure, const QString& detail) {
    using companion::StoreFailure;
    QString cause;
    switch (failure) {
    case StoreFailure::DiskFull:
        cause = BuiltIn::tr("disk full");
        break;
    case StoreFailure::Locked:
        cause = BuiltIn::tr("the database is locked by another program");
        break;
    case StoreFailure::ReadOnly:
        cause = BuiltIn::tr("the database can only be read");
        break;
    case StoreFailure::MissingColumn:
        cause = BuiltIn::tr("table Birthdays has no column %1").arg(detail);
        break;
    case StoreFailure::None:
    case StoreFailure::Other:
        cause = BuiltIn::tr("database error (%1)").arg(detail);
        break;
    }
    // detail is already inside cause here, so a "%1" within a database message is not replaced
    // again.
    return BuiltIn::tr("The received list could not be stored: %1").arg(cause);
}

QString startupRetryText() {
    return BuiltIn::tr("The database is opened again by itself as soon as it can be; until then there are no "
                       "reminders.");
}

} // namespace lup::shell
