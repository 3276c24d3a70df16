// The short date format: conversion of strftime formats and the process locale's format.
#include "reminders/DateParse.h"
#include "reminders/ShortDateFormat.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace lup::reminders;

namespace {

struct FormatCase {
    const char* format;
    DateOrder order;
    char16_t separator;
};

TEST(ShortDateFormatFromStrftime, ReadsOrderAndSeparator) {
    const FormatCase cases[] = {
        {"%d.%m.%Y", DateOrder::DMY, u'.'},   // de_DE
        {"%m/%d/%Y", DateOrder::MDY, u'/'},   // en_US
        {"%d/%m/%y", DateOrder::DMY, u'/'},   // en_GB
        {"%m/%d/%y", DateOrder::MDY, u'/'},   // C
        {"%e.%m.%Y", DateOrder::DMY, u'.'},   // bg_BG: %e is the day here
        {"%-d.%-m.%Y", DateOrder::DMY, u'.'}, // flags on the conversions
        {"%Y-%m-%d", DateOrder::YMD, u'-'},
        {"%EY/%m/%d", DateOrder::YMD, u'/'}, // E modifier on the year
        {"%Ey.%m.%d", DateOrder::YMD, u'.'},
        {"%F", DateOrder::YMD, u'-'},
        {"%D", DateOrder::MDY, u'/'},
        {"%d. %m. %Y", DateOrder::DMY, u'.'}, // the first literal between the first two fields
        {"%Y. %m. %d.", DateOrder::YMD, u'.'},
        {"%d.%m", DateOrder::DMY, u'.'},                                           // two fields suffice
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", DateOrder::YMD, u'\u5E74'}, // a separator beyond ASCII
    };
    for (const auto& c : cases) {
        const ShortDateFormat f = ShortDateFormatFromStrftime(c.format);
        EXPECT_EQ(f.Order, c.order) << c.format;
        EXPECT_EQ(f.Separator, QChar(c.separator)) << c.format;
    }
}

TEST(ShortDateFormatFromStrftime, FallsBackToTheCLocaleRule) {
    const char* cases[] = {
        "%d %b %Y", // month names
        "%B %d, %Y",
        "%h/%d/%Y",
        "%d%m%Y",      // no separator between the first two fields
        "%a %d.%m.%Y", // a conversion the parser cannot follow
        "%d.%m.%Y %H:%M",
        "%d", // a single field
        "",
        "%d.%m.%",        // cut off
        "%d\xFF%m\xFF%Y", // not UTF-8
    };
    for (const char* c : cases)
        EXPECT_EQ(ShortDateFormatFromStrftime(c), ShortDateFormat::cLocale()) << c;
    EXPECT_EQ(ShortDateFormat::cLocale().Order, DateOrder::MDY);
    EXPECT_EQ(ShortDateFormat::cLocale().Separator, QChar(u'/'));
}

// Switches the process locale for one test and back to "C" afterwards.
class LocaleDateFormatTest : public ::testing::Test {
protected:
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(LocaleDateFormatTest, ReadsTheProcessLocaleWhenAsked) {
    struct Case {
        const char* locale;
        DateOrder order;
        char16_t separator;
        const char* text; // 24 December 1968 in that locale
    };
    const Case cases[] = {
        {"de_DE.UTF-8", DateOrder::DMY, u'.', "24.12.1968"},
        {"en_US.UTF-8", DateOrder::MDY, u'/', "12/24/1968"},
        {"en_GB.UTF-8", DateOrder::DMY, u'/', "24/12/68"},
        {"C", DateOrder::MDY, u'/', "12/24/68"},
    };
    LocaleDateFormat source;
    int tested = 0;
    for (const auto& c : cases) {
        if (!std::setlocale(LC_ALL, c.locale)) {
            std::printf("locale %s is not installed on this machine; not tested\n", c.locale);
            continue;
        }
        const ShortDateFormat f = source.current(); // read anew on every call
        EXPECT_EQ(f.Order, c.order) << c.locale;
        EXPECT_EQ(f.Separator, QChar(c.separator)) << c.locale;
        // 68 is read as 2068 in 2019; the scan's century correction makes it 1968.
        const QDate parsed = ParseDate(QString::fromUtf8(c.text), f, 2019);
        EXPECT_EQ(parsed.month(), 12) << c.locale;
        EXPECT_EQ(parsed.day(), 24) << c.locale;
        EXPECT_EQ(parsed.year() % 100, 68) << c.locale;
        ++tested;
    }
    if (tested < 2) GTEST_SKIP() << "the generated locales de_DE.UTF-8 and en_US.UTF-8 are missing";
}

} // namespace
