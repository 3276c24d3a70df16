// The language texts that are not bound: the built-in captions in the language of the selected code,
// restoring the stored language at start-up, and the message templates of the current Language row.
#pragma once

#include "reminders/NotificationText.h"

#include <QString>
#include <optional>

namespace lup::storage {
class Table;
}

namespace lup::shell {

struct BuiltInCaptions {
    QString caption;     // window caption and tray hint
    QString settings;    // first menu item
    QString close;       // second menu item
    QString pairingCode; // caption of the pairing-code line
};

// The texts below speak the language useBuiltInLanguage installed (Translations.h): the captions
// German for exactly "DE", English for "EN" and every code without a translation.
BuiltInCaptions builtInCaptions();

// What a screen reader calls lead-time list n (1 to 3, top to bottom), with the caption beside it.
QString leadTimeName(int n, const QString& caption);
// The refusal of a text typed into a drop-down list that offers no such item: names the list, the
// text and the items it offers.
QString refusedChoiceText(const QString& listName, const QString& typed, const QStringList& choices);

// The tray balloon that tells of repeated failed pairings.
QString repeatedPairingFailuresText();
// The bond file (companions.json) cannot be read: bonded companions are refused until it is mended.
QString bondFileTroubleText(const QString& reason);
// The notification that a companion was bonded, so that a stranger's pairing is seen.
QString newCompanionText(const QString& name, const QString& address);

// The codes the language list offers: the entries of a row's LanguageSelection (split as a
// delimited text), then each code of a Language row (rowCodes, in the cursor's order) that they lack
// and that is not empty. A database made before some languages had rows lists only the older codes
// in its older rows, and its newer rows are reached all the same.
QStringList offeredLanguages(const QString& selection, const QStringList& rowCodes);

// The stored language: when the settings row's Language is not empty and a Language row holds it
// (exact match), that row becomes current and the result is the position of the entry equal to it
// without regard to case among the codes the list offers (offeredLanguages; -1 when there is none),
// the entry the language list then selects. Otherwise nothing changes and the result is empty.
std::optional<int> restoreStoredLanguage(const storage::Table& tblData, storage::Table& tblLanguage);

// The reminders' built-in texts (belated birthdays, the label of a notification's default action).
reminders::BuiltInReminderTexts builtInReminderTexts();

// Message0 .. Message5 of the current Language row; a missing column raises an error naming it.
reminders::MessageTemplates readTemplates(const storage::Table& tblLanguage);

// Message8 of the current Language row; "" when there is no current row.
QString currentMessage8(const storage::Table& tblLanguage);

} // namespace lup::shell
