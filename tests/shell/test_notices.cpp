// What the user is meant to see is never dropped: a notice goes to the notification centre when a
// service runs; without one, the reminders and notices wait while the tray icon is hidden (settings
// window open) and follow one after another once it is back; with no tray at all they are listed in
// a window of their own. "Shown" is reported only for what was shown.
#include "WindowHarness.h"
#include "reminders/DesktopNotifications.h"
#include "shell/LanguageTexts.h"
#include "shell/Translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using lup::shell::TlupWinForm;
using lup::shell::testing::WindowHarness;

namespace {

// A centre whose bus cannot be reached: every notification falls back on the tray's balloon, as on a
// desktop without a notification service.
void withoutNotificationService(WindowHarness& h) {
    h.makeCenter = [](lup::reminders::BalloonFallback& fallback) {
        return lup::reminders::createDesktopNotificationCenter(fallback, "Wiegenfestwecker",
                                                               "unix:path=/nonexistent/lup-test-bus");
    };
}

// Creates the window with balloons of 200 ms, so that one can follow another within the test, and
// runs the start-up sequence.
TlupWinForm& startWithShortBalloons(WindowHarness& h, QStringList& balloons) {
    h.form = std::make_unique<TlupWinForm>(h.services());
    h.form->TrayIcon.setBalloonTimeout(200);
    QObject::connect(&h.form->TrayIcon, &lup::shell::Tray::balloonShown,
                     [&balloons](const QString& title, const QString& text) { balloons << title + ": " + text; });
    lup::shell::runGuarded(h.boxes, [&] { h.form->FormCreate(); });
    return *h.form;
}

QWidget* noticeWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("NoticeWindow")) return w;
    return nullptr;
}
QString noticeText() {
    QWidget* w = noticeWindow();
    auto* text = w ? w->findChild<QPlainTextEdit*>(QStringLiteral("edtNotices")) : nullptr;
    return text ? text->toPlainText() : QString();
}

void spin(int ms) {
    QTest::qWait(ms);
}

const QString kPairingNotice =
    QStringLiteral("Mehrere Kopplungsversuche mit falschem Code sind gescheitert. Ein neuer Kopplungscode wurde "
                   "gezogen; er gilt, sobald das Einstellungsfenster geöffnet wurde, und steht dort.");

} // namespace

TEST(Notices, WithANotificationServiceTheNoticeGoesThereAndCountsWhenTheServiceTookIt) {
    WindowHarness h;
    QStringList balloons;
    TlupWinForm& f = startWithShortBalloons(h, balloons);
    int shown = 0;
    f.TethProRepeatedPairingFailures([&] { ++shown; });
    ASSERT_FALSE(h.presented.empty());
    const lup::reminders::Notification& notice = h.presented.back();
    EXPECT_EQ(notice.Name, "LUP_NOTICE_PAIRING");
    EXPECT_EQ(notice.Title, "Wiegenfestwecker");
    EXPECT_EQ(notice.AlertBody, kPairingNotice);
    EXPECT_EQ(shown, 0) << "not before the service took it";
    ASSERT_TRUE(notice.Shown);
    notice.Shown();
    EXPECT_EQ(shown, 1);
    spin(300);
    EXPECT_TRUE(balloons.isEmpty());
}

