// Spanish. "cumple 40" needs no word after the number, as "turns 40" does not.
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

// The age must come last, so Message5 puts the days first: "en 7 días cumple 40", while Message4
// keeps them at the end. Messages 1, 3 and 5 also drop "años", since the number takes its place
// after "cumple".
const LanguageRow kSpanish{
    .Language = "ES",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "Idioma",
    .lblReminderHeadline = "Recordatorios",
    .Reminder1 = "Un día antes",
    .Reminder2 = "días antes",
    .Reminder3 = "días antes",
    .Reminder4 = "días antes",
    .Reminder5 = "Guardar",
    .SelectionReminder2 = "no,2,3,4,5,6,7",
    .SelectionReminder3 = "no,7,10,14,21",
    .SelectionReminder4 = "no,14,21,30",
    .Message0 = "hoy cumple años.",
    .Message1 = "hoy cumple",
    .Message2 = "mañana cumple años.",
    .Message3 = "mañana cumple",
    .Message4 = "cumple años en %days% días.",
    .Message5 = "en %days% días cumple",
    .Message8 = "Ha llegado una nueva lista de cumpleaños.",
};

} // namespace lup::storage::detail
