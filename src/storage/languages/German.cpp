// German.
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

// Each selection list is comma-separated and starts with "aus", the entry for no reminder,
// followed by day counts. Messages 1, 3 and 5 end in "wird" without a full stop because the age
// comes next, as in "hat heute Geburtstag und wird 40".
const LanguageRow kGerman{
    .Language = "DE",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "Sprache",
    .lblReminderHeadline = "Erinnerungen",
    .Reminder1 = "Einen Tag vorher",
    .Reminder2 = "Tage vorher",
    .Reminder3 = "Tage vorher",
    .Reminder4 = "Tage vorher",
    .Reminder5 = "Speichern",
    .SelectionReminder2 = "aus,2,3,4,5,6,7",
    .SelectionReminder3 = "aus,7,10,14,21",
    .SelectionReminder4 = "aus,14,21,30",
    .Message0 = "hat heute Geburtstag.",
    .Message1 = "hat heute Geburtstag und wird",
    .Message2 = "hat morgen Geburtstag.",
    .Message3 = "hat morgen Geburtstag und wird",
    .Message4 = "hat in %days% Tagen Geburtstag.",
    .Message5 = "hat in %days% Tagen Geburtstag und wird",
    .Message8 = "Eine neue Geburtstagsliste ist angekommen.",
};

} // namespace lup::storage::detail
