// The notification centre against dunst on a private session bus, observed from outside through
// dunstctl and dbus-monitor; and its fallback to the tray balloon when no service runs.
#include "reminders/DesktopNotifications.h"

#include "PrivateDesktop.h"
#include "fakes/reminders_Fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace lup::reminders;
using namespace lup::reminders::fakes;
using lup::reminders::testing::PrivateDesktop;

namespace {

void spinEvents(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
        if (const QString why = desktop->start(true); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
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

TEST_F(DesktopNotificationsTest, BackToBackPresentationsOfOneNameReplaceEachOther) {
    // No event loop runs between the calls, as in one scan: the first toast's id is still on its way
    // when the second presentation needs it.
    center->PresentNotification({"LUP_110", "Anna", "in 10 Tagen"});
    center->PresentNotification({"LUP_110", "Karl", "heute"});
    center->PresentNotification({"LUP_110", "Karl", "heute wird 40"});
    EXPECT_EQ(desktop->waitForDisplayed(1), 1);

    const auto calls = desktop->notifyCalls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(arg(calls[0], 1), "uint32 0");
    EXPECT_NE(arg(calls[1], 1), "uint32 0") << "the second call replaces the first toast";
    EXPECT_EQ(arg(calls[2], 1), arg(calls[1], 1)) << "a replaced toast keeps its id";

    desktop->dunstctl({"close-all"});
    desktop->waitForDisplayed(0);
    const QJsonArray history = desktop->history();
    ASSERT_EQ(history.size(), 1) << desktop->dunstctl({"history"}).toStdString();
    EXPECT_EQ(history.at(0).toObject().value("body").toObject().value("data").toString(), "heute wird 40");
    EXPECT_TRUE(balloon.shown.empty());
}

TEST_F(DesktopNotificationsTest, ServerGoneAfterItAnsweredGivesTheBalloonWhenTheCallFails) {
    center->PresentNotification({"LUP_1_0", "Anna", "Heute wird 30"});
    EXPECT_EQ(desktop->waitForDisplayed(1), 1);
    desktop->stopDunst();
    // The centre still believes in the server: the toast is sent, and its failure comes back later.
    center->PresentNotification({"LUP_2_0", "Ben", "Heute wird 40"});
    QElapsedTimer t;
    t.start();
    while (balloon.shown.empty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(balloon.shown.size(), 1u);
    EXPECT_EQ(balloon.shown[0], std::make_pair(QString("Ben"), QString("Heute wird 40")));

    // Later presentations find no server and go to the balloon at once.
    center->PresentNotification({"LUP_3_1", "Cleo", "Morgen"});
    ASSERT_EQ(balloon.shown.size(), 2u);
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
    if (const QString why = desktop.start(false); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    RecordingBalloon balloon;
    auto center = createDesktopNotificationCenter(balloon, "Wiegenfestwecker", desktop.busAddress());
    center->PresentNotification({"LUP_1_0", "Anna", "Heute wird <30>"});
    center->PresentNotification({"LUP_2_1", "Ben", "Morgen wird 40"});
    ASSERT_EQ(balloon.shown.size(), 2u);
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
