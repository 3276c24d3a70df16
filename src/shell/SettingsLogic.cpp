/*
 * Moves the reminder settings between the settings row, the window's controls and a remembered
 * snapshot. Loading reads an open table directly, while storing goes through dbUpdate() on a fixed
 * row. Lead times are stored as the text of the chosen item, so a stored number is found again by
 * searching the list for that text; the lists must therefore be filled before loading.
 */
#include "shell/SettingsLogic.h"

#include "shell/ComboBox.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"

#include <QCheckBox>

namespace lup::shell {

namespace {

const QString kSettingsTable = QStringLiteral("data");
const QString kSettingsKey = QStringLiteral("_rowid_");
const QString kSettingsRow = QStringLiteral("1");

void loadLeadTime(const storage::Table& tblData, const QString& column, ComboBox& list) {
    const storage::Field field = tblData.FieldByName(column);
    // Zero is tested as a number and mapped to the first item by position, so that item may carry
    // any caption. Another value, say 7, is looked up as the text "7".
    if (field.AsInteger() == 0)
        list.setItemIndex(0);
    else
        list.setItemIndex(list.IndexOf(field.AsString()));
}

} // namespace

QString FlagText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void loadReminderControls(const storage::Table& tblData, const SettingsControls& controls) {
    // A closed table leaves the controls as they are, unlike an empty one, which resets them.
    if (!tblData.Active()) return;
    if (tblData.IsEmpty() || tblData.Eof()) {
        // An empty Data table reads as all NULL: everything off.
        controls.edtReminder1.setChecked(false);
        controls.edtReminder2.setItemIndex(0);
        controls.edtReminder3.setItemIndex(0);
        controls.edtReminder4.setItemIndex(0);
        return;
    }
    controls.edtReminder1.setChecked(tblData.FieldByName(QStringLiteral("Reminder1")).AsInteger() == 1);
    loadLeadTime(tblData, QStringLiteral("Reminder2"), controls.edtReminder2);
    loadLeadTime(tblData, QStringLiteral("Reminder3"), controls.edtReminder3);
    loadLeadTime(tblData, QStringLiteral("Reminder4"), controls.edtReminder4);
}

QString leadTimeValue(const ComboBox& list) {
    // Both the first item (0) and no selection (-1) store "0", so a lead time that matched no item
    // on loading is overwritten with 0 at the next store.
    return list.ItemIndex() > 0 ? list.SelectedText() : QStringLiteral("0");
}

void storeReminderSettings(storage::TDbFunctions& dbFunctions, const SettingsControls& controls) {
    const QString reminder2 = leadTimeValue(controls.edtReminder2);
    const QString reminder3 = leadTimeValue(controls.edtReminder3);
    const QString reminder4 = leadTimeValue(controls.edtReminder4);
    const QString reminder1 = FlagText(controls.edtReminder1.isChecked());
    // Columns, values and types are matched by position, so the three lists must keep the same
    // order and length. All four columns go into one update call.
    dbFunctions.dbUpdate(kSettingsTable, {kSettingsKey}, {kSettingsRow},
                         {QStringLiteral("Reminder1"), QStringLiteral("Reminder2"), QStringLiteral("Reminder3"),
                          QStringLiteral("Reminder4")},
                         {reminder1, reminder2, reminder3, reminder4},
                         {storage::ftInteger, storage::ftInteger, storage::ftInteger, storage::ftInteger});
}

void storeLanguage(storage::TDbFunctions& dbFunctions, const QString& code) {
    dbFunctions.dbUpdate(kSettingsTable, {kSettingsKey}, {kSettingsRow}, {QStringLiteral("Language")}, {code},
                         {storage::ftString});
}

// Positions are kept instead of texts, because a refill in another language may change the
// captions. The values follow the declaration order of the members.
Selections Selections::remember(const SettingsControls& controls) {
    return {controls.edtSettingsLanguage.ItemIndex(), controls.edtReminder1.isChecked(),
            controls.edtReminder2.ItemIndex(), controls.edtReminder3.ItemIndex(), controls.edtReminder4.ItemIndex()};
}

// Call this after the lists have been refilled; an index means the same choice only if the new
// items stand in the same order as the old.
void Selections::restore(const SettingsControls& controls) const {
    controls.edtSettingsLanguage.setItemIndex(language);
    controls.edtReminder1.setChecked(reminder1);
    controls.edtReminder2.setItemIndex(reminder2);
    controls.edtReminder3.setItemIndex(reminder3);
    controls.edtReminder4.setItemIndex(reminder4);
}

} // namespace lup::shell
