// The short date format: conversion of strftime formats and the process locale's format.
#include "reminders/DateParse.h"
#include "reminders/ShortDateFormat.h"

#include <clocale>
#include <gtest/gtest.h>
#include <optional>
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
        {"%d.%m.%Y", DateOrder::DMY, u'.'},                                          // de_DE
        {"%m/%d/%Y", DateOrder::MDY, u'/'},                                          // en_US
        {"%d/%m/%y", DateOrder::DMY, u'/'},                                          // en_GB
        {"%m/%d/%y", DateOrder::MDY, u'/'},                                          // C
        {"%e.%m.%Y", DateOrder::DMY, u'.'},                                          // bg_BG: %e is the day here
        {"%-d.%-m.%Y", DateOrder::DMY, u'.'},                                        // flags on the conversions
        {"%Y-%m-%d", DateOrder::YMD, u'-'},     {"%EY/%m/%d", DateOrder::YMD, u'/'}, // E modifier on the year
        {"%d/%m/%Ey", DateOrder::DMY, u'/'},                                         // th_TH
        {"%Oy/%Om/%Od", DateOrder::YMD, u'/'},  {"%F", DateOrder::YMD, u'-'},         {"%D", DateOrder::MDY, u'/'},
        {"%d. %m. %Y", DateOrder::DMY, u'.'}, // blanks around the separator are skipped
        {" %d .%m .%y ", DateOrder::DMY, u'.'}, {"%Y.%m.%d.", DateOrder::YMD, u'.'}, // the separator may end the format
        {"%d. %m. %Y. ", DateOrder::DMY, u'.'}, {"%d%%%m%%%Y", DateOrder::DMY, u'%'},
    };
    for (const auto& c : cases) {
        const auto f = ShortDateFormatFromStrftime(c.format);
        ASSERT_TRUE(f) << c.format;
        EXPECT_EQ(f->Order, c.order) << c.format;
        EXPECT_EQ(f->Separator, QChar(c.separator)) << c.format;
    }
}

TEST(ShortDateFormatFromStrftime, RefusesWhatIsNotOneOrderWithOneSeparator) {
    const char* cases[] = {
        "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",   // ja_JP, zh_CN: three different marks
        "%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC", // ko_KR
        "%d/%m-%Y",                                     // fo_FO: two different separators
        "%d.%m.%Y-",                                    // a different mark at the end
        "%Y.%d.%m",                                     // ce_RU: year, day, month is no order the parser knows
        "%d %m %Y",                                     // blanks only
        "%d%m%Y",                                       // nothing between the fields
        "%d..%m..%Y",                                   // two marks
        "%d;%m;%Y",                                     // ";" ends the fields of a list
        "%d\xE2\x80\x8F/%m\xE2\x80\x8F/%Y",             // a direction mark with the separator
        "%d,%m,%Y year",                                // words after the date
        "x%d.%m.%Y",                                    // a mark before the date
        "%d %b %Y",                                     // month names
        "%B %d, %Y",
        "%h/%d/%Y",
        "%a %d.%m.%Y", // a conversion the parser cannot follow
        "%d.%m.%Y %H:%M",
        "%OC%Oy/%Om/%Od", // the century
        "%d.%m",          // the year missing
        "%d.%m.%Y.%d",    // a field twice
        "%d",
        "",
        "%d.%m.%",        // cut off
        "%d\xFF%m\xFF%Y", // not UTF-8
        // a modifier glibc does not know on that conversion: strftime writes "%Ed" or "%OF" as text
        "%Ed.%Em.%EY",
        "%d.%m.%OY",
        "%OF",
        "%ED",
    };
    for (const char* c : cases)
        EXPECT_FALSE(ShortDateFormatFromStrftime(c)) << c;
}

