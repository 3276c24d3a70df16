// English: also the row of a first start whose language has none of its own.
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

// "days" in Message4 and Message5 has no singular form because Message2 and Message3 cover
// tomorrow. The selection lists likewise offer 2 as their smallest number, so "days before" fits
// each of them, while the single day has its own wording in Reminder1.
const LanguageRow kEnglish{
    .Language = "EN",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "Language",
    .lblReminderHeadline = "Reminders",
    .Reminder1 = "One day before",
    .Reminder2 = "days before",
    .Reminder3 = "days before",
    .Reminder4 = "days before",
    .Reminder5 = "Save",
    .SelectionReminder2 = "off,2,3,4,5,6,7",
    .SelectionReminder3 = "off,7,10,14,21",
    .SelectionReminder4 = "off,14,21,30",
    .Message0 = "has a birthday today.",
    .Message1 = "has a birthday today and turns",
    .Message2 = "has a birthday tomorrow.",
    .Message3 = "has a birthday tomorrow and turns",
    .Message4 = "has a birthday in %days% days.",
    .Message5 = "has a birthday in %days% days and turns",
    .Message8 = "A new birthday list has arrived.",
};

} // namespace lup::storage::detail
