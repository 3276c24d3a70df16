// The scan over a birthday list in memory: days-ahead values and ages of the worked examples, the
// reminder rules, the notification text, 29 February, and rows that cannot be read.
#include "reminders/BirthdayScan.h"

#include "fakes/reminders_Fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace lup::reminders;
using namespace lup::reminders::fakes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const MessageTemplates kTemplates{"Heute hat Geburtstag:",           "Heute wird",
                                  "Morgen hat Geburtstag:",          "Morgen wird",
                                  "In %days% Tagen hat Geburtstag:", "In %days% Tagen wird"};

QDateTime at(int y, int m, int d, int h = 10) {
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

std::vector<QString> names(const RecordingCenter& center) {
    std::vector<QString> out;
    for (const auto& n : center.presented)
        out.push_back(n.Name);
    return out;
}

class ScanTest : public ::testing::Test {
protected:
    FakeClock clock{at(2019, 12, 30)};
    FixedDateFormat format{ShortDateFormat{DateOrder::DMY, u'.'}};
    RecordingCenter center;
    BirthdayScan scan{clock, format, center};
};

// Each example as a one-row list with the settings that make its value due: the days-ahead value
// shows in the name, the age at the end of the body.
TEST_F(ScanTest, WorkedExamples) {
    struct Case {
        QDate today;
        const char* text;
        int days;
        int age;
    };
    const Case cases[] = {
        {QDate(2019, 12, 30), "02.01.1990", 3, 30},
        {QDate(2019, 12, 31), "01.01.2000", 1, 20},
        {QDate(2020, 1, 1), "01.01.2000", 0, 20},
        {QDate(2019, 12, 20), "24.12.68", 4, 51},   // read as 2068, then corrected
        {QDate(2019, 12, 20), "24.12.2068", 4, 51}, // a four-digit year after this one likewise
        {QDate(2020, 2, 10), "29.02.1996", 19, 24},
        {QDate(2020, 2, 29), "28.02.1980", 365, 41},
        {QDate(2020, 2, 29), "01.03.1980", 1, 40},
        {QDate(2019, 6, 14), "15.06.1990", 1, 29},
        {QDate(2019, 6, 15), "15.06.1990", 0, 29},
        {QDate(2019, 6, 16), "15.06.1990", 365, 30},
        {QDate(2020, 3, 1), "01.03.2001", 0, 19},
        {QDate(2019, 3, 2), "01.03.2000", 365, 20},
        // 29 February in common and leap years stands for 28 February when the year lacks it.
        {QDate(2019, 2, 27), "29.02.1996", 1, 23},
        {QDate(2019, 2, 28), "29.02.1996", 0, 23},
        {QDate(2019, 3, 1), "29.02.1996", 365, 24},
        {QDate(2020, 2, 28), "29.02.1996", 1, 24},
        {QDate(2020, 2, 29), "29.02.1996", 0, 24},
        {QDate(2020, 3, 1), "29.02.1996", 364, 25},
    };
    for (const auto& c : cases) {
        clock.set(QDateTime(c.today, QTime(10, 0)));
        center.presented.clear();
        FakeBirthdayRows rows({{"Anna", c.text, "0"}});
        FakeSettings settings({1, c.days >= 2 ? c.days : 0, 0, 0});
        scan.ScanBirthdays(rows, settings, kTemplates);
        SCOPED_TRACE(std::string(c.text) + " on " + c.today.toString(Qt::ISODate).toStdString());
        ASSERT_EQ(center.presented.size(), 1u);
        EXPECT_EQ(center.presented[0].Name, QStringLiteral("LUP_1_%1").arg(c.days));
        EXPECT_TRUE(center.presented[0].AlertBody.endsWith(QStringLiteral(" %1").arg(c.age)))
            << center.presented[0].AlertBody.toStdString();
        EXPECT_EQ(
            DaysAhead(CorrectCentury(TryParseDate(c.text, format.current(), c.today.year()), c.today.year()), c.today),
            c.days);
    }
}

TEST(BirthdayDates, CenturyCorrectionKeepsFebruaryValid) {
    EXPECT_EQ(CorrectCentury(QDate(2068, 12, 24), 2019), QDate(1968, 12, 24));
    EXPECT_EQ(CorrectCentury(QDate(2019, 12, 24), 2019), QDate(2019, 12, 24));
    EXPECT_EQ(CorrectCentury(QDate(2000, 2, 29), 1999), QDate(1900, 2, 28)); // 1900 is a common year
    EXPECT_EQ(AgeAtNextBirthday(QDate(1900, 2, 28), QDate(1999, 3, 1)), 100);
}

TEST_F(ScanTest, ReminderRules) {
    struct Case {
        int days;
        ReminderValues settings;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}, {"LUP_1_0"}},            // today needs no setting
        {0, {1, 0, -1, 0}, {"LUP_1_0"}},           // a lead time of 0 never adds one
        {1, {1, 1, 0, 0}, {"LUP_1_1", "LUP_1_1"}}, // coinciding settings: two
        {3, {0, 3, 3, 0}, {"LUP_1_3", "LUP_1_3"}},
        {3, {0, 3, 3, 3}, {"LUP_1_3", "LUP_1_3", "LUP_1_3"}},
        {1, {0, 0, 0, 0}, {}}, // tomorrow without Reminder1
        {1, {2, 0, 0, 0}, {}}, // only the value 1 switches it on
        {2, {0, 0, 0, 2}, {"LUP_1_2"}},
        {5, {0, -5, 0, 0}, {}}, // lead times below 0 are off
        {365, {0, 365, 0, 0}, {"LUP_1_365"}},
        {7, {1, 6, 8, 0}, {}},
    };
    FakeBirthdayRows rows({{"Anna", "01.01.1990", "0"}});
    rows.First();
    for (const auto& c : cases) {
        center.presented.clear();
        FakeSettings settings(c.settings);
        scan.CheckReminders(rows, settings, kTemplates, c.days, QDate(1990, 1, 1), QDate(2019, 12, 30));
        EXPECT_EQ(names(center), c.expected) << "days " << c.days;
    }
}