TEST(ShortDateFormatFromQtPattern, ReducesByTheSameRule) {
    struct QtCase {
        const char16_t* pattern;
        std::optional<ShortDateFormat> expected;
    };
    const QtCase cases[] = {
        {u"yyyy/MM/dd", ShortDateFormat{DateOrder::YMD, u'/'}}, // ja_JP
        {u"yyyy/M/d", ShortDateFormat{DateOrder::YMD, u'/'}},   // zh_CN
        {u"yy. M. d.", ShortDateFormat{DateOrder::YMD, u'.'}},  // ko_KR
        {u"d.M.yy.", ShortDateFormat{DateOrder::DMY, u'.'}},
        {u"M/d/yy", ShortDateFormat{DateOrder::MDY, u'/'}},
        {u"dd'-'MM'-'yyyy", ShortDateFormat{DateOrder::DMY, u'-'}}, // quoted text is literal
        {u"dd''MM''yyyy", ShortDateFormat{DateOrder::DMY, u'\''}},
        {u"d MMM yyyy", std::nullopt}, // Qt's C locale: a month name
        {u"dddd, d.M.yyyy", std::nullopt},
        {u"d\u200F/M\u200F/yyyy", std::nullopt}, // ar_EG: a direction mark with each separator
        {u"d/M/yyyy 'r.'", std::nullopt},
        {u"yyyy\u5E74M\u6708d\u65E5", std::nullopt},
        {u"dd.MM.yyyy 'd'", std::nullopt}, // a quoted letter is a mark, not the day
        {u"dd.MM.'yyyy", std::nullopt},    // an open quote
        // Qt writes only yy and yyyy as the year: "y/M/d" gives "y/11/25", "yyyyy" gives "2023y".
        {u"y/M/d", std::nullopt},
        {u"yyy/M/d", std::nullopt},
        {u"yyyyy/MM/dd", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortDateFormatFromQtPattern(QStringView(c.pattern)), c.expected)
            << QString::fromUtf16(c.pattern).toStdString();
}

TEST(ShortDateFormatForLocale, TakesGlibcThenCldrThenTheCLocaleRule) {
    struct LocaleCase {
        const char* dFmt;
        const char* locale;
        const char16_t* pattern;
    };
    const LocaleCase cases[] = {
        {"%d.%m.%Y", "de_DE.UTF-8", u"d.m.y"},
        {"%d.%m.%Y", "ja_JP.UTF-8", u"d.m.y"}, // glibc's format wins where it qualifies
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "ja_JP.UTF-8", u"y/m/d"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "zh_CN.utf8", u"y/m/d"},
        {"%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC", "ko_KR.UTF-8", u"y.m.d"},
        {"%d %b, %Y", "hi_IN", u"d/m/y"},
        {"%d %b, %Y", "ar_EG.UTF-8", u"m/d/y"}, // Qt's pattern carries direction marks
        {"%d %b %Y", "xx_YY", u"m/d/y"},        // a name Qt does not know
        {"", "C", u"m/d/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortDateFormatForLocale(c.dFmt, QString::fromLatin1(c.locale)).pattern(),
                  QString::fromUtf16(c.pattern))
            << c.dFmt << " " << c.locale;
}

TEST(ShortDateFormat, SeparatorsAreAsciiPunctuationOtherThanSemicolon) {
    for (char16_t c : {u'.', u'/', u'-', u',', u'%', u'\''})
        EXPECT_TRUE(IsDateSeparator(c)) << char(c);
    for (char16_t c : {u';', u' ', u'a', u'Z', u'0', u'\t', u'\u5E74', u'\u3002', u'\u00A0'})
        EXPECT_FALSE(IsDateSeparator(c)) << int(c);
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
        // glibc's formats there have a different mark after each field; Qt's CLDR data gives the short form
        {"ja_JP.UTF-8", DateOrder::YMD, u'/', "1968/12/24"},
        {"zh_CN.UTF-8", DateOrder::YMD, u'/', "1968/12/24"},
        {"ko_KR.UTF-8", DateOrder::YMD, u'.', "68. 12. 24."},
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
