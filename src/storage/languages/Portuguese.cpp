// Portuguese, in words Brazil and Portugal share where they can ("Salvar" is Brazil's). The age
// needs "anos" after it, so it follows a label ("Idade:").
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

const LanguageRow kPortuguese{
    .Language = "PT",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "Idioma",
    .lblReminderHeadline = "Lembretes",
    .Reminder1 = "Um dia antes",
    .Reminder2 = "dias antes",
    .Reminder3 = "dias antes",
    .Reminder4 = "dias antes",
    .Reminder5 = "Salvar",
    .SelectionReminder2 = "não,2,3,4,5,6,7",
    .SelectionReminder3 = "não,7,10,14,21",
    .SelectionReminder4 = "não,14,21,30",
    .Message0 = "faz aniversário hoje.",
    .Message1 = "faz aniversário hoje. Idade:",
    .Message2 = "faz aniversário amanhã.",
    .Message3 = "faz aniversário amanhã. Idade:",
    .Message4 = "faz aniversário em %days% dias.",
    .Message5 = "faz aniversário em %days% dias. Idade:",
    .Message8 = "Chegou uma nova lista de aniversários.",
};

} // namespace lup::storage::detail