TEST_F(ScanTest, ReadsSettingsForEveryRow) {
    // Today 2019-12-30: both rows are 3 days ahead. The setting changes after the first row.
    FakeBirthdayRows rows({{"Anna", "02.01.1990", "0"}, {"Ben", "02.01.1991", "0"}});
    FakeSettings settings({0, 3, 0, 0});
    settings.beforeRead = [](FakeSettings& s) {
        if (s.reads == 2) s.values.Reminder2 = 0;
    };
    scan.ScanBirthdays(rows, settings, kTemplates);
    EXPECT_EQ(settings.reads, 2);
    EXPECT_THAT(names(center), ElementsAre("LUP_1_3"));
}

TEST_F(ScanTest, WalksEveryRowSkippingEmptyOnesAndRaisesTheFirstBadTextAtTheEnd) {
    FakeBirthdayRows rows({{"Anna", "30.12.1990", "0"},
                           {"Leer", "", "0"},
                           {"Kaputt", "30.12.1990 12:00", "0"},
                           {"Ben", "30.12.1980", "1"},
                           {"Auch kaputt", "31.02.1980", "0"},
                           {"Clara", "31.12.2000", "0"}});
    FakeSettings settings({1, 0, 0, 0});
    try {
        scan.ScanBirthdays(rows, settings, kTemplates);
        FAIL() << "no error";
    } catch (const DateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'30.12.1990 12:00' ist kein gültiges Datum"));
    }
    EXPECT_THAT(names(center), ElementsAre("LUP_1_0", "LUP_4_0", "LUP_6_1"));
    EXPECT_TRUE(rows.Eof());
}

