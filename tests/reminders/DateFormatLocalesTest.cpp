// The short date format for every locale glibc ships: each d_fmt in the locale sources
// (/usr/share/i18n/locales, package "locales") gives a field order and a separator; dates written the
// locale's way and dates written by lup-send from the announced pattern are read back as themselves.
#include "SendOptions.h"
#include "reminders/DateParse.h"
#include "reminders/ShortDateFormat.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

using namespace lup::reminders;

namespace {

constexpr int kCurrentYear = 2026;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }
}

// The d_fmt string of one locale source file, decoded as localedef does: <Uxxxx> is that character,
// the escape character (escape_char, "\" unless declared) takes the next character literally and
// continues the string on the next line when it ends one. Empty when the file has no d_fmt (it copies
// LC_TIME from another locale).
std::string readDFmt(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    char escape = '\\';
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("escape_char", 0) == 0) {
            const size_t at = line.find_first_not_of(" \t", 11);
            if (at != std::string::npos) escape = line[at];
        }

    size_t pos = 0;
    while ((pos = text.find("d_fmt", pos)) != std::string::npos) {
        const size_t lineStart = text.rfind('\n', pos) == std::string::npos ? 0 : text.rfind('\n', pos) + 1;
        const bool atLineStart = text.find_first_not_of(" \t", lineStart) == pos;
        pos += 5;
        if (!atLineStart || (text[pos] != ' ' && text[pos] != '\t')) continue; // era_d_fmt, a comment
        size_t i = text.find_first_not_of(" \t", pos);
        if (i == std::string::npos || text[i] != '"') continue;
        std::string value;
        for (++i; i < text.size() && text[i] != '"';) {
            if (text[i] == escape && i + 1 < text.size()) {
                if (text[i + 1] != '\n') value += text[i + 1];
                i += 2;
            } else if (text.compare(i, 2, "<U") == 0 && text.find('>', i) != std::string::npos) {
                const size_t close = text.find('>', i);
                appendUtf8(value, char32_t(std::stoul(text.substr(i + 2, close - i - 2), nullptr, 16)));
                i = close + 1;
            } else {
                value += text[i++];
            }
        }
        return value;
    }
    return {};
}

// Every locale source with a d_fmt, by file name.
std::map<std::string, std::string> glibcDateFormats() {
    std::map<std::string, std::string> formats;
    const std::filesystem::path dir("/usr/share/i18n/locales");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string dFmt = readDFmt(entry.path());
        if (!dFmt.empty()) formats[entry.path().filename().string()] = dFmt;
    }
    return formats;
}

// The date written by a strftime format in the C locale (where %Ey, %Oy and the like are plain digits).
QString strftimeText(const std::string& format, QDate date) {
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    char out[256];
    const size_t n = std::strftime(out, sizeof out, format.c_str(), &tm);
    return QString::fromUtf8(out, qsizetype(n));
}

// The year a text shows it: four digits as they are, two digits by the window around kCurrentYear.
int expectedYear(const QString& text, QDate date) {
    if (text.contains(QString::number(date.year()))) return date.year();
    const int base = kCurrentYear - 50;
    int year = base / 100 * 100 + date.year() % 100;
    if (year < base) year += 100;
    return year;
}

class DateFormatLocales : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::setlocale(LC_ALL, "C");
        formats = new std::map<std::string, std::string>(glibcDateFormats());
    }
    static void TearDownTestSuite() { delete formats; }
    static std::map<std::string, std::string>* formats;
};
std::map<std::string, std::string>* DateFormatLocales::formats = nullptr;

TEST_F(DateFormatLocales, EveryGlibcLocaleIsReadAsItIsWrittenAndAsLupSendWritesIt) {
    // Installed with the package "locales" (scripts/install-deps).
    for (const char* name : {"de_DE", "en_US", "ja_JP", "zh_CN", "ko_KR", "dz_BT", "C"})
        ASSERT_TRUE(formats->count(name)) << name << " missing from /usr/share/i18n/locales";

    // A day and month that cannot be swapped, single digits, a leap day, a year before the window.
    const QDate dates[] = {{2001, 2, 3}, {1980, 12, 24}, {2024, 2, 29}, {1968, 7, 4}};
    int fromGlibc = 0, fromCldr = 0, fromC = 0;
    for (const auto& [name, dFmt] : *formats) {
        SCOPED_TRACE(name + " d_fmt \"" + dFmt + "\"");
        const ShortDateFormat f = ShortDateFormatForLocale(dFmt, QString::fromStdString(name));
        EXPECT_TRUE(IsDateSeparator(f.Separator));

        // What the user writes: glibc's form where it qualifies, else the CLDR short form.
        const QString cldr = QLocale(QString::fromStdString(name)).dateFormat(QLocale::ShortFormat);
        const bool glibc = ShortDateFormatFromStrftime(dFmt).has_value();
        const bool fromQt = !glibc && ShortDateFormatFromQtPattern(cldr).has_value();
        if (glibc)
            ++fromGlibc;
        else if (fromQt)
            ++fromCldr;
        else
            ++fromC;

        // What lup-send writes from the pattern the desktop announces.
        const lup::send::DateFormat written = lup::send::DateFormat::parse(f.pattern());
        for (const QDate& date : dates) {
            const QString sent = written.format(date.year(), date.month(), date.day());
            EXPECT_EQ(TryParseDate(sent, f, kCurrentYear), date) << sent.toStdString();
            if (!glibc && !fromQt) continue;
            const QString users = glibc ? strftimeText(dFmt, date) : QLocale::c().toString(date, cldr);
            EXPECT_EQ(TryParseDate(users, f, kCurrentYear), QDate(expectedYear(users, date), date.month(), date.day()))
                << users.toStdString();
        }
    }
    std::printf("%zu locales: %d by glibc's d_fmt, %d by Qt's CLDR short format, %d by the C locale's rule\n",
                formats->size(), fromGlibc, fromCldr, fromC);
}

// The formats of the locales that worked before stay as they were; Japanese, Chinese and Korean get
// their CLDR short form.
TEST_F(DateFormatLocales, KnownLocales) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"de_DE", u"d.m.y"}, {"en_US", u"m/d/y"}, {"en_GB", u"d/m/y"}, {"fr_FR", u"d/m/y"}, {"hu_HU", u"y-m-d"},
        {"ru_RU", u"d.m.y"}, {"nl_NL", u"d-m-y"}, {"sv_SE", u"y-m-d"}, {"en_CA", u"y-m-d"}, {"it_IT", u"d/m/y"},
        {"fi_FI", u"d.m.y"}, {"bg_BG", u"d.m.y"}, {"lt_LT", u"y-m-d"}, {"ar_EG", u"m/d/y"}, {"he_IL", u"d/m/y"},
        {"th_TH", u"d/m/y"}, {"C", u"m/d/y"},     {"ja_JP", u"y/m/d"}, {"zh_CN", u"y/m/d"}, {"ko_KR", u"y.m.d"},
    };
    for (const auto& [name, pattern] : cases) {
        ASSERT_TRUE(formats->count(name)) << name;
        EXPECT_EQ(ShortDateFormatForLocale(formats->at(name), QString::fromLatin1(name)).pattern(),
                  QString::fromUtf16(pattern))
            << name;
    }
}

} // namespace
