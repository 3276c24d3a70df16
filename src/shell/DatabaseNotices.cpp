/*
 * Checks the settings row for values the reminders cannot use and words the notices about database
 * trouble. checkSettingsRow() only collects what is wrong, and settingsRowProblemText() turns that
 * result into a sentence, so the check needs no language. The other functions build their text
 * from their arguments alone. Nothing here shows a message or writes to the database; the caller
 * gets a string.
 */
#include "shell/DatabaseNotices.h"

#include "storage/DbError.h"
#include "storage/Table.h"

namespace lup::shell {

namespace {

// The match is exact: "DE" gives German, while "de" and every other code give English.
bool german(const QString& languageCode) {
    return languageCode == QLatin1String("DE");
}

// An optional sign and ASCII digits (a final line break allowed), as "^[+-]?[0-9]+$" matches. Checked
// by hand: the first regular expression of a run costs the start-up the pattern engine's pages.
bool isWholeNumber(QStringView text) {
    // The line break goes first, then one sign, and at least one digit must remain. "+14\n"
    // becomes "14" and passes; "-" becomes empty and fails, and so does "7\n\n", because one break
    // is left. The size of the number is not checked.
    if (text.endsWith(u'\n')) text.chop(1);
    if (text.startsWith(u'+') || text.startsWith(u'-')) text = text.mid(1);
    if (text.isEmpty()) return false;
    // The comparison with '0' to '9' keeps out the digits of other scripts, which QChar::isDigit()
    // would accept.
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

SettingsRowProblem checkSettingsRow(const storage::Table& tblData) {
    SettingsRowProblem problem;
    // A table that is not open cannot be judged, so the result reports no problem.
    if (!tblData.Active()) return problem;
    if (tblData.IsEmpty()) {
        // With no row there are no fields to read, so missingRow is set alone and the column list
        // stays empty.
        problem.missingRow = true;
        return problem;
    }
    // The reminders read the first row.
    for (const char* column : {"Reminder1", "Reminder2", "Reminder3", "Reminder4"}) {
        // The try block sits inside the loop so that one missing column does not end the check of
        // the rest. With "1" in Reminder1, null in Reminder2, no Reminder3 and "x" in Reminder4,
        // the result lists Reminder2, Reminder3 and Reminder4.
        try {
            const storage::Field field = tblData.FieldByName(QLatin1String(column));
            if (!field.IsNull() && isWholeNumber(field.AsString())) continue;
        } catch (const storage::DbError&) {
            // a missing column is as unusable as an empty one
        }
        problem.unusableColumns << QLatin1String(column);
    }
    return problem;
}

QString settingsRowProblemText(const QString& languageCode, const SettingsRowProblem& problem) {
    // Empty when the row itself is missing; that wording does not use it.
    const QString columns = problem.unusableColumns.join(QStringLiteral(", "));
    if (german(languageCode)) {
        const QString what = problem.missingRow
                                 ? QStringLiteral("Die Tabelle Data enthält keine Einstellungszeile")
                                 : QStringLiteral("In der Tabelle Data fehlen die Einstellungen %1 oder sie "
                                                  "sind leer oder keine Zahl")
                                       .arg(columns);
        // Both causes have the same consequence, so the second half of the sentence is shared.
        return what + QStringLiteral(": die Erinnerung für morgen und die Vorlaufzeiten bleiben aus. Geburtstage "
                                     "von heute werden weiter gemeldet.");
    }
    const QString what = problem.missingRow
                             ? QStringLiteral("The table Data holds no settings row")
                             : QStringLiteral("In the table Data the settings %1 are missing, empty or not a number").arg(columns);
    return what + QStringLiteral(": the reminder for tomorrow and the lead times stay off. Today's birthdays are "
                                 "still announced.");
}

QString readOnlyDatabaseText(const QString& languageCode, const QString& path) {
    if (german(languageCode))
        return QStringLiteral("Die Datenbank '%1' kann nur gelesen werden: Einstellungen und empfangene Listen "
                              "können nicht gespeichert werden. Erinnert wird weiterhin.")
            .arg(path);
    return QStringLiteral("The database '%1' can only be read: settings and received lists cannot be stored. "
                          "Reminders still come.")
        .arg(path);
}

QString settingsNotStoredText(const QString& languageCode, const QString& path) {
    if (german(languageCode))
        return QStringLiteral("Die Einstellungen können nicht gespeichert werden: die Datenbank '%1' kann nur "
                              "gelesen werden.")
            .arg(path);
    return QStringLiteral("The settings cannot be stored: the database '%1' can only be read.").arg(path);
}

// The meaning of detail depends on failure: the column's name for MissingColumn, the error's text
// for None and Other. The remaining causes ignore it.
QString listNotStoredText(const QString& languageCode, companion::StoreFailure failure, const QString& detail) {
    using companion::StoreFailure;
    const bool de = german(languageCode);
    QString cause;
    // There is no default label, so a compiler that checks enum switches can point out a new
    // StoreFailure value; without a case of its own it would leave the cause empty.
    switch (failure) {
    case StoreFailure::DiskFull:
        cause = de ? QStringLiteral("Datenträger voll") : QStringLiteral("disk full");
        break;
    case StoreFailure::Locked:
        cause = de ? QStringLiteral("die Datenbank ist von einem anderen Programm gesperrt")
                   : QStringLiteral("the database is locked by another program");
        break;
    case StoreFailure::ReadOnly:
        cause = de ? QStringLiteral("die Datenbank kann nur gelesen werden")
                   : QStringLiteral("the database can only be read");
        break;
    case StoreFailure::MissingColumn:
        cause = de ? QStringLiteral("in der Tabelle Birthdays fehlt die Spalte %1").arg(detail)
                   : QStringLiteral("table Birthdays has no column %1").arg(detail);
        break;
    // None is worded like Other, so the sentence has a cause even when no particular failure was
    // recorded.
    case StoreFailure::None:
    case StoreFailure::Other:
        cause = de ? QStringLiteral("Datenbankfehler (%1)").arg(detail) : QStringLiteral("database error (%1)").arg(detail);
        break;
    }
    // The parentheses matter: + binds tighter than ?:, so without them the cause would be added to
    // the English text only.
    return (de ? QStringLiteral("Die empfangene Liste konnte nicht gespeichert werden: ")
               : QStringLiteral("The received list could not be stored: ")) +
           cause;
}

QString startupRetryText(const QString& languageCode) {
    if (german(languageCode))
        return QStringLiteral("Die Datenbank wird von selbst erneut geöffnet, sobald es geht; bis dahin wird nicht "
                              "erinnert.");
    return QStringLiteral("The database is opened again by itself as soon as it can be; until then there are no "
                          "reminders.");
}

} // namespace lup::shell
