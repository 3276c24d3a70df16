// Reading date texts by the short date format's field order and separator.
#include "reminders/DateParse.h"

namespace lup::reminders {

namespace {

constexpr int kTwoDigitYearWindow = 50;

class Scanner {
public:
    // Keeps a reference, not a copy, so the text must outlive the scanner.
    explicit Scanner(const QString& text) : m_text(text) {}

    void skipBlanks() {
        while (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos;
    }

    // Blanks, then ch.
    bool scanChar(QChar ch) {
        // The skipped blanks stay consumed even when ch does not follow; the next step would skip
        // them anyway.
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == ch) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Blanks, then ASCII digits while the value read so far is below 1000; digits counts them all,
    // leading zeros included.
    bool scanNumber(int& value, int& digits) {
        skipBlanks();
        const qsizetype start = m_pos;
        int n = 0;
        // The bound keeps n at 9999 or less, so it cannot overflow. In "20245" the 5 stays unread
        // and the caller's end check rejects the text.
        while (m_pos < m_text.size() && n < 1000) {
            const char16_t c = m_text[m_pos].unicode();
            if (c < u'0' || c > u'9') break;
            n = n * 10 + (c - u'0');
            ++m_pos;
        }
        // Without a digit, value and digits keep what the caller put in them.
        if (m_pos == start) return false;
        value = n;
        digits = int(m_pos - start);
        return true;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

// toStdString encodes as UTF-8, which message() relies on when it decodes what().
DateError::DateError(const QString& text)
    : std::runtime_error(QStringLiteral("'%1' ist kein gültiges Datum").arg(text).toStdString()), m_text(text) {}

QDate TryParseDate(const QString& text, const ShortDateFormat& format, int currentYear) {
    Scanner s(text);
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!(s.scanNumber(n1, l1) && s.scanChar(format.Separator) && s.scanNumber(n2, l2))) return {};

    int year = currentYear, month = 0, day = 0;
    bool threeNumbers = false;
    if (s.scanChar(format.Separator)) {
        // Either the third number or, with two numbers, the one trailing separator.
        threeNumbers = s.scanNumber(n3, l3);
        // The result is ignored because a separator after the third number is optional:
        // "1.2.2024." reads like "1.2.2024".
        if (threeNumbers) s.scanChar(format.Separator);
    }
    if (threeNumbers) {
        int yearDigits = 0;
        switch (format.Order) {
        case DateOrder::MDY:
            year = n3, yearDigits = l3, month = n1, day = n2;
            break;
        case DateOrder::DMY:
            year = n3, yearDigits = l3, month = n2, day = n1;
            break;
        case DateOrder::YMD:
            year = n1, yearDigits = l1, month = n2, day = n3;
            break;
        }
        // The digits typed decide, not the value: "05" goes through the window, while "0005" stays
        // year 5.
        if (yearDigits <= 2) {
            const int base = currentYear - kTwoDigitYearWindow;
            year += base / 100 * 100;
            // With currentYear 2024, base is 1974 and the century 1900: 74 gives 1974, while 73
            // gives 1973, which lies before base and becomes 2073.
            if (year < base) year += 100;
        }
    } else if (format.Order == DateOrder::DMY) {
        day = n1, month = n2;
    } else {
        // Both MDY and YMD put the month before the day once the year is left out.
        month = n1, day = n2;
    }
    s.skipBlanks();
    // Anything left but blanks makes the whole text invalid, even after a complete date.
    if (!s.atEnd()) return {};
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return {};
    return QDate(year, month, day);
}

QDate ParseDate(const QString& text, const ShortDateFormat& format, int currentYear) {
    const QDate date = TryParseDate(text, format, currentYear);
    if (!date.isValid()) throw DateError(text);
    return date;
}

} // namespace lup::reminders
