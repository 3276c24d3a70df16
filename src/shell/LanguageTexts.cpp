/*
 * Supplies texts from two sources: built-in ones through BuiltIn::tr, and columns of the current
 * Language row. What is read from a cursor depends on hasCurrentRow, and without a row the readers
 * return empty texts. restoreStoredLanguage moves the Language cursor and returns a position in
 * the list that offeredLanguages builds, so that position fits only a list built the same way from
 * the same row.
 */
#include "shell/LanguageTexts.h"

#include "shell/DelimitedText.h"
#include "shell/Translations.h"
#include "shell/UpcomingWindow.h"
#include "storage/Table.h"

namespace lup::shell {

namespace {
// Active() is asked first, so a closed cursor is not asked about its rows. A cursor past its last
// row counts as having none.
bool hasCurrentRow(const storage::Table& table) {
    return table.Active() && !table.IsEmpty() && !table.Eof();
}
} // namespace

BuiltInCaptions builtInCaptions() {
    return {BuiltIn::tr("Natal-Alert"), BuiltIn::tr("Settings"), BuiltIn::tr("Quit"), BuiltIn::tr("Pairing code")};
}

QString leadTimeName(int n, const QString& caption) {
    return BuiltIn::tr("Further reminder %1, %2").arg(QString::number(n), caption);
}

QString refusedChoiceText(const QString& listName, const QString& typed, const QStringList& choices) {
    //: the choices are listed with this between them
    const QString separator = BuiltIn::tr(", ");
    // One arg() call fills all three places in a single pass, so a typed "%2" appears as typed;
    // chained calls would replace it.
    return BuiltIn::tr("\"%1\" is not a choice of the list \"%2\". The choices: %3. Nothing was stored.")
        .arg(typed, listName, choices.join(separator));
}

QString repeatedPairingFailuresText() {
    return BuiltIn::tr("Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it "
                       "works once the settings window has been opened, and it is shown there.");
}

QString bondFileTroubleText(const QString& reason) {
    return BuiltIn::tr("The file of paired companions cannot be read (%1). Paired companions cannot send until "
                       "it is mended or moved away.")
        .arg(reason);
}

QString newCompanionText(const QString& name, const QString& address) {
    return BuiltIn::tr("New companion paired: %1 (%2)").arg(name, address);
}

// The %weekday% and %age% marks stay in the returned texts. The members are filled by position, so
// the days must keep their order from Monday to Sunday.
reminders::BuiltInReminderTexts builtInReminderTexts() {
    return {BuiltIn::tr("had a birthday on %weekday%"),
            BuiltIn::tr("had a birthday on %weekday% and turned %age%"),
            //: the day in "had a birthday on %weekday%", in the form that sentence needs
            {BuiltIn::tr("Monday"), BuiltIn::tr("Tuesday"), BuiltIn::tr("Wednesday"), BuiltIn::tr("Thursday"),
             BuiltIn::tr("Friday"), BuiltIn::tr("Saturday"), BuiltIn::tr("Sunday")},
            upcomingTexts().caption};
}

QStringList offeredLanguages(const QString& selection, const QStringList& rowCodes) {
    QStringList entries = splitDelimitedText(selection);
    // The entries of selection keep their positions and new codes follow: "de,en" with the rows
    // en, fr gives de, en, fr. The comparison heeds case.
    for (const QString& code : rowCodes)
        if (!code.isEmpty() && !entries.contains(code)) entries << code;
    return entries;
}

// nullopt means that no language is stored or no row has it; -1 means that the row was found but
// no entry equals the stored code.
std::optional<int> restoreStoredLanguage(const storage::Table& tblData, storage::Table& tblLanguage) {
    const QString stored =
        hasCurrentRow(tblData) ? tblData.FieldByName(QStringLiteral("Language")).AsString() : QString();
    if (stored.isEmpty()) return std::nullopt;
    if (!tblLanguage.Locate(QStringLiteral("Language"), stored)) return std::nullopt;
    // Must follow Locate: LanguageSelection is read from the row just found, not from the one that
    // was current before.
    const QStringList entries = offeredLanguages(tblLanguage.FieldByName(QStringLiteral("LanguageSelection")).AsString(),
                                                 tblLanguage.ColumnTexts(QStringLiteral("Language")));
    // Case is ignored and the first match wins: a stored "EN" in de, en, fr gives 1.
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[i].compare(stored, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

reminders::MessageTemplates readTemplates(const storage::Table& tblLanguage) {
    // Without a row the templates are returned as default-constructed, and no column is asked for.
    if (!hasCurrentRow(tblLanguage)) return {};
    auto text = [&](const char* column) { return tblLanguage.FieldByName(QLatin1String(column)).AsString(); };
    reminders::MessageTemplates t;
    t.sMsg0 = text("Message0");
    t.sMsg1 = text("Message1");
    t.sMsg2 = text("Message2");
    t.sMsg3 = text("Message3");
    t.sMsg4 = text("Message4");
    t.sMsg5 = text("Message5");
    return t;
}

QString currentMessage8(const storage::Table& tblLanguage) {
    if (!hasCurrentRow(tblLanguage)) return QString();
    return tblLanguage.FieldByName(QStringLiteral("Message8")).AsString();
}

} // namespace lup::shell
