// Dutch. "wordt 40" needs no word after the number.
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

// Messages 0, 2 and 4 are whole sentences with a full stop; 1, 3 and 5 stop after "wordt" so that
// the age can follow. With 7 days and age 40, Message5 reads "is over 7 dagen jarig en wordt 40".
const LanguageRow kDutch{
    .Language = "NL",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "Taal",
    .lblReminderHeadline = "Herinneringen",
    .Reminder1 = "Een dag vooraf",
    .Reminder2 = "dagen vooraf",
    .Reminder3 = "dagen vooraf",
    .Reminder4 = "dagen vooraf",
    .Reminder5 = "Opslaan",
    .SelectionReminder2 = "uit,2,3,4,5,6,7",
    .SelectionReminder3 = "uit,7,10,14,21",
    .SelectionReminder4 = "uit,14,21,30",
    .Message0 = "is vandaag jarig.",
    .Message1 = "is vandaag jarig en wordt",
    .Message2 = "is morgen jarig.",
    .Message3 = "is morgen jarig en wordt",
    .Message4 = "is over %days% dagen jarig.",
    .Message5 = "is over %days% dagen jarig en wordt",
    .Message8 = "Er is een nieuwe verjaardagslijst binnengekomen.",
};

} // namespace lup::storage::detail
