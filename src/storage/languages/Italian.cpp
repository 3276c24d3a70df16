// Italian. The age needs "anni" after it, so it follows a label ("Età:").
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

// In messages 1, 3 and 5 the sentence is closed with its full stop before the label, so the text
// stays correct for any age. For 7 days and age 40, Message5 gives "compie gli anni tra 7 giorni.
// Età:" and then the 40.
const LanguageRow kItalian{
    .Language = "IT",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "Lingua",
    .lblReminderHeadline = "Promemoria",
    .Reminder1 = "Il giorno prima",
    .Reminder2 = "giorni prima",
    .Reminder3 = "giorni prima",
    .Reminder4 = "giorni prima",
    .Reminder5 = "Salva",
    .SelectionReminder2 = "no,2,3,4,5,6,7",
    .SelectionReminder3 = "no,7,10,14,21",
    .SelectionReminder4 = "no,14,21,30",
    .Message0 = "compie gli anni oggi.",
    .Message1 = "compie gli anni oggi. Età:",
    .Message2 = "compie gli anni domani.",
    .Message3 = "compie gli anni domani. Età:",
    .Message4 = "compie gli anni tra %days% giorni.",
    .Message5 = "compie gli anni tra %days% giorni. Età:",
    .Message8 = "È arrivato un nuovo elenco di compleanni.",
};

} // namespace lup::storage::detail
