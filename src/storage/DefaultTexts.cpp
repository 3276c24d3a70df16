/*
 * Ties the Language table to the fields of LanguageRow. Table creation, inserts and the column
 * check all go through languageColumns(), so names and values stay in step. The spans refer to
 * static arrays and need no owner.
 */
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

namespace {

constexpr LanguageColumn kColumns[] = {
    {"Language", &LanguageRow::Language},
    {"LanguageSelection", &LanguageRow::LanguageSelection},
    {"lblSettingsLanguage", &LanguageRow::lblSettingsLanguage},
    {"lblReminderHeadline", &LanguageRow::lblReminderHeadline},
    {"Reminder1", &LanguageRow::Reminder1},
    {"Reminder2", &LanguageRow::Reminder2},
    {"Reminder3", &LanguageRow::Reminder3},
    {"Reminder4", &LanguageRow::Reminder4},
    {"Reminder5", &LanguageRow::Reminder5},
    {"SelectionReminder2", &LanguageRow::SelectionReminder2},
    {"SelectionReminder3", &LanguageRow::SelectionReminder3},
    {"SelectionReminder4", &LanguageRow::SelectionReminder4},
    {"Message0", &LanguageRow::Message0},
    {"Message1", &LanguageRow::Message1},
    {"Message2", &LanguageRow::Message2},
    {"Message3", &LanguageRow::Message3},
    {"Message4", &LanguageRow::Message4},
    {"Message5", &LanguageRow::Message5},
    {"Message8", &LanguageRow::Message8},
};
// Compares the number of entries times the pointer size with the size of the struct: 19 entries of
// 8 bytes make 152. A field added without its entry stops the build; a wrong name or a field
// listed twice does not.
static_assert(sizeof(kColumns) / sizeof(kColumns[0]) * sizeof(const char*) == sizeof(LanguageRow),
              "every field of LanguageRow is a column");

// In the order of kLanguageSelection.
const LanguageRow* const kRows[] = {&kGerman,  &kEnglish, &kFrench,     &kSpanish,  &kItalian,
                                    &kDutch,   &kPolish,  &kPortuguese, &kJapanese, &kChinese};

} // namespace

std::span<const LanguageColumn> languageColumns() {
    return kColumns;
}

std::span<const LanguageRow* const> defaultLanguageRows() {
    return kRows;
}

} // namespace lup::storage::detail
