// Belated reminders: which past days a scan still announces, the scan's belated notifications over a
// list in memory (Monday after a last scan on Friday, and again that Monday), their text, and the
// file that keeps the day of the last scan.
#include "reminders/BirthdayScan.h"
#include "reminders/DayChangeTimer.h"
#include "reminders/LastScanDayFile.h"

#include "fakes/reminders_Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lup::reminders;
using namespace lup::reminders::fakes;

namespace {

// These are real weekdays in the calendar, and the weekday texts expected below depend on that.
// The two days between them, 12 and 13 December, are the skipped weekend.
const QDate kMonday(2026, 12, 14);
const QDate kFriday(2026, 12, 11);

// The body without an age comes first, then the one with an age, the weekday names starting at
// Monday, and the label of the notification's action.
BuiltInReminderTexts englishTexts() {
    return {"had a birthday on %weekday%", "had a birthday on %weekday% and turned %age%",
            {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}, "Upcoming birthdays"};
}

// Both ends are included, and the result is empty when first lies after last.
std::vector<QDate> span(QDate first, QDate last) {
    std::vector<QDate> days;
    for (QDate d = first; d <= last; d = d.addDays(1))
        days.push_back(d);
    return days;
}

TEST(BelatedDays, Rule) {
    struct Case {
        const char* what;
        std::optional<QDate> last;
        std::vector<QDate> expected;
    };
    // Neither the day of the last scan nor today counts as belated, and the look back stops at
    // seven days. With today 14 December, a last scan on the 6th gives the 7th to the 13th, seven
    // days; one on the 7th gives the 8th to the 13th, six days; one five months back gives the 7th
    // to the 13th again.
    const Case cases[] = {
        {"first scan ever", std::nullopt, {}},
        {"again the same day", kMonday, {}},
        {"the day after", kMonday.addDays(-1), {}},
        {"Monday after Friday", kFriday, {QDate(2026, 12, 12), QDate(2026, 12, 13)}},
        {"a week and a day away", kMonday.addDays(-8), span(kMonday.addDays(-7), kMonday.addDays(-1))},
        {"exactly a week away", kMonday.addDays(-7), span(kMonday.addDays(-6), kMonday.addDays(-1))},
        {"clock set forward by months", kMonday.addMonths(-5), span(kMonday.addDays(-7), kMonday.addDays(-1))},
        {"clock set back by months", kMonday.addMonths(4), {}},
        {"clock set back by a day", kMonday.addDays(1), {}},
        {"a record that is no date", QDate(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BelatedDays(c.last, kMonday), c.expected) << c.what;
}

class BelatedScanTest : public ::testing::Test {
protected:
    // The assignment replaces the whole object, so builtIn has to be filled after it.
    BelatedScanTest() {
        templates = {"Heute hat Geburtstag:", "Heute wird", "Morgen hat Geburtstag:", "Morgen wird", "", ""};
        templates.builtIn = englishTexts();
    }
    // The presented list is cleared before the scan because the scan ends in an exception, after
    // which nothing more here would run. The record is left alone, so a second call sees the day
    // the first one stored.
    void runOn(QDate day) {
        clock.set(QDateTime(day, QTime(9, 0)));
        center.presented.clear();
        FakeSettings settings({1, 0, 0, 0});
        scan.ScanBirthdays(rows, settings, templates);
    }
    // Belated notifications are told apart by their name: "LUP_3_on_2026-12-12" carries the date,
    // while an ordinary one such as "LUP_5_0" carries the days ahead.
    std::vector<std::pair<QString, QString>> belated() const {
        std::vector<std::pair<QString, QString>> out;
        for (const Notification& n : center.presented)
            if (n.Name.contains("_on_")) out.emplace_back(n.Name + " " + n.Title, n.AlertBody);
        return out;
    }

    FakeClock clock;
    FixedDateFormat format{ShortDateFormat{DateOrder::DMY, u'.'}};
    RecordingCenter center;
    MemoryScanDayRecord record;
    BirthdayScan scan{clock, format, center, &record};
    MessageTemplates templates;
    // The position in this list, counted from 1, is the number in the notification name. The last
    // row makes each full scan end in a DateError, which is why the tests expect a throw even
    // where all else succeeds.
    FakeBirthdayRows rows{{
        {"Thursday", "10.12.1990", "0"},  // before the last scan
        {"Friday", "11.12.1990", "0"},    // the day of the last scan
        {"Saturday", "12.12.1980", "0"},  // skipped, turned 46
        {"Sunday", "13.12.1975", "1"},    // skipped, no year
        {"Monday", "14.12.1986", "0"},    // today
        {"Newborn", "13.12.2026", "0"},   // born on the skipped Sunday: turned 0
        {"Century", "12.12.2027", "0"},   // a year after this one: read as 1927
        {"Unreadable", "99.99.9999", "0"},
    }};
};

TEST_F(BelatedScanTest, MondayAfterFridayAnnouncesTheWeekendOnceAndRecordsTheDay) {
    record.day = kFriday;
    EXPECT_THROW(runOn(kMonday), DateError); // the unreadable row is raised at the end
    using P = std::pair<QString, QString>;
    // The order is that of the rows, not of the dates: the 12th of row 7 comes after the 13th of
    // row 6. The exact match also proves that the Thursday and Friday rows stay out.
    EXPECT_THAT(belated(), ::testing::ElementsAre(P{"LUP_3_on_2026-12-12 Saturday", "had a birthday on Saturday and turned 46"},
                                                  P{"LUP_4_on_2026-12-13 Sunday", "had a birthday on Sunday"},
                                                  P{"LUP_6_on_2026-12-13 Newborn", "had a birthday on Sunday and turned 0"},
                                                  P{"LUP_7_on_2026-12-12 Century", "had a birthday on Saturday and turned 99"}));
    for (const Notification& n : center.presented)
        if (n.Name.contains("_on_")) EXPECT_TRUE(n.StaysUntilClosed) << n.Name.toStdString();
    // An unreadable row does not keep the day from being recorded, since the other rows were still
    // handled.
    EXPECT_EQ(record.day, kMonday);

    // A second start that Monday, and the scans after a change: today's again, nothing belated.
    EXPECT_THROW(runOn(kMonday), DateError);
    EXPECT_THAT(belated(), ::testing::IsEmpty());
    // Without this check, a second scan that presented nothing at all would pass too.
    EXPECT_FALSE(center.presented.empty());
}

TEST_F(BelatedScanTest, NothingBelatedOnAFirstStartOrTheDayAfterAScan) {
    EXPECT_THROW(runOn(kMonday), DateError);
    EXPECT_THAT(belated(), ::testing::IsEmpty());
    EXPECT_EQ(record.day, kMonday);
    // The midnight scan of the next day: Monday was covered.
    EXPECT_THROW(runOn(kMonday.addDays(1)), DateError);
    EXPECT_THAT(belated(), ::testing::IsEmpty());
    EXPECT_EQ(record.day, kMonday.addDays(1));
}

TEST_F(BelatedScanTest, ClockSetBackAnnouncesNothingAndFollowsTheClock) {
    record.day = kMonday.addMonths(3);
    EXPECT_THROW(runOn(kMonday), DateError);
    EXPECT_THAT(belated(), ::testing::IsEmpty());
    // The later date must be overwritten. If it stayed, the record would lie ahead of the clock
    // for three months and no skipped day would be announced in that time.
    EXPECT_EQ(record.day, kMonday);
}

// A storage error ends the run before every row was seen: the day is not recorded, so the next run
// announces the belated birthdays again.
TEST_F(BelatedScanTest, ARunThatStopsRecordsNothing) {
    class FailingSettings final : public ReminderSettings {
    public:
        ReminderValues read() override { throw std::runtime_error("database gone"); }
    } failing;
    record.day = kFriday;
    // The clock is set by hand because runOn brings its own working settings.
    clock.set(QDateTime(kMonday, QTime(9, 0)));
    EXPECT_THROW(scan.ScanBirthdays(rows, failing, templates), std::runtime_error);
    EXPECT_EQ(record.day, kFriday);
}

TEST_F(BelatedScanTest, EveryBirthdayNotificationOpensThePersonWhenAsked) {
    std::vector<std::pair<int, QString>> opened;
    scan.OpenPerson = [&](int recNo, const QString& name) { opened.emplace_back(recNo, name); };
    record.day = kFriday;
    EXPECT_THROW(runOn(kMonday), DateError);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(center.presented.empty());
    for (const Notification& n : center.presented) {
        ASSERT_TRUE(n.Activated) << n.Name.toStdString();
        EXPECT_EQ(n.ActionLabel, "Upcoming birthdays");
        n.Activated();
        EXPECT_EQ(opened.back().second, n.Title);
        // Section 1 between the underscores is the row number in both name forms: "3" in
        // "LUP_3_on_2026-12-12" and "5" in "LUP_5_0".
        EXPECT_EQ(opened.back().first, n.Name.section('_', 1, 1).toInt());
    }
}

// The machine sleeps from Friday evening to Monday morning: the wake (the clock jumped) runs the
// midnight scan, which announces the weekend belated; the next midnight announces nothing belated.
TEST_F(BelatedScanTest, TheScanAfterSleepCoversTheDaysSleptThrough) {
    // Keeps only the requested time, with 0 for not armed; the test plays the wake itself by
    // calling onWake.
    class Alarm final : public WallClockAlarm {
    public:
        void armAt(qint64 ms) override { armedAt = ms; }
        void cancel() override { armedAt = 0; }
        qint64 armedAt = 0;
    };
    auto owned = std::make_unique<Alarm>();
    // The reference is taken before the timer gets ownership, and it is valid only as long as the
    // timer lives.
    Alarm& alarm = *owned;
    clock.set(QDateTime(kFriday, QTime(18, 0)));
    DayChangeTimer timer(clock, std::move(owned));
    FakeSettings settings({1, 0, 0, 0});
    timer.OnTimer = [&] { timer.RunTick([&] { scan.ScanBirthdays(rows, settings, templates); }); };
    EXPECT_THROW(timer.RunTick([&] { scan.ScanBirthdays(rows, settings, templates); }), DateError);
    ASSERT_EQ(record.day, kFriday);
    // The next midnight is armed although the scan threw, so one bad row cannot stop the daily
    // scans.
    ASSERT_EQ(alarm.armedAt, QDateTime(kFriday.addDays(1), QTime(0, 0)).toMSecsSinceEpoch());

    center.presented.clear();
    clock.set(QDateTime(kMonday, QTime(7, 30)));
    // Reset so that the check after the wake sees a newly armed time and not a leftover.
    alarm.armedAt = 0;
    EXPECT_THROW(alarm.onWake(AlarmWake::ClockChanged), DateError);
    using P = std::pair<QString, QString>;
    EXPECT_THAT(belated(), ::testing::Contains(P{"LUP_3_on_2026-12-12 Saturday", "had a birthday on Saturday and turned 46"}));
    EXPECT_THAT(belated(), ::testing::Contains(P{"LUP_4_on_2026-12-13 Sunday", "had a birthday on Sunday"}));
    EXPECT_EQ(record.day, kMonday);
    EXPECT_EQ(alarm.armedAt, QDateTime(kMonday.addDays(1), QTime(0, 0)).toMSecsSinceEpoch());

    center.presented.clear();
    clock.set(QDateTime(kMonday.addDays(1), QTime(0, 0, 1)));
    EXPECT_THROW(alarm.onWake(AlarmWake::Expired), DateError);
    EXPECT_THAT(belated(), ::testing::IsEmpty());
    EXPECT_EQ(record.day, kMonday.addDays(1));
}

TEST(BelatedBody, WeekdaysAndAges) {
    const BuiltInReminderTexts texts = englishTexts();
    EXPECT_EQ(BelatedBody(texts, QDate(2026, 12, 14), "0", 3), "had a birthday on Monday and turned 3");
    EXPECT_EQ(BelatedBody(texts, QDate(2026, 12, 20), "1", 3), "had a birthday on Sunday");
    // Texts without weekday names still say which day.
    EXPECT_EQ(BelatedBody({"am %weekday%", "", {}, ""}, QDate(2026, 12, 20), "1", 0), "am 2026-12-20");
}

TEST(LastScanDayFile, KeepsTheDayOwnerOnlyAndReadsBadFilesAsNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folders above the file do not exist yet, so recording has to create them.
    LastScanDayFile file(dir.filePath("state/Tar!velin/last-scan"));
    EXPECT_EQ(file.lastScanDay(), std::nullopt); // missing
    file.recordScanDay(kFriday);
    EXPECT_EQ(file.lastScanDay(), kFriday);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    file.recordScanDay(kMonday);
    // A new object can know the day only from the file.
    EXPECT_EQ(LastScanDayFile(file.path()).lastScanDay(), kMonday);

    // Covers text, an empty file, an oversized one, and a date of the right shape with an
    // impossible month and day.
    for (const QByteArray& content : {QByteArray("not a date\n"), QByteArray(), QByteArray(100000, '2'),
                                      QByteArray("2026-13-40\n")}) {
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        EXPECT_EQ(file.lastScanDay(), std::nullopt) << content.left(20).toStdString();
    }

    // A folder that cannot be made: logged, nothing thrown.
    QFile blocker(dir.filePath("blocker"));
    // Opening creates a regular file where a folder is needed, so creating the path fails whatever
    // rights the user has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    LastScanDayFile blocked(dir.filePath("blocker/Tar!velin/last-scan"));
    EXPECT_NO_THROW(blocked.recordScanDay(kMonday));
    EXPECT_EQ(blocked.lastScanDay(), std::nullopt);
}

TEST(LastScanDayFile, PathFollowsXdgStateHome) {
    const auto env = [](std::map<std::string, QString> vars) {
        // The map is captured by value because the returned function outlives the parameter.
        return [vars](const char* name) {
            const auto it = vars.find(name);
            return it == vars.end() ? QString() : it->second;
        };
    };
    EXPECT_EQ(lastScanDayPath(env({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})), "/s/Tar!velin/last-scan");
    // A relative XDG_STATE_HOME is ignored and the default below HOME is used.
    EXPECT_EQ(lastScanDayPath(env({{"XDG_STATE_HOME", "rel"}, {"HOME", "/h"}})), "/h/.local/state/Tar!velin/last-scan");
}

} // namespace
