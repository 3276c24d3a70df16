/*
 * Supplies the window's texts from two sources: wording built in here, chosen by language code,
 * and columns of the current Language row. The built-in functions depend on their arguments alone.
 * Those reading a table depend on where its cursor stands, and restoreStoredLanguage() is the one
 * that moves it, so it has to run before readTemplates() or currentMessage8() if these are to see
 * the stored language.
 */
#include "shell/LanguageTexts.h"

#include "shell/DelimitedText.h"
#include "shell/UpcomingWindow.h"
#include "storage/Table.h"

namespace lup::shell {

namespace {
bool hasCurrentRow(const storage::Table& table) {
    // Active() comes first so that a closed table is not asked about its rows.
    return table.Active() && !table.IsEmpty() && !table.Eof();
}
} // namespace

// The comparison is exact: "de" gets the English captions. The German ones come from
// definedCaptions(), so the window's initial wording and the "DE" wording cannot drift apart.
BuiltInCaptions builtInCaptions(const QString& languageCode) {
    if (languageCode == QLatin1String("DE")) return definedCaptions();
    return {QStringLiteral("Natal-Alert"), QStringLiteral("Settings"), QStringLiteral("Quit"),
            QStringLiteral("Pairing code")};
}

BuiltInCaptions definedCaptions() {
    return {QStringLiteral("Wiegenfestwecker"), QStringLiteral("Einstellungen"), QStringLiteral("Beenden"),
            QStringLiteral("Kopplungscode")};
}

QString leadTimeName(const QString& languageCode, int n, const QString& caption) {
    // Both values go into one arg() call, which replaces all markers in a single pass; with
    // chained calls a "%2" inside the caption would be taken for a marker.
    if (languageCode == QLatin1String("DE")) return QStringLiteral("Weitere Erinnerung %1, %2").arg(QString::number(n), caption);
    return QStringLiteral("Further reminder %1, %2").arg(QString::number(n), caption);
}

// The typed text is free input and may hold "%1" or "%3"; the single three-value arg() call
// inserts it literally. The choices appear in list order, joined by commas.
QString refusedChoiceText(const QString& languageCode, const QString& listName, const QString& typed,
                          const QStringList& choices) {
    const QString offered = choices.join(QStringLiteral(", "));
    if (languageCode == QLatin1String("DE"))
        return QStringLiteral("„%1“ ist in der Liste „%2“ nicht wählbar. Wählbar: %3. Nichts wurde gespeichert.")
            .arg(typed, listName, offered);
    return QStringLiteral("\"%1\" is not a choice of the list \"%2\". The choices: %3. Nothing was stored.")
        .arg(typed, listName, offered);
}

QString repeatedPairingFailuresText(const QString& languageCode) {
    if (languageCode == QLatin1String("DE"))
        return QStringLiteral("Mehrere Kopplungsversuche mit falschem Code sind gescheitert. Ein neuer Kopplungscode "
                              "wurde gezogen; er gilt, sobald das Einstellungsfenster geöffnet wurde, und steht dort.");
    return QStringLiteral("Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it "
                          "works once the settings window has been opened, and it is shown there.");
}

QString bondFileTroubleText(const QString& languageCode, const QString& reason) {
    if (languageCode == QLatin1String("DE"))
        return QStringLiteral("Die Datei der gekoppelten Begleiter kann nicht gelesen werden (%1). Gekoppelte Begleiter "
                              "können erst wieder senden, wenn sie repariert oder beiseitegelegt ist.")
            .arg(reason);
    return QStringLiteral("The file of paired companions cannot be read (%1). Paired companions cannot send until it "
                          "is mended or moved away.")
        .arg(reason);
}

QString newCompanionText(const QString& languageCode, const QString& name, const QString& address) {
    if (languageCode == QLatin1String("DE"))
        return QStringLiteral("Neuer Begleiter gekoppelt: %1 (%2)").arg(name, address);
    return QStringLiteral("New companion paired: %1 (%2)").arg(name, address);
}

// The values fill the struct by position, so their order must match its declaration. Weekdays run
// from Monday to Sunday in both languages. %weekday% and %age% are not arg() markers and leave
// here unreplaced. The last value is taken from upcomingTexts(), so the action's label equals that
// caption.
reminders::BuiltInReminderTexts builtInReminderTexts(const QString& languageCode) {
    if (languageCode == QLatin1String("DE"))
        return {QStringLiteral("hatte am %weekday% Geburtstag"),
                QStringLiteral("hatte am %weekday% Geburtstag und wurde %age%"),
                {QStringLiteral("Montag"), QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                 QStringLiteral("Donnerstag"), QStringLiteral("Freitag"), QStringLiteral("Samstag"),
                 QStringLiteral("Sonntag")},
                upcomingTexts(languageCode).caption};
    return {QStringLiteral("had a birthday on %weekday%"), QStringLiteral("had a birthday on %weekday% and turned %age%"),
            {QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
             QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
             QStringLiteral("Sunday")},
            upcomingTexts(languageCode).caption};
}

// An empty result means no language was restored, while -1 means the row was found and made
// current but its own list lacks the code; callers must keep the two apart. With "EN" stored and a
// LanguageSelection of "DE,EN" in the row found, the result is 1.
std::optional<int> restoreStoredLanguage(const storage::Table& tblData, storage::Table& tblLanguage) {
    const QString stored =
        hasCurrentRow(tblData) ? tblData.FieldByName(QStringLiteral("Language")).AsString() : QString();
    // Covers a settings table without a current row as well as an empty Language value; the
    // language cursor has not been touched yet.
    if (stored.isEmpty()) return std::nullopt;
    if (!tblLanguage.Locate(QStringLiteral("Language"), stored)) return std::nullopt;
    // Read only after Locate() has succeeded, because the entries must come from the row just made
    // current, not from the one before it.
    const QStringList entries =
        splitDelimitedText(tblLanguage.FieldByName(QStringLiteral("LanguageSelection")).AsString());
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[i].compare(stored, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

reminders::MessageTemplates readTemplates(const storage::Table& tblLanguage) {
    // Without a current row the templates stay default-constructed, and no column is looked up, so
    // a missing column goes unnoticed in that case.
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
