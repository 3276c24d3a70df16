// Polish. "dni" is right for every number of days from 2 on (only 1 would be "dzień"). The age
// would need "lat" or "lata" after it, depending on the number, so it follows a label ("Wiek:").
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

const LanguageRow kPolish{
    .Language = "PL",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "Język",
    .lblReminderHeadline = "Przypomnienia",
    .Reminder1 = "Dzień wcześniej",
    .Reminder2 = "dni wcześniej",
    .Reminder3 = "dni wcześniej",
    .Reminder4 = "dni wcześniej",
    .Reminder5 = "Zapisz",
    .SelectionReminder2 = "nie,2,3,4,5,6,7",
    .SelectionReminder3 = "nie,7,10,14,21",
    .SelectionReminder4 = "nie,14,21,30",
    .Message0 = "ma dziś urodziny.",
    .Message1 = "ma dziś urodziny. Wiek:",
    .Message2 = "ma jutro urodziny.",
    .Message3 = "ma jutro urodziny. Wiek:",
    .Message4 = "ma urodziny za %days% dni.",
    .Message5 = "ma urodziny za %days% dni. Wiek:",
    .Message8 = "Dotarła nowa lista urodzin.",
};

} // namespace lup::storage::detail
