// What the settings window does with the settings row: loading the check box and the lead-time
// lists, the values the store button writes, and remembering/restoring selections around a language change.
#pragma once

#include <QString>

class QCheckBox;

namespace lup::storage {
class Table;
class TDbFunctions;
} // namespace lup::storage

namespace lup::shell {

class ComboBox;

// "1" for true, "0" for false.
QString FlagText(bool value);

struct SettingsControls {
    ComboBox& edtSettingsLanguage;
    QCheckBox& edtReminder1;
    ComboBox& edtReminder2;
    ComboBox& edtReminder3;
    ComboBox& edtReminder4;
};

// From the settings row held by tblData: the check box is ticked only for Reminder1 = 1; each lead-time
// list selects item 0 for a stored 0, otherwise the item equal to the stored number's text without
// regard to case, or nothing (with an empty edit field) when no item is. Does nothing when tblData is
// not open (a start-up that failed before it).
void loadReminderControls(const storage::Table& tblData, const SettingsControls& controls);

// The value a lead-time list stores: the selected item's text when an item above 0 is selected, else "0".
QString leadTimeValue(const ComboBox& list);

// Writes Reminder1..4 of the settings row (row id 1 of "data") through the statement builder.
// The result of the update is not looked at: the builder reports its own errors.
void storeReminderSettings(storage::TDbFunctions& dbFunctions, const SettingsControls& controls);

// Writes the language code into the settings row.
void storeLanguage(storage::TDbFunctions& dbFunctions, const QString& code);

// The selections a language change puts back after the lists were refilled.
struct Selections {
    int language = -1;
    bool reminder1 = false;
    int reminder2 = -1;
    int reminder3 = -1;
    int reminder4 = -1;

    static Selections remember(const SettingsControls& controls);
    void restore(const SettingsControls& controls) const;
};

} // namespace lup::shell
