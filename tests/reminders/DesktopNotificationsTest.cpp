// The notification centre against dunst on a private session bus, observed from outside through
// dunstctl and dbus-monitor: replacement by name, the body and hints, a daemon that stops (SIGSTOP),
// comes back, never answers or vanishes; and the fallback to the tray balloon when no service runs.
#include "reminders/DesktopNotifications.h"

#include "PrivateDesktop.h"
#include "fakes/reminders_Fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

using namespace lup::reminders;
using namespace lup::reminders::fakes;
using lup::reminders::testing::PrivateDesktop;

namespace {

using namespace std::chrono_literals;

// Runs the event loop until done() holds or ms have passed; returns done().
template <typename Done>
bool spinUntil(Done done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}
void spinEvents(int ms) {
    spinUntil([] { return false; }, ms);
}

// The top-level argument lines of a Notify call: app name, replaces_id, icon, summary, body, ...
QString arg(const QStringList& call, int index) {
    int k = -1;
    for (const QString& line : call) {
        if (line.size() > 3 && line[3] != u' ' && ++k == index) return line.trimmed();
    }
    return {};
}

QJsonObject historyEntry(const PrivateDesktop& desktop, const QString& summary) {
    for (const auto& v : desktop.history()) {
        const QJsonObject o = v.toObject();
        if (o.value("summary").toObject().value("data").toString() == summary) return o;
    }
    return {};
}

class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_unique<PrivateDesktop>();
        if (const QString why = desktop->start(true); !why.isEmpty()) FAIL() << why.toStdString();
        center = createDesktopNotificationCenter(balloon, "Wiegenfestwecker", desktop->busAddress());
    }
    void TearDown() override {
        center.reset();
        desktop.reset();
    }

    RecordingBalloon balloon;
    std::unique_ptr<PrivateDesktop> desktop;
    std::unique_ptr<NotificationCenter> center;
};

TEST_F(DesktopNotificationsTest, SameNameReplacesWhileShownAndAddsAfterItClosed) {
    center->PresentNotification({"LUP_1_0", "Anna", "Heute wird 30"});
    EXPECT_EQ(desktop->waitForDisplayed(1), 1);
    center->PresentNotification({"LUP_1_0", "Anna", "Heute wird 30 (neu)"});
    center->PresentNotification({"LUP_2_0", "Ben", "Heute wird 40"});
    EXPECT_EQ(desktop->waitForDisplayed(2), 2) << "the second Anna replaced the first";

    desktop->dunstctl({"close-all"});
    EXPECT_EQ(desktop->waitForDisplayed(0), 0);
    spinEvents(500); // NotificationClosed reaches the centre through the event loop
    center->PresentNotification({"LUP_1_0", "Anna", "Heute wird 30 (wieder)"});
    EXPECT_EQ(desktop->waitForDisplayed(1), 1);

    const auto calls = desktop->notifyCalls();
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(arg(calls[0], 1), "uint32 0");
    EXPECT_NE(arg(calls[1], 1), "uint32 0") << "the still shown toast is replaced by its id";
    EXPECT_EQ(arg(calls[2], 1), "uint32 0");
    EXPECT_EQ(arg(calls[3], 1), "uint32 0") << "a closed toast's id is forgotten";
    EXPECT_EQ(arg(calls[0], 0), "string \"Wiegenfestwecker\"");
    EXPECT_EQ(arg(calls[1], 4), "string \"Heute wird 30 (neu)\"");
    EXPECT_TRUE(balloon.shown.empty());

    // Only the replacing Anna and Ben were closed; the replaced one never reached the history.
    desktop->dunstctl({"close-all"});
    desktop->waitForDisplayed(0);
    int annas = 0;
    for (const auto& v : desktop->history())
        annas += v.toObject().value("summary").toObject().value("data").toString() == "Anna";
    EXPECT_EQ(annas, 2);
}

