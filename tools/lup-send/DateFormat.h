// The short date format lup-send writes birthdays in: the desktop's, as it states it inside the paired
// channel (or announces it to a version 1 companion), or one the user gives (--date-format, date-format).
#pragma once

#include "UsageError.h"

#include <QChar>
#include <QString>

namespace lup::send {

// A short date format made of the letters d, m and y, each once, with one separator between them,
// such as "d.m.y" or "m/d/y": the desktop's announced dateFormat. The separator is one ASCII
// punctuation character other than ";" (the desktop never announces another).
struct DateFormat {
    char order[3] = {'d', 'm', 'y'};
    QChar separator = QLatin1Char('.');

    // Throws UsageError naming the text when it is not of that shape.
    static DateFormat parse(const QString& text);
    // Two-digit day and month, four-digit year, in this order and with this separator.
    QString format(int year, int month, int day) const;
};

} // namespace lup::send
