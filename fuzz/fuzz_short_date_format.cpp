// Reducing a locale's date format to field order and separator. Input: one byte choosing the source
// (even: a strftime format as glibc's D_FMT, odd: a Qt date pattern as QLocale gives it), then the
// format as UTF-8. A format that qualifies must read back what its own source writes with it.
#include "FuzzCheck.h"
#include "reminders/DateParse.h"

#include <QLocale>
#include <cstdint>
#include <ctime>
#include <string>

using namespace lup::reminders;

namespace {

// Dates whose fields differ in every position, and whose two-digit years land in the window of the
// current year below.
constexpr int kCurrentYear = 2026;
const QDate kDates[] = {QDate(2023, 11, 25), QDate(1999, 2, 7)};

QString strftimeText(const std::string& format, const QDate& date) {
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    char out[512];
    const size_t n = std::strftime(out, sizeof out, format.c_str(), &tm);
    return n == 0 ? QString() : QString::fromUtf8(out, qsizetype(n));
}

void checkShape(const ShortDateFormat& f) {
    FUZZ_CHECK(IsDateSeparator(f.Separator));
    const QString p = f.pattern();
    FUZZ_CHECK(p.size() == 5 && p[1] == f.Separator && p[3] == f.Separator);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 256) return 0;
    const bool qt = data[0] & 1;
    const std::string format(reinterpret_cast<const char*>(data + 1), size - 1);

    if (!qt) {
        if (format.find('\0') != std::string::npos) return 0; // D_FMT is a C string
        const auto f = ShortDateFormatFromStrftime(format);
        if (!f) return 0;
        checkShape(*f);
        // What strftime writes with a qualifying format is a date the parser reads in that format.
        // A field width pads a field to any length ("%10d"); D_FMT never has one.
        for (const QDate& date : kDates) {
            const QString text = strftimeText(format, date);
            if (text.isEmpty()) continue;
            const QDate read = TryParseDate(text, *f, kCurrentYear);
            if (format.find_first_of("123456789") == std::string::npos) FUZZ_CHECK(read == date);
        }
        return 0;
    }

    const QString pattern = QString::fromUtf8(format.data(), qsizetype(format.size()));
    const auto f = ShortDateFormatFromQtPattern(pattern);
    if (!f) return 0;
    checkShape(*f);
    // Qt writes a date in a qualifying pattern as a text the parser reads back.
    for (const QDate& date : kDates)
        FUZZ_CHECK(TryParseDate(QLocale::c().toString(date, pattern), *f, kCurrentYear) == date);
    return 0;
}
