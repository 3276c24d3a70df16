#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

// The lead-time lists hold the same entries in the same order in every language: the settings window
// restores a selection by its position when the language changes. The first entry means off.
// Message1, Message3 and Message5 are followed by a blank and the age; Message4 and Message5 hold
// %days% once. Captions stay short: the window is narrow.
const LanguageText kLanguageTexts[] = {
    {"Language", "DE", "EN"},
    {"LanguageSelection", "DE,EN", "DE,EN"},
    {"lblSettingsLanguage", "Sprache", "Language"},
    {"lblReminderHeadline", "Erinnerungen", "Reminders"},
    {"Reminder1", "Einen Tag vorher", "One day before"},
    {"Reminder2", "Tage vorher", "days before"},
    {"Reminder3", "Tage vorher", "days before"},
    {"Reminder4", "Tage vorher", "days before"},
    {"Reminder5", "Speichern", "Save"},
    {"SelectionReminder2", "aus,2,3,4,5,6,7", "off,2,3,4,5,6,7"},
    {"SelectionReminder3", "aus,7,10,14,21", "off,7,10,14,21"},
    {"SelectionReminder4", "aus,14,21,30", "off,14,21,30"},
    {"Message0", "hat heute Geburtstag.", "has a birthday today."},
    {"Message1", "hat heute Geburtstag und wird", "has a birthday today and turns"},
    {"Message2", "hat morgen Geburtstag.", "has a birthday tomorrow."},
    {"Message3", "hat morgen Geburtstag und wird", "has a birthday tomorrow and turns"},
    {"Message4", "hat in %days% Tagen Geburtstag.", "has a birthday in %days% days."},
    {"Message5", "hat in %days% Tagen Geburtstag und wird", "has a birthday in %days% days and turns"},
    {"Message8", "Eine neue Geburtstagsliste ist angekommen.", "A new birthday list has arrived."},
};

const int kLanguageTextCount = int(sizeof(kLanguageTexts) / sizeof(kLanguageTexts[0]));

} // namespace lup::storage::detail
