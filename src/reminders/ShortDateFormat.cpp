// Converting the locale's strftime date format into field order and separator.
#include "reminders/ShortDateFormat.h"

#include <langinfo.h>
#include <optional>
#include <vector>

namespace lup::reminders {

namespace {

enum class Field { Day, Month, Year };

struct Token {
    std::optional<Field> field; // a date conversion, or else
    char32_t literal = 0;       // one literal character
};

// Decodes one UTF-8 character at s[i]; advances i. Returns 0 on malformed input.
char32_t decodeUtf8(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07;
    } else {
        return 0;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// Splits the format into date conversions and literal characters; nullopt for anything the date
// parser cannot follow (month names, times, weekdays, malformed text).
std::optional<std::vector<Token>> tokenize(std::string_view format) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            const char32_t cp = decodeUtf8(format, i);
            if (cp == 0) return std::nullopt;
            tokens.push_back({std::nullopt, cp});
            continue;
        }
        ++i;
        while (i < format.size() && std::string_view("-_0^#").find(format[i]) != std::string_view::npos)
            ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            ++i;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
        if (i >= format.size()) return std::nullopt;
        switch (format[i++]) {
        case 'd':
        case 'e':
            tokens.push_back({Field::Day});
            break;
        case 'm':
            tokens.push_back({Field::Month});
            break;
        case 'y':
        case 'Y':
            tokens.push_back({Field::Year});
            break;
        case 'D': // %m/%d/%y
            tokens.insert(tokens.end(),
                          {{Field::Month}, {std::nullopt, U'/'}, {Field::Day}, {std::nullopt, U'/'}, {Field::Year}});
            break;
        case 'F': // %Y-%m-%d
            tokens.insert(tokens.end(),
                          {{Field::Year}, {std::nullopt, U'-'}, {Field::Month}, {std::nullopt, U'-'}, {Field::Day}});
            break;
        case '%':
            tokens.push_back({std::nullopt, U'%'});
            break;
        default: // month names (%b %B %h) and every other conversion
            return std::nullopt;
        }
    }
    return tokens;
}

} // namespace

ShortDateFormat ShortDateFormatFromStrftime(std::string_view format) {
    const auto tokens = tokenize(format);
    if (!tokens) return ShortDateFormat::cLocale();

    std::vector<size_t> fields;
    for (size_t k = 0; k < tokens->size(); ++k)
        if ((*tokens)[k].field) fields.push_back(k);
    if (fields.size() < 2) return ShortDateFormat::cLocale();

    char32_t separator = 0;
    for (size_t k = fields[0] + 1; k < fields[1] && !separator; ++k)
        separator = (*tokens)[k].literal;
    // The parser compares one UTF-16 unit; a separator outside the BMP cannot be one.
    if (separator == 0 || separator > 0xFFFF) return ShortDateFormat::cLocale();

    ShortDateFormat result;
    switch (*(*tokens)[fields[0]].field) {
    case Field::Day:
        result.Order = DateOrder::DMY;
        break;
    case Field::Month:
        result.Order = DateOrder::MDY;
        break;
    case Field::Year:
        result.Order = DateOrder::YMD;
        break;
    }
    result.Separator = QChar(char16_t(separator));
    return result;
}

ShortDateFormat LocaleDateFormat::current() {
    const char* format = nl_langinfo(D_FMT);
    return ShortDateFormatFromStrftime(format ? std::string_view(format) : std::string_view());
}

} // namespace lup::reminders