TEST(Notices, WithoutAServiceTheyWaitWhileTheIconIsHiddenAndFollowOneAfterAnother) {
    WindowHarness h;
    withoutNotificationService(h);
    QStringList balloons;
    TlupWinForm& f = startWithShortBalloons(h, balloons);
    // The start-up scan's two reminders: the second follows the first instead of replacing it.
    EXPECT_EQ(balloons, QStringList({"Alpha: hat heute Geburtstag und wird 39"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return balloons.size() >= 2; }, 5000));
    EXPECT_EQ(balloons[1], "Beta: hat morgen Geburtstag.");

    f.popSettingsClick();
    ASSERT_FALSE(f.TrayIcon.isVisible());
    int shown = 0;
    f.TethProRepeatedPairingFailures([&] { ++shown; });
    f.ScanBirthdays(); // as at midnight: Alpha and Beta are due again
    spin(500);
    EXPECT_EQ(balloons.size(), 2) << "the icon is hidden: the notice and the reminders wait";
    EXPECT_EQ(shown, 0) << "a notice that waits is not told yet";

    // Storing sends the window back to the tray and rescans: what waited follows, each once.
    QTest::mouseClick(f.btnSettingsStore, Qt::LeftButton);
    ASSERT_TRUE(f.TrayIcon.isVisible());
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return balloons.size() >= 5; }, 5000));
    spin(600);
    EXPECT_EQ(balloons.mid(2), QStringList({"Wiegenfestwecker: " + kPairingNotice,
                                            "Alpha: hat heute Geburtstag und wird 39",
                                            "Beta: hat morgen Geburtstag."}));
    EXPECT_EQ(noticeWindow(), nullptr);
}

TEST(Notices, WithoutATrayTheyAreListedAsTextInAWindowOfTheirOwn) {
    WindowHarness h;
    withoutNotificationService(h);
    h.trayAvailable = false;
    h.exec("UPDATE Birthdays SET Name = '<b>Alpha</b>' WHERE Name = 'Alpha';");
    QStringList balloons;
    TlupWinForm& f = startWithShortBalloons(h, balloons);

    QWidget* window = noticeWindow();
    ASSERT_NE(window, nullptr) << "the start-up reminders have nowhere else to go";
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(noticeText(), "<b>Alpha</b>\nhat heute Geburtstag und wird 39\n\nBeta\nhat morgen Geburtstag.");

    int shown = 0;
    f.TethProRepeatedPairingFailures([&] { ++shown; });
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(noticeText().endsWith("\n\nWiegenfestwecker\n" + kPairingNotice)) << noticeText().toStdString();

    // OK closes the window and clears it; the next notice opens it again with that notice alone.
    auto* ok = window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    f.tellUser(QStringLiteral("TEST"), QStringLiteral("noch etwas"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(noticeText(), "Wiegenfestwecker\nnoch etwas");
    spin(300);
    EXPECT_TRUE(balloons.isEmpty());
}

// The belated texts the program brings along, in the language of the built-in texts, with and
// without the year; the day in the form each sentence needs.
TEST(Notices, BelatedTextsInEveryLanguage) {
    struct Case {
        const char* language;
        const char* noYear;
        int day; // of December 2026: the 12th a Saturday
        const char* expected;
    };
    const Case cases[] = {
        {"DE", "0", 12, "hatte am Samstag Geburtstag und wurde 46"},
        {"DE", "1", 12, "hatte am Samstag Geburtstag"},
        {"DE", "1", 14, "hatte am Montag Geburtstag"},
        {"EN", "0", 12, "had a birthday on Saturday and turned 46"},
        {"EN", "1", 13, "had a birthday on Sunday"},
        {"", "0", 12, "had a birthday on Saturday and turned 46"},
        {"de", "1", 12, "had a birthday on Saturday"}, // the code as written: no German for "de"
        {"FR", "0", 12, "a fêté son anniversaire samedi. Âge\u00a0: 46"},
        {"PL", "1", 16, "urodziny były w środę"},
        {"PT", "1", 14, "fez aniversário na segunda-feira"},
        {"JA", "0", 13, "日曜日が誕生日でした。年齢: 46"},
    };
    for (const Case& c : cases) {
        lup::shell::useBuiltInLanguage(c.language);
        EXPECT_EQ(lup::reminders::BelatedBody(lup::shell::builtInReminderTexts(), QDate(2026, 12, c.day), c.noYear, 46),
                  QString::fromUtf8(c.expected))
            << c.language << " " << c.noYear;
    }
}