// The application's icon on every call; a birthday today never expires, the others take the daemon's
// time; the default action goes with the notification, and dunst's action (dunstctl, as a click)
// reaches the one whose toast it is. Replacing by name keeps the action of the latest presentation.
TEST_F(DesktopNotificationsTest, IconExpiryAndTheDefaultActionThroughTheDaemon) {
    QStringList activated;
    Notification today{"LUP_1_0", "Anna", "Heute wird 30"};
    today.StaysUntilClosed = true;
    today.Activated = [&] { activated << "Anna"; };
    today.ActionLabel = "Nächste Geburtstage";
    Notification tomorrow{"LUP_2_1", "Ben", "Morgen wird 40"};
    center->PresentNotification(today);
    ASSERT_EQ(desktop->waitForDisplayed(1), 1);
    // dunst's default action on the one toast displayed, as a click on it.
    desktop->dunstctl({"action", "0"});
    EXPECT_TRUE(spinUntil([&] { return !activated.isEmpty(); }, 5000)) << "the daemon's action did not arrive";
    spinEvents(300);
    EXPECT_EQ(activated, QStringList({"Anna"})) << "one click, one call";
    center->PresentNotification(tomorrow);
    ASSERT_TRUE(spinUntil([&] { return desktop->notifyCalls().size() == 2; }, 5000));

    const auto calls = desktop->notifyCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(arg(calls[0], 2), "string \"lupWin\"");
    EXPECT_EQ(arg(calls[1], 2), "string \"lupWin\"");
    // The expiry is the call's last argument.
    EXPECT_EQ(calls[0].last().trimmed(), "int32 0") << "today's never expires";
    EXPECT_EQ(calls[1].last().trimmed(), "int32 -1") << "tomorrow's keeps the daemon's time";
    EXPECT_TRUE(calls[0].join('\n').contains("string \"default\"")) << calls[0].join('\n').toStdString();
    EXPECT_TRUE(calls[0].join('\n').contains("string \"Nächste Geburtstage\""));
    EXPECT_FALSE(calls[1].join('\n').contains("string \"default\"")) << "no action without a handler";
    EXPECT_TRUE(balloon.shown.empty());
}

TEST_F(DesktopNotificationsTest, BackToBackPresentationsOfOneNameReplaceEachOther) {
    center->PresentNotification({"LUP_9_9", "Vorher", "schon da"});
    ASSERT_EQ(desktop->waitForDisplayed(1), 1);
    spinEvents(200);
    // No event loop runs between these, as in one scan: the first is on its way when the others come.
    center->PresentNotification({"LUP_110", "Anna", "in 10 Tagen"});
    center->PresentNotification({"LUP_110", "Karl", "heute"});
    center->PresentNotification({"LUP_110", "Karl", "heute wird 40"});
    EXPECT_EQ(desktop->waitForDisplayed(2), 2);
    spinEvents(300);
    EXPECT_EQ(desktop->displayedCount(), 2);

    const auto calls = desktop->notifyCalls();
    ASSERT_EQ(calls.size(), 3) << "the waiting 'heute' was overtaken before it was sent";
    EXPECT_EQ(arg(calls[1], 1), "uint32 0");
    EXPECT_NE(arg(calls[2], 1), "uint32 0") << "the last call replaces Anna's toast";
    EXPECT_EQ(arg(calls[2], 4), "string \"heute wird 40\"");

    desktop->dunstctl({"close-all"});
    desktop->waitForDisplayed(0);
    const QJsonArray history = desktop->history();
    ASSERT_EQ(history.size(), 2) << desktop->dunstctl({"history"}).toStdString();
    EXPECT_FALSE(historyEntry(*desktop, "Karl").isEmpty());
    EXPECT_TRUE(historyEntry(*desktop, "Anna").isEmpty()) << "Anna's toast was replaced";
    EXPECT_TRUE(balloon.shown.empty());
}

// A stopped daemon (SIGSTOP) keeps its name on the bus and answers nothing. Presenting must not wait
// for it, and what was presented meanwhile is shown once per name when it goes on: the late answers
// bring the ids that the waiting presentations of the same names replace.
TEST_F(DesktopNotificationsTest, StoppedDaemonCostsNothingAndShowsEachNameOnceWhenItGoesOn) {
    center->PresentNotification({"LUP_1_0", "Anna", "Anna 1"});
    ASSERT_EQ(desktop->waitForDisplayed(1), 1);
    spinEvents(200);
    desktop->suspendDunst(true);

    // "Shown" counts only once the daemon took it; Ben 2 stands in for Ben 1, and counts for both.
    int benShown = 0, cleoShown = 0;
    QElapsedTimer t;
    t.start();
    center->PresentNotification({"LUP_1_0", "Anna", "Anna 2"});
    center->PresentNotification({"LUP_2_0", "Ben", "Ben 1", true, [&] { ++benShown; }});
    center->PresentNotification({"LUP_1_0", "Anna", "Anna 3"});
    center->PresentNotification({"LUP_3_0", "Cleo", "Cleo 1", true, [&] { ++cleoShown; }});
    center->PresentNotification({"LUP_2_0", "Ben", "Ben 2"});
    // These only queue. A centre that waited for the stopped daemon would sit here for its reply
    // timeout (25 s); the bound is generous for a loaded machine and far below that.
    EXPECT_LT(t.elapsed(), 5000);

    spinEvents(1000);
    EXPECT_TRUE(balloon.shown.empty()) << "a stopped daemon is not a missing one";
    EXPECT_EQ(benShown + cleoShown, 0);
    desktop->suspendDunst(false);

    EXPECT_EQ(desktop->waitForDisplayed(3), 3);
    EXPECT_TRUE(spinUntil([&] { return benShown == 1 && cleoShown == 1; }, 5000));
    spinEvents(500);
    EXPECT_EQ(desktop->displayedCount(), 3) << "Anna, Ben and Cleo, each once";
    desktop->dunstctl({"close-all"});
    desktop->waitForDisplayed(0);
    QStringList shown;
    for (const auto& v : desktop->history()) {
        const QJsonObject o = v.toObject();
        shown << o.value("summary").toObject().value("data").toString() + ": " +
                     o.value("body").toObject().value("data").toString();
    }
    shown.sort();
    EXPECT_EQ(shown, QStringList({"Anna: Anna 3", "Ben: Ben 2", "Cleo: Cleo 1"}));
    EXPECT_TRUE(balloon.shown.empty());
}