TEST_F(ScanTest, EmptyListPresentsNothing) {
    FakeBirthdayRows rows;
    FakeSettings settings({1, 1, 1, 1});
    scan.ScanBirthdays(rows, settings, kTemplates);
    EXPECT_THAT(center.presented, IsEmpty());
}

TEST_F(ScanTest, NamesDoNotCollideAcrossRows) {
    // Row 1 ten days ahead and row 11 today once both gave "LUP_110".
    std::vector<FakeRow> list(11, FakeRow{"x", "", "0"});
    list[0].Birthday = "09.01.1990";  // 10 days after 2019-12-30
    list[10].Birthday = "30.12.1990"; // today
    FakeBirthdayRows rows(list);
    FakeSettings settings({0, 10, 0, 0});
    scan.ScanBirthdays(rows, settings, kTemplates);
    EXPECT_THAT(names(center), ElementsAre("LUP_1_10", "LUP_11_0"));
}

TEST(NotificationText, Body) {
    const MessageTemplates t{"M0", "M1", "M2", "M3", "vor %days% nach", "%days% Tage"};
    const QString longTail(150, u'x');
    struct Case {
        MessageTemplates templates;
        int days;
        const char* noYear;
        const char* expected;
    };
    const Case cases[] = {
        {t, 0, "1", "M0"}, // exactly the template, no age
        {t, 0, "0", "M1 29"},
        {t, 1, "1", "M2"},
        {t, 1, "0", "M3 29"},
        {t, 5, "1", "vor 5 nach"},
        {t, 5, "0", "5 Tage 29"},                                      // "%days%" at the very start
        {{"", "", "", "", "%days%/%days%", ""}, 12, "1", "12/%days%"}, // only the first is replaced
        {{"", "", "", "", "Bald!", "Bald wird"}, 12, "1", "Bald!"},    // without "%days%" kept whole
        {{"", "", "", "", "Bald!", "Bald wird"}, 12, "0", "Bald wird 29"},
        // Empty templates: a blank and the age, or nothing.
        {{}, 0, "0", " 29"},
        {{}, 0, "1", ""},
        {{}, 3, "0", " 29"},
        {{}, 3, "1", ""},
        // Only exactly "1" leaves the age out.
        {t, 0, "", "M1 29"},
        {t, 0, "01", "M1 29"},
        {t, 0, " 1", "M1 29"},
        {t, 0, "1 ", "M1 29"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotificationBody(c.templates, c.days, c.noYear, 29), QString::fromUtf8(c.expected))
            << c.days << " '" << c.noYear << "'";

    // The text after "%days%" is not cut, and the age still follows.
    const MessageTemplates longOne{"", "", "", "", "", "%days%" + longTail};
    EXPECT_EQ(NotificationBody(longOne, 2, "0", 7), "2" + longTail + " 7");
}

TEST(NotificationText, ComposesNameTitleAndSound) {
    const Notification n = ComposeBirthdayNotification(kTemplates, 3, "Tom & <Jerry>", "0", 7, 40);
    EXPECT_EQ(n.Name, "LUP_3_7");
    EXPECT_EQ(n.Title, "Tom & <Jerry>"); // the centre decides about escaping
    EXPECT_EQ(n.AlertBody, "In 7 Tagen wird 40");
    EXPECT_TRUE(n.EnableSound);
    EXPECT_EQ(ComposeBirthdayNotification(kTemplates, 1, "", "1", 0, 40).Title, "");
}

// Only a birthday today waits for the person; tomorrow and the lead times keep the service's time.
TEST(NotificationText, OnlyTodayStaysUntilClosed) {
    for (const int days : {0, 1, 2, 7, 365})
        EXPECT_EQ(ComposeBirthdayNotification(kTemplates, 1, "Anna", "0", days, 40).StaysUntilClosed, days == 0)
            << "days " << days;
}

} // namespace
