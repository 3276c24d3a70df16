// The midnight timer: with a settable clock and a recording alarm for the rules, and once with the
// real timerfd alarm on the event loop.
#include "reminders/DayChangeTimer.h"

#include "fakes/reminders_Fakes.h"
#include "support/RequiredTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace lup::reminders;
using namespace lup::reminders::fakes;

namespace {

class FakeAlarm final : public WallClockAlarm {
public:
    explicit FakeAlarm(std::vector<std::string>& log) : m_log(log) {}
    void armAt(qint64 ms) override {
        m_log.push_back("arm");
        armedAt = ms;
    }
    void cancel() override {
        m_log.push_back("cancel");
        armedAt = 0;
    }
    void fire(AlarmWake wake) {
        armedAt = 0;
        onWake(wake);
    }
    qint64 armedAt = 0;

private:
    std::vector<std::string>& m_log;
};

qint64 ms(const QDateTime& t) {
    return t.toMSecsSinceEpoch();
}
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int msec = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, msec));
}

class DayChangeTimerTest : public ::testing::Test {
protected:
    DayChangeTimerTest() {
        auto a = std::make_unique<FakeAlarm>(log);
        alarm = a.get();
        timer = std::make_unique<DayChangeTimer>(clock, std::move(a));
        // What the window's handler does: the scan, in the tick's order.
        timer->OnTimer = [this] {
            timer->RunTick([this] {
                log.push_back("scan");
                EXPECT_FALSE(timer->armed()) << "the timer is off while its scan runs";
                if (scanThrows) throw std::runtime_error("'x' ist kein gültiges Datum");
            });
        };
    }

    FakeClock clock{local(2019, 12, 30, 21, 30, 15, 250)};
    std::vector<std::string> log;
    FakeAlarm* alarm = nullptr;
    std::unique_ptr<DayChangeTimer> timer;
    bool scanThrows = false;
};

