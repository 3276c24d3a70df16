// The language rows a new database starts with: one column name with its German and English text per
// entry, in the order of the Language table's columns.
#pragma once

namespace lup::storage::detail {

struct LanguageText {
    const char* column;
    const char* german; // UTF-8
    const char* english;
};

extern const LanguageText kLanguageTexts[];
extern const int kLanguageTextCount;

} // namespace lup::storage::detail
