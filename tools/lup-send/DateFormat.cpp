// The short date format lup-send writes birthdays in (see DateFormat.h).
#include "DateFormat.h"

#include <QStringList>

namespace lup::send {

// parse() reduces a five-character text to the order of its letters and their separator, and
// format() walks that order to write a date. Its checks build on each other, because bad() throws
// and so never returns to the line after it.
DateFormat DateFormat::parse(const QString& text) {
    const auto bad = [&] {
        throw UsageError(QStringLiteral("date format \"%1\" is not the letters d, m and y, each once, with one "
                                        "separator between them, an ASCII punctuation character other than \";\" "
                                        "(such as d.m.y)")
                             .arg(text)
                             .toStdString());
    };
    // The exact length makes the fixed positions 0 to 4 below valid.
    if (text.size() != 5) bad();
    DateFormat format;
    const QChar separator = text.at(1);
    // The desktop's separators are the same: one ASCII punctuation character; ";" ends the list's fields.
    const char16_t s = separator.unicode();
    const bool asciiPunct = s > 0x20 && s < 0x7F && !separator.isLetterOrNumber();
    if (text.at(3) != separator || !asciiPunct || s == u';') bad();
    QString letters;
    for (qsizetype i : {0, 2, 4}) {
        // Capitals are accepted and stored in lower case, the form format() compares with.
        const QChar c = text.at(i).toLower();
        if (c != QLatin1Char('d') && c != QLatin1Char('m') && c != QLatin1Char('y')) bad();
        // Three allowed letters without a repeat must be d, m and y.
        if (letters.contains(c)) bad();
        letters += c;
    }
    for (int i = 0; i < 3; ++i)
        format.order[i] = char(letters.at(i).unicode());
    format.separator = separator;
    return format;
}

QString DateFormat::format(int year, int month, int day) const {
    QStringList parts;
    for (char c : order) {
        // With order m, d, y and separator "/", 7 March 2024 becomes "03/07/2024".
        if (c == 'd')
            parts << QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
        else if (c == 'm')
            parts << QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
        else
            parts << QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    }
    return parts.join(separator);
}

} // namespace lup::send
