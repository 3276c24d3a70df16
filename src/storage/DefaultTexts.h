// The Language rows a new database starts with, one per language, and the columns of the Language
// table they fill, in the table's order. An existing database gains the rows it lacks (LanguageRows.h).
#pragma once

#include <span>

namespace lup::storage::detail {

// Every column of the Language table, as UTF-8 text. Field order is the table's column order.
struct LanguageRow {
    const char* Language;          // the code, two capital letters
    const char* LanguageSelection; // the codes of all rows, kLanguageSelection
    const char* lblSettingsLanguage;
    const char* lblReminderHeadline;
    const char* Reminder1;
    const char* Reminder2;
    const char* Reminder3;
    const char* Reminder4;
    const char* Reminder5;
    const char* SelectionReminder2;
    const char* SelectionReminder3;
    const char* SelectionReminder4;
    const char* Message0;
    const char* Message1;
    const char* Message2;
    const char* Message3;
    const char* Message4;
    const char* Message5;
    const char* Message8;
};

struct LanguageColumn {
    const char* name;
    const char* LanguageRow::*text;
};

// The codes in the order of the rows. DE and EN keep the first two places they have in databases
// made before the other rows existed: the language list restores its selection by position.
inline constexpr char kLanguageSelection[] = "DE,EN,FR,ES,IT,NL,PL,PT,JA,ZH";

// What every row keeps alike, so that a selection restored by position keeps its meaning when the
// language changes: the lead-time lists hold the same numbers in the same order after their first
// entry, which means off and is a short word of the row's language (the lists are narrow).
// Message1, Message3 and Message5 are followed by a blank and the age; Message4 and Message5 hold
// %days% once, always replaced by a number of 2 or more. Captions stay short: the window is narrow.
extern const LanguageRow kGerman, kEnglish, kFrench, kSpanish, kItalian, kDutch, kPolish, kPortuguese, kJapanese,
    kChinese;

std::span<const LanguageColumn> languageColumns();
std::span<const LanguageRow* const> defaultLanguageRows();

} // namespace lup::storage::detail