// A daemon that vanishes while calls wait for it: the bus answers for it, and the balloon shows what
// was on its way and what waited behind it, without waiting for the reply timeout.
TEST_F(DesktopNotificationsTest, DaemonThatVanishesWhileStoppedGivesTheBalloonAtOnce) {
    center->PresentNotification({"LUP_1_0", "Anna", "Anna 1"});
    ASSERT_EQ(desktop->waitForDisplayed(1), 1);
    spinEvents(200);
    desktop->suspendDunst(true);
    center->PresentNotification({"LUP_2_0", "Ben", "Ben 1"});
    center->PresentNotification({"LUP_3_0", "Cleo", "Cleo 1"});
    spinEvents(300);
    EXPECT_TRUE(balloon.shown.empty());

    desktop->killDunst();
    // Well before the 25 s reply timeout.
    ASSERT_TRUE(spinUntil([&] { return balloon.shown.size() >= 2; }, 10000));
    EXPECT_EQ(balloon.shown[0], std::make_pair(QString("Ben"), QString("Ben 1")));
    EXPECT_EQ(balloon.shown[1], std::make_pair(QString("Cleo"), QString("Cleo 1")));

    center->PresentNotification({"LUP_4_1", "Dora", "Morgen"});
    ASSERT_TRUE(spinUntil([&] { return balloon.shown.size() >= 3; }, 5000));
    EXPECT_EQ(balloon.shown[2].first, "Dora");
    spinEvents(200);
    EXPECT_EQ(balloon.shown.size(), 3u);
}

