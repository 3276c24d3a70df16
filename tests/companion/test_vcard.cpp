// vCard to birthday list: every birthday form lup-send --vcard accepts, names from FN or N, and
// the entries it leaves out with a warning.
#include "SendOptions.h"
#include "sources/VCard.h"

#include <QFile>
#include <gtest/gtest.h>

namespace lup::companion {
// Feeds vCard bytes to convertVCards and compares the entries, the warnings and the count of cards
// without a birthday with values written out here. The accepted birthday forms come from a fixture
// file; date formats, unusable input and faulty exports use cards built in the code. An expected
// entry is the name, the date in the desktop's format, and "1" when the year is unknown or
// withheld, in which case the date carries 2000. This printer stands in lup::companion because
// googletest finds it through the namespace of its argument.
void PrintTo(const ListEntry& e, std::ostream* os) {
    *os << "{" << e.name.toStdString() << ", " << e.birthday.toStdString() << ", " << e.noYear.toStdString() << "}";
}
} // namespace lup::companion

using namespace lup;
using companion::ListEntry;
using send::convertVCards;
using send::DateFormat;

namespace {

QByteArray fixture() {
    // ASSERT cannot be used in a function that returns a value. If the file is missing the test
    // goes on with empty bytes and fails later as well.
    QFile f(QStringLiteral(LUP_TEST_DATA_DIR "/companion_birthdays.vcf"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(VCard, EveryBirthdayFormBecomesAnEntry) {
    const send::VCardList list = convertVCards(fixture(), DateFormat::parse("d.m.y"));

    const std::vector<ListEntry> expected{
        {"Alpha Example", "24.12.1980", "0"},    // 4.0 basic form
        {"Beta Long-Name", "01.03.1975", "0"},   // 3.0 extended form with time, folded name
        {"Gamma Leap", "29.02.2000", "1"},       // --MMDD, a leap day
        {"Delta Dash", "24.12.2000", "1"},       // --MM-DD
        {"Epsilon Sixteen", "06.05.2000", "1"},  // the year 1604
        {"Zeta Apple", "08.07.2000", "1"},       // X-APPLE-OMIT-YEAR
        {"Dr. Jane Q. Doe", "03.02.2001", "0"},  // no FN: from N
        {"Smith, John, Jr.", "12.11.1990", "0"}, // ";" written as ","; value folded with a tab
        {"Jürgen Ößwald", "05.06.1970", "0"},
    };
    EXPECT_EQ(list.entries, expected);
    // A card with no birthday at all is counted here and gets no warning; the three warnings below
    // belong to other cards.
    EXPECT_EQ(list.withoutBirthday, 1);
    // Has to be an ASSERT, since the next lines index the list. The first warning is about an
    // entry that is still sent, the other two about cards left out.
    ASSERT_EQ(list.warnings.size(), 3) << list.warnings.join("\n").toStdString();
    EXPECT_TRUE(list.warnings[0].startsWith("Smith, John, Jr.: \";\" cannot travel in a name"));
    EXPECT_TRUE(list.warnings[1].startsWith("Theta Text: birthday \"circa 1800\""));
    EXPECT_TRUE(list.warnings[2].startsWith("Iota Invalid: birthday \"19990231\""));
}

TEST(VCard, DatesFollowTheDesktopsFormat) {
    const QByteArray card = "BEGIN:VCARD\nVERSION:4.0\nFN:A\nBDAY:1980-02-03\nEND:VCARD\n";
    const std::pair<const char*, const char*> cases[] = {
        {"d.m.y", "03.02.1980"}, {"m/d/y", "02/03/1980"}, {"y-m-d", "1980-02-03"}, {"D/M/Y", "03/02/1980"}};
    // 3 February keeps day and month distinguishable: "03.02.1980" against "02/03/1980". Capital
    // format letters must work like small ones. at(0) throws on an empty list instead of reading
    // past its end.
    for (const auto& [format, birthday] : cases)
        EXPECT_EQ(convertVCards(card, DateFormat::parse(format)).entries.at(0).birthday, birthday) << format;
}

TEST(VCard, UnusableInputIsAnError) {
    const DateFormat format;
    EXPECT_THROW(convertVCards("Alpha;24.12.1980;0;", format), send::UsageError); // no vCard at all
    // The byte FF cannot occur in UTF-8, so the input is refused as a whole rather than sent with
    // a damaged name.
    EXPECT_THROW(convertVCards("BEGIN:VCARD\nFN:B\xFF\nBDAY:19800101\nEND:VCARD\n", format), send::UsageError);
    // A card without a name cannot become a person.
    const send::VCardList nameless = convertVCards("BEGIN:VCARD\nBDAY:19800101\nEND:VCARD\n", format);
    // Unlike the two inputs above, a nameless card does not throw: that card is dropped with one
    // warning.
    EXPECT_TRUE(nameless.entries.empty());
    EXPECT_EQ(nameless.warnings.size(), 1);
}

// Faults seen in real exports, and what a user needs told: each case is one or more cards, the rules,
// the entries that arrive and a text every warning line must contain (in order).
TEST(VCard, FaultsOfRealExportsAreMended) {
    struct Case {
        const char* what;
        QByteArray cards;
        // Passed on as the second of the rules: when true, people with equal names are sent under
        // different names instead of only being warned about.
        bool distinct;
        std::vector<ListEntry> entries;
        // Each text need only occur within its warning, but the number of warnings must match
        // exactly.
        std::vector<const char*> warnings;
    };
    const auto card = [](const char* fn, const char* bday) {
        return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + fn + "\r\nBDAY:" + bday + "\r\nEND:VCARD\r\n";
    };
    // Ages count from 15 June 2025, the day passed in below. Someone born on 24 December 900 last
    // had a birthday in 2024, hence 1124 years; 15 June 1895 gives exactly 130 and keeps its year,
    // 1894 gives 131 and loses it. Among equal names the year is added if it tells them apart,
    // otherwise the position: the second Anna of 1980 would become "Anna (2)", but another card
    // already has that name, so she becomes "Anna (2-2)".
    const Case cases[] = {
        {"a fold inside a UTF-8 character (CRLF)",
         "BEGIN:VCARD\r\nFN:J\xC3\r\n \xBCrgen M\xC3\xBC\r\n\tller\r\nBDAY:19700605\r\nEND:VCARD\r\n",
         false,
         {{"J\u00fcrgen M\u00fcller", "05.06.1970", "0"}},
         {}},
        {"a fold inside a UTF-8 character (LF)",
         "BEGIN:VCARD\nFN:\xC3\n \x96sal\nBDAY:--0101\nEND:VCARD\n",
         false,
         {{"\u00d6sal", "01.01.2000", "1"}},
         {}},
        {"files joined, each opened by a byte order mark",
         "\xEF\xBB\xBF" + card("Ada", "19851210") + "\xEF\xBB\xBF" + card("Bo", "19700101"),
         false,
         {{"Ada", "10.12.1985", "0"}, {"Bo", "01.01.1970", "0"}},
         {}},
        {"names in any case after a group, the last line folded and unended",
         "BEGIN:VCARD\r\nitem1.fN:Ada\r\nitem2.bDay:1985-12-\r\n 10\r\nEND:VC\r\n ARD",
         false,
         {{"Ada", "10.12.1985", "0"}},
         {}},
        {"29 February of a common year",
         card("Feb", "19020229"),
         false,
         {},
         {"Feb: birthday \"19020229\" is an impossible date: 1902 has no 29 February; skipped"}},
        {"a day no month has",
         card("Apr", "1990-04-31"),
         false,
         {},
         {"Apr: birthday \"1990-04-31\" is an impossible date: there is no 31 April"}},
        {"month 13", card("Thirteen", "19901301"), false, {}, {"Thirteen: birthday \"19901301\" has no month 13"}},
        {"the year 900",
         card("Old", "09001224"),
         false,
         {{"Old", "24.12.2000", "1"}},
         {"Old: the birth year 900 would make them 1124 years old; sent without a year"}},
        {"130 years old today keeps the year, 131 does not",
         card("Keeps", "18950615") + card("Drops", "18940615"),
         false,
         {{"Keeps", "15.06.1895", "0"}, {"Drops", "15.06.2000", "1"}},
         {"Drops: the birth year 1894"}},
        {"tomorrow is in the future, today is not",
         card("Today", "20250615") + card("Tomorrow", "2025-06-16"),
         false,
         {{"Today", "15.06.2025", "0"}, {"Tomorrow", "16.06.2000", "1"}},
         {"Tomorrow: the birthday 2025-06-16 lies in the future; sent without a year"}},
        {"equal names are named",
         card("Anna", "19800101") + card("Bo", "19700101") + card("Anna", "19850202"),
         false,
         {{"Anna", "01.01.1980", "0"}, {"Bo", "01.01.1970", "0"}, {"Anna", "02.02.1985", "0"}},
         {"2 contacts are named \"Anna\"; the desktop keeps only the last one"}},
        {"equal names told apart by the year",
         card("Anna", "19800101") + card("Anna", "19850202"),
         true,
         {{"Anna (1980)", "01.01.1980", "0"}, {"Anna (1985)", "02.02.1985", "0"}},
         {"2 contacts are named \"Anna\"; sent as \"Anna (1980)\", \"Anna (1985)\""}},
        {"equal names and years told apart by a number, without taking a name already used",
         card("Anna", "19800101") + card("Anna", "19800303") + card("Anna (2)", "--0404"),
         true,
         {{"Anna (1)", "01.01.1980", "0"}, {"Anna (2-2)", "03.03.1980", "0"}, {"Anna (2)", "04.04.2000", "1"}},
         {"2 contacts are named \"Anna\"; sent as \"Anna (1)\", \"Anna (2-2)\""}},
        {"one year known, one not",
         card("Anna", "19800101") + card("Anna", "--0303"),
         true,
         {{"Anna (1980)", "01.01.1980", "0"}, {"Anna (2)", "03.03.2000", "1"}},
         {"sent as"}},
        {"the same person twice is sent once, without a warning",
         card("Anna", "19800101") + card("Anna", "19800101"),
         false,
         {{"Anna", "01.01.1980", "0"}},
         {}},
    };
    for (const Case& c : cases) {
        // A fixed day replaces the machine's date; otherwise the age and future cases would give
        // other results as time passes.
        const send::VCardList list =
            convertVCards(c.cards, DateFormat::parse("d.m.y"), {QDate(2025, 6, 15), c.distinct});
        EXPECT_EQ(list.entries, c.entries) << c.what;
        // Not an ASSERT, so that one failing case does not hide those after it.
        EXPECT_EQ(list.warnings.size(), qsizetype(c.warnings.size()))
            << c.what << ": " << list.warnings.join("\n").toStdString();
        // Bounded by both sizes, because the check above lets the loop run even when the counts
        // differ.
        for (size_t i = 0; i < c.warnings.size() && i < size_t(list.warnings.size()); ++i)
            EXPECT_TRUE(list.warnings[qsizetype(i)].contains(QString::fromUtf8(c.warnings[i])))
                << c.what << ": " << list.warnings[qsizetype(i)].toStdString();
    }
}

} // namespace
