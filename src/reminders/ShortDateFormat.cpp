// Reducing the locale's date formats (glibc's strftime format, Qt's CLDR pattern) to field order and
// separator.
#include "reminders/ShortDateFormat.h"

#include <QLocale>
#include <clocale>
#include <langinfo.h>
#include <vector>

namespace lup::reminders {

namespace {

enum class Field { Day, Month, Year };

struct Token {
    std::optional<Field> field; // a date field, or else
    char32_t literal = 0;       // one literal character
};
using Tokens = std::vector<Token>;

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

// Splits a strftime format into date fields and literal characters; nullopt for anything the date
// parser cannot follow (month names, times, weekdays, malformed text).
std::optional<Tokens> tokenizeStrftime(std::string_view format) {
    Tokens tokens;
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
        char modifier = 0;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) modifier = format[i++];
        if (i >= format.size()) return std::nullopt;
        // glibc writes a modifier it does not know with its conversion as text ("%Ed", "%OY").
        if (modifier && std::string_view(modifier == 'E' ? "yY" : "demy").find(format[i]) == std::string_view::npos)
            return std::nullopt;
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
        default: // month names (%b %B %h), the century (%C) and every other conversion
            return std::nullopt;
        }
    }
    return tokens;
}

// Splits a Qt date pattern likewise: runs of d, M and y are fields, quoted text is literal.
std::optional<Tokens> tokenizeQtPattern(QStringView pattern) {
    Tokens tokens;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') { // '' is a quote
                tokens.push_back({std::nullopt, U'\''});
                i += 2;
                continue;
            }
            const qsizetype close = pattern.indexOf(u'\'', i + 1);
            if (close < 0) return std::nullopt;
            for (qsizetype k = i + 1; k < close; ++k)
                tokens.push_back({std::nullopt, pattern[k].unicode()});
            i = close + 1;
            continue;
        }
        if (c != u'd' && c != u'M' && c != u'y') {
            tokens.push_back({std::nullopt, c.unicode()});
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        i += run;
        if (c == u'y') {
            // Qt writes the year for yy and yyyy only; other runs leave a literal "y" in the text.
            if (run != 2 && run != 4) return std::nullopt;
            tokens.push_back({Field::Year});
        } else if (run > 2) { // ddd, dddd: weekday; MMM, MMMM: month name
            return std::nullopt;
        } else {
            tokens.push_back({c == u'd' ? Field::Day : Field::Month});
        }
    }
    return tokens;
}

bool isBlank(const Token& t) {
    return !t.field && t.literal == U' ';
}

// The marks in tokens[from, to) other than blanks.
std::vector<char32_t> marks(const Tokens& tokens, size_t from, size_t to) {
    std::vector<char32_t> result;
    for (size_t k = from; k < to; ++k)
        if (!isBlank(tokens[k])) result.push_back(tokens[k].literal);
    return result;
}

std::optional<ShortDateFormat> reduce(const Tokens& tokens) {
    std::vector<size_t> at; // positions of the fields
    for (size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k].field) at.push_back(k);
    if (at.size() != 3) return std::nullopt;

    const Field first = *tokens[at[0]].field, second = *tokens[at[1]].field, third = *tokens[at[2]].field;
    ShortDateFormat result;
    if (first == Field::Day && second == Field::Month && third == Field::Year)
        result.Order = DateOrder::DMY;
    else if (first == Field::Month && second == Field::Day && third == Field::Year)
        result.Order = DateOrder::MDY;
    else if (first == Field::Year && second == Field::Month && third == Field::Day)
        result.Order = DateOrder::YMD;
    else
        return std::nullopt;

    const std::vector<char32_t> gap1 = marks(tokens, at[0] + 1, at[1]);
    const std::vector<char32_t> gap2 = marks(tokens, at[1] + 1, at[2]);
    if (gap1.size() != 1 || gap2 != gap1 || gap1[0] > 0x7F || !IsDateSeparator(QChar(char16_t(gap1[0]))))
        return std::nullopt;
    if (!marks(tokens, 0, at[0]).empty()) return std::nullopt;
    const std::vector<char32_t> end = marks(tokens, at[2] + 1, tokens.size());
    if (!end.empty() && end != gap1) return std::nullopt;

    result.Separator = QChar(char16_t(gap1[0]));
    return result;
}

} // namespace

QString ShortDateFormat::pattern() const {
    QString letters;
    switch (Order) {
    case DateOrder::DMY:
        letters = QStringLiteral("dmy");
        break;
    case DateOrder::YMD:
        letters = QStringLiteral("ymd");
        break;
    case DateOrder::MDY:
        letters = QStringLiteral("mdy");
        break;
    }
    return QString(letters[0]) + Separator + letters[1] + Separator + letters[2];
}

bool IsDateSeparator(QChar c) {
    const char16_t u = c.unicode();
    const bool asciiPunct =
        u > 0x20 && u < 0x7F && !(u >= u'0' && u <= u'9') && !((u | 0x20) >= u'a' && (u | 0x20) <= u'z');
    return asciiPunct && u != u';';
}

std::optional<ShortDateFormat> ShortDateFormatFromStrftime(std::string_view format) {
    const auto tokens = tokenizeStrftime(format);
    return tokens ? reduce(*tokens) : std::nullopt;
}

std::optional<ShortDateFormat> ShortDateFormatFromQtPattern(QStringView pattern) {
    const auto tokens = tokenizeQtPattern(pattern);
    return tokens ? reduce(*tokens) : std::nullopt;
}

ShortDateFormat ShortDateFormatForLocale(std::string_view dFmt, const QString& localeName) {
    if (const auto fromGlibc = ShortDateFormatFromStrftime(dFmt)) return *fromGlibc;
    // QLocale ignores the codeset and the modifier; a name it does not know gives its C locale, whose
    // pattern ("d MMM yyyy") does not qualify.
    if (const auto fromCldr = ShortDateFormatFromQtPattern(QLocale(localeName).dateFormat(QLocale::ShortFormat)))
        return *fromCldr;
    return ShortDateFormat::cLocale();
}

ShortDateFormat LocaleDateFormat::current() {
    const char* format = nl_langinfo(D_FMT);
    const char* name = std::setlocale(LC_TIME, nullptr);
    return ShortDateFormatForLocale(format ? std::string_view(format) : std::string_view(),
                                    QString::fromLatin1(name ? name : "C"));
}

} // namespace lup::reminders