// A daemon that never answers: after the reply timeout the balloon shows the newest presentation of
// each name that waited, and once the daemon answers again, a name whose new toast timed out is sent
// as new while a replaced one keeps its id.
TEST(DesktopNotificationsHungDaemon, NoAnswerWithinTheTimeoutFallsBackAndTheNameIsSentAsNew) {
    PrivateDesktop desktop;
    if (const QString why = desktop.start(true); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    RecordingBalloon balloon;
    auto center = createDesktopNotificationCenter(balloon, "Wiegenfestwecker", desktop.busAddress(), 1500ms);
    center->PresentNotification({"LUP_1_0", "Anna", "Anna 1"});
    ASSERT_EQ(desktop.waitForDisplayed(1), 1);
    spinEvents(200);

    desktop.suspendDunst(true);
    center->PresentNotification({"LUP_2_0", "Ben", "Ben 1"});
    center->PresentNotification({"LUP_2_0", "Ben", "Ben 2"});
    center->PresentNotification({"LUP_1_0", "Anna", "Anna 2"});
    ASSERT_TRUE(spinUntil([&] { return balloon.shown.size() >= 2; }, 10000));
    spinEvents(300);
    ASSERT_EQ(balloon.shown.size(), 2u) << "Ben 1 was overtaken by Ben 2";
    EXPECT_EQ(balloon.shown[0], std::make_pair(QString("Ben"), QString("Ben 2")));
    EXPECT_EQ(balloon.shown[1], std::make_pair(QString("Anna"), QString("Anna 2")));

    desktop.suspendDunst(false);
    center->PresentNotification({"LUP_1_0", "Anna", "Anna 3"});
    center->PresentNotification({"LUP_2_0", "Ben", "Ben 3"});
    ASSERT_TRUE(spinUntil([&] { return desktop.notifyCalls().size() >= 4; }, 5000));
    const auto calls = desktop.notifyCalls();
    ASSERT_EQ(calls.size(), 4); // Anna 1, Ben 1 (never answered), Anna 3, Ben 3
    EXPECT_EQ(arg(calls[1], 3), "string \"Ben\"");
    EXPECT_EQ(arg(calls[2], 3), "string \"Anna\"");
    EXPECT_NE(arg(calls[2], 1), "uint32 0") << "Anna's toast keeps its id";
    EXPECT_EQ(arg(calls[3], 3), "string \"Ben\"");
    EXPECT_EQ(arg(calls[3], 1), "uint32 0") << "Ben's new toast timed out: sent as new";
    spinEvents(300);
    EXPECT_EQ(balloon.shown.size(), 2u);
}

TEST_F(DesktopNotificationsTest, ServerGoneAfterItAnsweredGivesTheBalloonWhenTheCallFails) {
    center->PresentNotification({"LUP_1_0", "Anna", "Heute wird 30"});
    EXPECT_EQ(desktop->waitForDisplayed(1), 1);
    desktop->stopDunst();
    // The centre still believes in the server: the toast is sent, and its failure comes back later.
    center->PresentNotification({"LUP_2_0", "Ben", "Heute wird 40"});
    ASSERT_TRUE(spinUntil([&] { return !balloon.shown.empty(); }, 5000));
    ASSERT_EQ(balloon.shown.size(), 1u);
    EXPECT_EQ(balloon.shown[0], std::make_pair(QString("Ben"), QString("Heute wird 40")));

    // Later presentations find no server and go to the balloon.
    center->PresentNotification({"LUP_3_1", "Cleo", "Morgen"});
    ASSERT_TRUE(spinUntil([&] { return balloon.shown.size() >= 2; }, 5000));
    EXPECT_EQ(balloon.shown[1].first, "Cleo");
}

TEST_F(DesktopNotificationsTest, BodyArrivesAsTextTitleAsItIsAndHintsAreSet) {
    center->PresentNotification({"LUP_3_7", "Tom <i>&</i>", "<b>Tom & Jerry</b>", true});
    Notification quiet{"LUP_4_0", "Quiet", "ohne Ton"};
    quiet.EnableSound = false;
    center->PresentNotification(quiet);
    EXPECT_EQ(desktop->waitForDisplayed(2), 2);
    desktop->dunstctl({"close-all"});
    desktop->waitForDisplayed(0);

    const QJsonObject entry = historyEntry(*desktop, "Tom <i>&</i>");
    ASSERT_FALSE(entry.isEmpty()) << desktop->dunstctl({"history"}).toStdString();
    EXPECT_EQ(entry.value("body").toObject().value("data").toString(), "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;");
    EXPECT_EQ(entry.value("appname").toObject().value("data").toString(), "Wiegenfestwecker");

    const auto calls = desktop->notifyCalls();
    ASSERT_EQ(calls.size(), 2);
    const QString loud = calls[0].join('\n'), silent = calls[1].join('\n');
    EXPECT_TRUE(loud.contains("string \"sound-name\"") && loud.contains("string \"message-new-instant\""))
        << loud.toStdString();
    EXPECT_TRUE(loud.contains("string \"desktop-entry\"") && loud.contains("string \"lupWin\""));
    EXPECT_FALSE(silent.contains("sound-name"));
    EXPECT_TRUE(silent.contains("string \"desktop-entry\""));
}

TEST(DesktopNotificationsFallback, NoServiceOnTheBusShowsTheBalloon) {
    PrivateDesktop desktop;
    if (const QString why = desktop.start(false); !why.isEmpty()) FAIL() << why.toStdString();
    RecordingBalloon balloon;
    auto center = createDesktopNotificationCenter(balloon, "Wiegenfestwecker", desktop.busAddress());
    int shown = 0;
    center->PresentNotification({"LUP_1_0", "Anna", "Heute wird <30>", true, [&] { ++shown; }});
    center->PresentNotification({"LUP_2_1", "Ben", "Morgen wird 40"});
    ASSERT_TRUE(spinUntil([&] { return balloon.shown.size() >= 2; }, 5000));
    spinEvents(100);
    ASSERT_EQ(balloon.shown.size(), 2u);
    EXPECT_EQ(shown, 1) << "the balloon reports it shown";
    EXPECT_EQ(balloon.shown[0], std::make_pair(QString("Anna"), QString("Heute wird <30>")));
    EXPECT_EQ(balloon.shown[1].first, "Ben");
}

TEST(DesktopNotificationsFallback, UnreachableBusShowsTheBalloon) {
    RecordingBalloon balloon;
    auto center = createDesktopNotificationCenter(balloon, "Wiegenfestwecker", "unix:path=/nonexistent/lup-bus");
    center->PresentNotification({"LUP_1_0", "Anna", "Heute"});
    ASSERT_EQ(balloon.shown.size(), 1u);
    EXPECT_EQ(balloon.shown[0].second, "Heute");
}

} // namespace
