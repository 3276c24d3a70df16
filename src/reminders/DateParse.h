// Reading a Birthday text in the user's short date format: field order, separator, blanks, the
// two-number form and the two-digit-year window.
#pragma once

#include "reminders/ShortDateFormat.h"

#include <QDate>
#include <QString>
#include <stdexcept>

namespace lup::reminders {

// A text that is not a valid date; what() is "'<text>' ist kein gültiges Datum" (UTF-8).
class DateError : public std::runtime_error {
public:
    explicit DateError(const QString& text);
    const QString& text() const noexcept { return m_text; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_text;
};

// Parses text under format; currentYear completes the two-number form and centres the window for
// one- and two-digit years (50 years back). Throws DateError when the text is not a valid date.
QDate ParseDate(const QString& text, const ShortDateFormat& format, int currentYear);

// As ParseDate, but returns an invalid QDate instead of throwing.
QDate TryParseDate(const QString& text, const ShortDateFormat& format, int currentYear);

} // namespace lup::reminders
