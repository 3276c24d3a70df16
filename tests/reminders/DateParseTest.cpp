// Reading Birthday texts: field order, digits, blanks, the two-number form, the two-digit-year
// window, trailing separator and blanks, existence of the date, and the error message.
#include "reminders/DateParse.h"

#include <gtest/gtest.h>

using namespace lup::reminders;

namespace {

const ShortDateFormat kGerman{DateOrder::DMY, u'.'};
const ShortDateFormat kUs{DateOrder::MDY, u'/'};
const ShortDateFormat kIso{DateOrder::YMD, u'-'};

struct ParseCase {
    ShortDateFormat format;
    const char* text;
    QDate expected; // invalid: the text is not a date
};

TEST(ParseDate, FollowsTheRules) {
    const int year = 2019;
    const ParseCase cases[] = {
        // Field order and the two-number form (current year).
        {kGerman, "24.12.1968", QDate(1968, 12, 24)},
        {kGerman, "24.12", QDate(2019, 12, 24)},
        {kUs, "12/24/1968", QDate(1968, 12, 24)},
        {kUs, "12/24", QDate(2019, 12, 24)},
        {kIso, "1968-12-24", QDate(1968, 12, 24)},
        {kIso, "12-24", QDate(2019, 12, 24)}, // month first when d does not lead
        {kUs, "24/12/1968", QDate()},
        {kGerman, "24/12/1968", QDate()}, // another separator
        // One to four digit years; the window of 50 centres on 1969..2068 in 2019.
        {kGerman, "1.2.3", QDate(2003, 2, 1)},
        {kGerman, "24.12.68", QDate(2068, 12, 24)},
        {kGerman, "24.12.69", QDate(1969, 12, 24)},
        {kGerman, "01.01.00", QDate(2000, 1, 1)},
        {kGerman, "01.01.086", QDate(86, 1, 1)}, // three digits are taken as written
        {kGerman, "01.01.0086", QDate(86, 1, 1)},
        {kGerman, "24.12.2068", QDate(2068, 12, 24)},
        {kIso, "68-12-24", QDate(2068, 12, 24)},
        // Digits are read while the value is below 1000: a fifth digit is left over.
        {kGerman, "1.1.19999", QDate()},
        {kGerman, "12345.1.2000", QDate()},
        {kGerman, "0001.02.1990", QDate(1990, 2, 1)},
        // Blanks before numbers and separators, a trailing separator and trailing blanks.
        {kGerman, "  24 . 12 .  1968", QDate(1968, 12, 24)},
        {kGerman, "24.12.1968.", QDate(1968, 12, 24)},
        {kGerman, "24.12.1968 .  ", QDate(1968, 12, 24)},
        {kGerman, "24.12.", QDate(2019, 12, 24)},
        {kGerman, "24.12.1968..", QDate()},
        {kGerman, "24.12.1968 12:00", QDate()},
        {kGerman, "\t24.12.1968", QDate()}, // only the space is a blank
        {kGerman, "24.12.1968x", QDate()},
        // The date must exist.
        {kGerman, "29.02.2019", QDate()},
        {kGerman, "29.02.2020", QDate(2020, 2, 29)},
        {kGerman, "31.04.2019", QDate()},
        {kGerman, "0.1.2000", QDate()},
        {kGerman, "1.13.2000", QDate()},
        {kGerman, "1.1.0000", QDate()}, // year 0 does not exist
        {kGerman, "31.12.9999", QDate(9999, 12, 31)},
        // Not numbers.
        {kGerman, "", QDate()},
        {kGerman, " ", QDate()},
        {kGerman, "24", QDate()},
        {kGerman, "-1.1.2000", QDate()},
        {kGerman, "+1.1.2000", QDate()},
        {kGerman, "Heiligabend", QDate()},
        {kGerman, "\uFF12\uFF14.12.1968", QDate()}, // full-width digits
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TryParseDate(text, c.format, year), c.expected) << c.text;
    }
}

TEST(ParseDate, WindowFollowsTheCurrentYear) {
    // base = current year - 50, rounded down to its century, plus 100 when still below base.
    EXPECT_EQ(TryParseDate("1.1.50", kGerman, 2000), QDate(1950, 1, 1));
    EXPECT_EQ(TryParseDate("1.1.49", kGerman, 2000), QDate(2049, 1, 1));
    EXPECT_EQ(TryParseDate("1.1.70", kGerman, 2020), QDate(1970, 1, 1));
    EXPECT_EQ(TryParseDate("1.1.69", kGerman, 2020), QDate(2069, 1, 1));
}

TEST(ParseDate, RaisesTheMessageWithTheText) {
    try {
        ParseDate(QStringLiteral("24.12.1968 12:00"), kGerman, 2019);
        FAIL() << "no error";
    } catch (const DateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'24.12.1968 12:00' ist kein gültiges Datum"));
        EXPECT_EQ(e.text(), QStringLiteral("24.12.1968 12:00"));
    }
    EXPECT_EQ(ParseDate(QStringLiteral("24.12.68"), kGerman, 2019), QDate(2068, 12, 24));
}

} // namespace
