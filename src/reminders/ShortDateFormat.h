// The user's short date format as the date parser needs it: the order of the fields and the one
// separator character, read from the process locale (LC_TIME) when asked.
#pragma once

#include <QChar>
#include <QString>
#include <string_view>

namespace lup::reminders {

enum class DateOrder { MDY, DMY, YMD };

struct ShortDateFormat {
    DateOrder Order = DateOrder::MDY;
    QChar Separator = u'/';

    // The rule of the C locale (%m/%d/%y), also used when a format cannot be read.
    static ShortDateFormat cLocale() { return {}; }
    bool operator==(const ShortDateFormat&) const = default;
};

// Converts a strftime-style format (as nl_langinfo(D_FMT) returns it) into field order and
// separator. %d, %-d, %e give the day; %m, %-m the month; %y, %Y, %Ey, %EY the year (flags such as
// "-", "_", "0" and the E/O modifiers are accepted on all of them); %D and %F stand for their
// expansions. The separator is the first literal character between the first two conversions.
// Month names (%b, %B, %h), any other conversion, fewer than two date fields or no separator give
// the C locale's rule.
ShortDateFormat ShortDateFormatFromStrftime(std::string_view format);

// Where the parser gets the format from; asked at the start of every scan.
class DateFormatSource {
public:
    virtual ~DateFormatSource() = default;
    virtual ShortDateFormat current() = 0;
};

// The process locale's format: nl_langinfo(D_FMT) of the current LC_TIME, read on every call (the
// program calls setlocale(LC_ALL, "") at start).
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
