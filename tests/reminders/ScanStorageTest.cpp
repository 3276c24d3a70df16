// The scan over a real SQLite file read through the storage layer's cursors, with the German
// locale's date format.
#include "fakes/reminders_Fakes.h"
#include "reminders/BirthdayScan.h"
#include "storage/Connection.h"
#include "storage/Table.h"

#include <QTemporaryDir>
#include <clocale>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace lup::reminders;
using namespace lup::reminders::fakes;
using lup::storage::Connection;
using lup::storage::Table;
using ::testing::ElementsAre;

namespace {

// Runs the birthday scan against a database file built afresh for each test, with the clock fixed
// at 30.12.2019 and a recording centre in place of real notifications. SetUp fills the tables,
// each test opens both cursors and scans, and the recorded names and texts are compared. The
// folder is declared before the connection and the connection before the tables, because the
// tables are built on it and destruction runs in reverse.
class ScanStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected dates depend on this locale, so a machine without it skips the test instead
        // of failing it.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
        ASSERT_TRUE(dir.isValid());
        db.Params.Database = dir.filePath("lup.db");
        db.setConnected(true);
        db.exec("CREATE TABLE Birthdays (_id INTEGER PRIMARY KEY, Name TEXT, Birthday TEXT, NoYear INTEGER)");
        db.exec("CREATE TABLE Data (_id INTEGER PRIMARY KEY, Language TEXT, Reminder1 INTEGER, Reminder2 INTEGER, "
                "Reminder3 INTEGER, Reminder4 INTEGER)");
        // Reminders one and three days ahead; the 0 and the NULL add no notification.
        db.exec("INSERT INTO Data VALUES (1, 'DE', 1, 3, 0, NULL)");
        // Inserted out of _id order: the scan must visit them by _id.
        db.exec("INSERT INTO Birthdays VALUES (4, 'Dora', '02.01.1990', 1)");
        db.exec("INSERT INTO Birthdays VALUES (1, 'Anna', '30.12.1990', 0)");
        db.exec("INSERT INTO Birthdays VALUES (2, 'Ben', '', 0)");
        db.exec("INSERT INTO Birthdays VALUES (3, 'Clara', '31.12.68', NULL)");
        db.exec("INSERT INTO Birthdays VALUES (5, 'Emil', '12/30/1990', 0)");
        db.exec("INSERT INTO Birthdays VALUES (6, 'Fritz', ' 30.12.1970 ', 0)");
        db.exec("INSERT INTO Birthdays VALUES (7, 'Gerd', '15.06.1990', 0)");
        tblBirthdays.TableName = "Birthdays";
        tblBirthdays.IndexFieldNames = "_id";
        tblData.TableName = "Data";
    }
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    QTemporaryDir dir;
    Connection db;
    Table tblBirthdays{db};
    Table tblData{db};
    FakeClock clock{QDateTime(QDate(2019, 12, 30), QTime(8, 0))};
    LocaleDateFormat format;
    RecordingCenter center;
    BirthdayScan scan{clock, format, center};
    const MessageTemplates templates{
        "Heute:", "Heute wird", "Morgen:", "Morgen wird", "In %days% Tagen:", "In %days% Tagen wird"};
};

TEST_F(ScanStorageTest, DueRowsGetTheirNotificationsAndTheBadRowIsReportedLast) {
    tblData.Open();
    tblBirthdays.Open();
    try {
        // The scan throws only after the last row: Fritz comes after Emil's bad date and is still
        // presented.
        scan.ScanBirthdays(tblBirthdays, tblData, templates);
        FAIL() << "no error";
    } catch (const DateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'12/30/1990' ist kein gültiges Datum"));
    }
    ASSERT_EQ(center.presented.size(), 4u);
    EXPECT_EQ(center.presented[0].Name, "LUP_1_0");
    EXPECT_EQ(center.presented[0].Title, "Anna");
    // 2019 - 1990 = 29.
    EXPECT_EQ(center.presented[0].AlertBody, "Heute wird 29");
    EXPECT_EQ(center.presented[1].Name, "LUP_3_1");
    EXPECT_EQ(center.presented[1].AlertBody, "Morgen wird 51"); // NULL NoYear: the year is given
    EXPECT_EQ(center.presented[2].Name, "LUP_4_3");
    // 30 December plus 3 days is 2 January, across the year's end. NoYear is 1, so the text
    // without an age is used.
    EXPECT_EQ(center.presented[2].AlertBody, "In 3 Tagen:");
    EXPECT_EQ(center.presented[3].Name, "LUP_6_0");
    EXPECT_EQ(center.presented[3].AlertBody, "Heute wird 49");
    EXPECT_TRUE(tblBirthdays.Eof());
}

TEST_F(ScanStorageTest, EmptySettingsTableLeavesOnlyTodaysReminders) {
    db.exec("DELETE FROM Data");
    db.exec("DELETE FROM Birthdays WHERE _id = 5");
    tblData.Open();
    tblBirthdays.Open();
    scan.ScanBirthdays(tblBirthdays, tblData, templates);
    std::vector<QString> names;
    for (const auto& n : center.presented)
        names.push_back(n.Name);
    // The middle number is the row's place in the scan, not its _id: with row 5 deleted, Fritz
    // (_id 6) is the fifth row. Ben's empty date still takes a place.
    EXPECT_THAT(names, ElementsAre("LUP_1_0", "LUP_5_0"));
}

} // namespace
