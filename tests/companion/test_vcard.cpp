// vCard to birthday list: every birthday form lup-send --vcard accepts, names from FN or N, and
// the entries it leaves out with a warning.
#include "SendOptions.h"
#include "VCard.h"

#include <QFile>
#include <gtest/gtest.h>

namespace lup::companion {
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
    EXPECT_EQ(list.withoutBirthday, 1);
    ASSERT_EQ(list.warnings.size(), 3) << list.warnings.join("\n").toStdString();
    EXPECT_TRUE(list.warnings[0].startsWith("Smith, John, Jr.: \";\" cannot travel in a name"));
    EXPECT_TRUE(list.warnings[1].startsWith("Theta Text: birthday \"circa 1800\""));
    EXPECT_TRUE(list.warnings[2].startsWith("Iota Invalid: birthday \"19990231\""));
}

TEST(VCard, DatesFollowTheDesktopsFormat) {
    const QByteArray card = "BEGIN:VCARD\nVERSION:4.0\nFN:A\nBDAY:1980-02-03\nEND:VCARD\n";
    const std::pair<const char*, const char*> cases[] = {
        {"d.m.y", "03.02.1980"}, {"m/d/y", "02/03/1980"}, {"y-m-d", "1980-02-03"}, {"D/M/Y", "03/02/1980"}};
    for (const auto& [format, birthday] : cases)
        EXPECT_EQ(convertVCards(card, DateFormat::parse(format)).entries.at(0).birthday, birthday) << format;
}

TEST(VCard, UnusableInputIsAnError) {
    const DateFormat format;
    EXPECT_THROW(convertVCards("Alpha;24.12.1980;0;", format), send::UsageError); // no vCard at all
    EXPECT_THROW(convertVCards("BEGIN:VCARD\nFN:B\xFF\nBDAY:19800101\nEND:VCARD\n", format), send::UsageError);
    // A card without a name cannot become a person.
    const send::VCardList nameless = convertVCards("BEGIN:VCARD\nBDAY:19800101\nEND:VCARD\n", format);
    EXPECT_TRUE(nameless.entries.empty());
    EXPECT_EQ(nameless.warnings.size(), 1);
}

} // namespace
