// The user's short date format as the date parser needs it: the order of the fields and the one
// separator character, read from the process locale (LC_TIME) when asked.
//
// The rule, the same for every source: a format qualifies when it holds the day, the month (as a
// number) and the year, each exactly once, in the order day-month-year, month-day-year or
// year-month-day, with one and the same ASCII punctuation character (not ";", which ends the fields of
// a birthday list) between the first and second and between the second and third field. Blanks
// around the fields and the separator are skipped (the parser skips them too), and the separator may
// also end the format ("%Y.%m.%d.", "yy. M. d."). Month or weekday names, times, a missing or
// repeated field, different marks between the fields ("%Y年%m月%d日") or a mark that is not one
// ASCII punctuation character do not qualify.
//
// The sources, in this order:
//   1. glibc's D_FMT of the current LC_TIME (nl_langinfo), where it qualifies; this covers most
//      locales, and a user who changes LC_TIME sees the change;
//   2. otherwise the numeric short date format of Qt's CLDR data for the same locale name
//      (QLocale(name).dateFormat(QLocale::ShortFormat), e.g. "yyyy/MM/dd" for ja_JP, "yyyy/M/d" for
//      zh_CN, "yy. M. d." for ko_KR), where it qualifies;
//   3. otherwise the C locale's rule, month/day/year with "/".
// The desktop reads birthdays by the result, announces it to companions as its pattern() ("y/m/d"),
// and lup-send writes by that pattern, so all three agree for every locale.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>

namespace lup::reminders {

enum class DateOrder { MDY, DMY, YMD };

struct ShortDateFormat {
    DateOrder Order = DateOrder::MDY;
    QChar Separator = u'/';

    // The rule of the C locale (%m/%d/%y), also used when no source qualifies.
    static ShortDateFormat cLocale() { return {}; }
    // The format as companions are told it: the letters of the field order with the separator
    // between them, such as "d.m.y", "m/d/y" or "y/m/d".
    QString pattern() const;
    bool operator==(const ShortDateFormat&) const = default;
};

// Whether c may separate the fields: one ASCII punctuation character other than ";".
bool IsDateSeparator(QChar c);

// Reduces a strftime-style format (as nl_langinfo(D_FMT) returns it) by the rule above; nullopt when
// it does not qualify. %d, %-d, %e give the day; %m, %-m the month; %y, %Y, %Ey, %EY the year (flags
// such as "-", "_", "0" are accepted on all of them, and the modifiers where glibc knows them: E on the
// year, O on the day, the month and %y); %D and %F stand for
// their expansions; %% is a literal "%".
std::optional<ShortDateFormat> ShortDateFormatFromStrftime(std::string_view format);

// Reduces a Qt date format pattern (QLocale::dateFormat) by the same rule; nullopt when it does not
// qualify. d and dd give the day, M and MM the month, yy and yyyy the year (Qt writes other runs of y
// partly as letters); text in single quotes is literal ("''" is a quote).
std::optional<ShortDateFormat> ShortDateFormatFromQtPattern(QStringView pattern);

// The rule with its sources: dFmt is glibc's D_FMT of the locale, localeName its name as setlocale
// reports it ("ja_JP.UTF-8"; codeset and modifier are ignored).
ShortDateFormat ShortDateFormatForLocale(std::string_view dFmt, const QString& localeName);

// Where the parser gets the format from; asked at the start of every scan.
class DateFormatSource {
public:
    virtual ~DateFormatSource() = default;
    virtual ShortDateFormat current() = 0;
};

// The process locale's format: nl_langinfo(D_FMT) and the name of the current LC_TIME, read on every
// call (the program calls setlocale(LC_ALL, "") at start).
class LocaleDateFormat final : public DateFormatSource {
public:
    ShortDateFormat current() override;
};

// A format fixed at construction, for tests and for callers that already know it.
class FixedDateFormat final : public DateFormatSource {
public:
    explicit FixedDateFormat(ShortDateFormat format) : m_format(format) {}
    ShortDateFormat current() override { return m_format; }

private:
    ShortDateFormat m_format;
};

} // namespace lup::reminders
