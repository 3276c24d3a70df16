// Reading a Birthday text in each field order. Input: two bytes of separator (UTF-16), two bytes of
// current year, then the text as UTF-8.
#include "FuzzCheck.h"
#include "reminders/DateParse.h"

#include <cstdint>

using namespace lup::reminders;

namespace {

QString written(const QDate& date, const ShortDateFormat& format) {
    const QString d = QString::number(date.day()), m = QString::number(date.month());
    const QString y = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    const QChar s = format.Separator;
    switch (format.Order) {
    case DateOrder::DMY:
        return d + s + m + s + y;
    case DateOrder::MDY:
        return m + s + d + s + y;
    case DateOrder::YMD:
        return y + s + m + s + d;
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const QChar separator(char16_t(data[0] | data[1] << 8));
    // Any year a clock can show; the window arithmetic must hold for all of them.
    const int currentYear = 1 + (data[2] | data[3] << 8) % 9999;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));

    for (DateOrder order : {DateOrder::DMY, DateOrder::MDY, DateOrder::YMD}) {
        const ShortDateFormat format{order, separator};
        const QDate date = TryParseDate(text, format, currentYear);
        bool threw = false;
        try {
            FUZZ_CHECK(ParseDate(text, format, currentYear) == date);
        } catch (const DateError& e) {
            threw = true;
            FUZZ_CHECK(e.text() == text);
        }
        FUZZ_CHECK(threw == !date.isValid());
        if (!date.isValid()) continue;
        FUZZ_CHECK(date.year() >= 1 && date.year() <= 9999);
        // A date the parser accepted, written out in full, reads back as itself. (A blank or a digit
        // as separator cannot be told from the fields; no locale uses one.)
        if (separator != u' ' && !separator.isDigit()) {
            const QString full = written(date, format);
            FUZZ_CHECK(TryParseDate(full, format, currentYear) == date);
        }
    }
    return 0;
}