TEST_F(DayChangeTimerTest, ArmsForTheNextLocalMidnight) {
    EXPECT_FALSE(timer->armed());
    EXPECT_EQ(DayChangeTimer::MidnightInterval(clock), 8984750);
    timer->Arm();
    EXPECT_TRUE(timer->armed());
    EXPECT_EQ(alarm->armedAt, ms(local(2019, 12, 31)));
    EXPECT_EQ(timer->armedFor(), alarm->armedAt);

    // At midnight itself and a moment before it: the next midnight, never "now".
    clock.set(local(2019, 12, 31));
    EXPECT_EQ(DayChangeTimer::MidnightInterval(clock), 86400000);
    timer->Arm();
    EXPECT_EQ(alarm->armedAt, ms(local(2020, 1, 1)));
    clock.set(local(2019, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(DayChangeTimer::MidnightInterval(clock), 1);
    timer->Arm();
    EXPECT_EQ(alarm->armedAt, ms(local(2020, 1, 1)));

    timer->Disable();
    EXPECT_FALSE(timer->armed());
    EXPECT_EQ(alarm->armedAt, 0);
}

TEST_F(DayChangeTimerTest, TickAtMidnightScansAndRearmsInOrder) {
    timer->Arm();
    log.clear();
    clock.set(local(2019, 12, 31, 0, 0, 0, 3));
    alarm->fire(AlarmWake::Expired);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel", "scan", "arm"}));
    EXPECT_TRUE(timer->armed());
    EXPECT_EQ(alarm->armedAt, ms(local(2020, 1, 1)));
}

TEST_F(DayChangeTimerTest, FailingScanStillRearmsAndTheErrorGoesOn) {
    timer->Arm();
    scanThrows = true;
    clock.set(local(2019, 12, 31, 0, 0, 1));
    EXPECT_THROW(alarm->fire(AlarmWake::Expired), std::runtime_error);
    EXPECT_TRUE(timer->armed());
    EXPECT_EQ(alarm->armedAt, ms(local(2020, 1, 1)));

    // A handler that forgets to re-arm, or throws before doing so, still leaves the timer armed.
    timer->OnTimer = [] { throw std::runtime_error("boom"); };
    clock.set(local(2020, 1, 1, 0, 0, 1));
    EXPECT_THROW(alarm->fire(AlarmWake::Expired), std::runtime_error);
    EXPECT_EQ(alarm->armedAt, ms(local(2020, 1, 2)));
}

TEST_F(DayChangeTimerTest, WakesAfterSleepOrClockChangesScanOnlyOnANewDate) {
    struct Case {
        const char* what;
        QDateTime wakeAt;
        AlarmWake wake;
        bool scans;
        QDateTime armedFor;
    };
    const Case cases[] = {
        {"slept past midnight", local(2020, 1, 1, 9), AlarmWake::Expired, true, local(2020, 1, 2)},
        {"resumed before midnight", local(2019, 12, 30, 23), AlarmWake::ClockChanged, false, local(2019, 12, 31)},
        {"clock set forwards", local(2020, 1, 3, 10), AlarmWake::ClockChanged, true, local(2020, 1, 4)},
        {"clock set back a day", local(2019, 12, 29, 10), AlarmWake::ClockChanged, true, local(2019, 12, 30)},
        {"clock set back an hour", local(2019, 12, 30, 20, 30), AlarmWake::ClockChanged, false, local(2019, 12, 31)},
    };
    for (const auto& c : cases) {
        clock.set(local(2019, 12, 30, 21, 30));
        timer->Arm();
        log.clear();
        clock.set(c.wakeAt);
        alarm->fire(c.wake);
        const bool scanned = std::find(log.begin(), log.end(), "scan") != log.end();
        EXPECT_EQ(scanned, c.scans) << c.what;
        EXPECT_TRUE(timer->armed()) << c.what;
        EXPECT_EQ(alarm->armedAt, ms(c.armedFor)) << c.what;
    }
}

TEST_F(DayChangeTimerTest, ScanThatEndsAfterMidnightIsFollowedByAnotherTick) {
    timer->Arm();
    clock.set(local(2019, 12, 31, 0, 0, 1));
    timer->OnTimer = [this] {
        timer->RunTick([this] { clock.set(local(2020, 1, 1, 0, 0, 2)); }); // a very long scan
    };
    alarm->fire(AlarmWake::Expired);
    // Armed for the midnight after the date the scan began on, which has passed: it fires at once.
    EXPECT_EQ(alarm->armedAt, ms(local(2020, 1, 1)));
}

TEST_F(DayChangeTimerTest, DaysOf23And25HoursTickAtMidnight) {
    // The test runs with TZ=Europe/Berlin: clocks go forward on 2019-03-31 and back on 2019-10-27.
    // Without the zone's file the C library falls back to UTC without a word.
    if (const std::string missing = lup::test::missingTools({{"/usr/share/zoneinfo/Europe/Berlin", "tzdata"}});
        !missing.empty())
        FAIL() << missing;
    clock.set(local(2019, 3, 31, 0, 30));
    timer->Arm();
    EXPECT_EQ(alarm->armedAt - ms(clock.now()), qint64(22.5 * 3600 * 1000));
    EXPECT_EQ(alarm->armedAt, ms(local(2019, 4, 1)));
    clock.set(local(2019, 10, 27, 0, 30));
    timer->Arm();
    EXPECT_EQ(alarm->armedAt - ms(clock.now()), qint64(24.5 * 3600 * 1000));
    EXPECT_EQ(alarm->armedAt, ms(local(2019, 10, 28)));
}

// The real backend: a timerfd alarm a moment ahead fires on the event loop, not before its time.
TEST(TimerFdAlarm, FiresOnTheEventLoopAtItsTime) {
    auto alarm = createTimerFdAlarm();
    std::vector<std::pair<AlarmWake, qint64>> wakes;
    alarm->onWake = [&](AlarmWake w) { wakes.push_back({w, QDateTime::currentMSecsSinceEpoch()}); };
    const qint64 target = QDateTime::currentMSecsSinceEpoch() + 200;
    alarm->armAt(target);
    QElapsedTimer waited;
    waited.start();
    while (wakes.empty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].first, AlarmWake::Expired);
    EXPECT_GE(wakes[0].second, target);

    // Cancelled, it stays silent.
    alarm->armAt(QDateTime::currentMSecsSinceEpoch() + 100);
    alarm->cancel();
    waited.restart();
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(wakes.size(), 1u);
}

TEST(TimerFdAlarm, DayChangeTimerWithTheRealBackendTicksForAPassedMidnight) {
    SystemClock clock;
    DayChangeTimer timer(clock);
    int ticks = 0;
    timer.OnTimer = [&] { timer.RunTick([&] { ++ticks; }); };
    timer.Arm(clock.today().addDays(-1)); // the scan ran yesterday: today's midnight has passed
    QElapsedTimer waited;
    waited.start();
    while (ticks == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.armed());
    EXPECT_EQ(timer.armedFor(), QDateTime(clock.today().addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
}

} // namespace
