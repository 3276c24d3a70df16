// French. The age needs "ans" after it, which the template cannot give, so it follows
// a label ("Âge :", with the no-break space French puts before a colon).
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

const LanguageRow kFrench{
    .Language = "FR",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "Langue",
    .lblReminderHeadline = "Rappels",
    .Reminder1 = "La veille",
    .Reminder2 = "jours avant",
    .Reminder3 = "jours avant",
    .Reminder4 = "jours avant",
    .Reminder5 = "Enregistrer",
    .SelectionReminder2 = "non,2,3,4,5,6,7",
    .SelectionReminder3 = "non,7,10,14,21",
    .SelectionReminder4 = "non,14,21,30",
    .Message0 = "fête son anniversaire aujourd'hui.",
    .Message1 = "fête son anniversaire aujourd'hui. Âge\u00A0:",
    .Message2 = "fête son anniversaire demain.",
    .Message3 = "fête son anniversaire demain. Âge\u00A0:",
    .Message4 = "fête son anniversaire dans %days% jours.",
    .Message5 = "fête son anniversaire dans %days% jours. Âge\u00A0:",
    .Message8 = "Une nouvelle liste d'anniversaires est arrivée.",
};

} // namespace lup::storage::detail
