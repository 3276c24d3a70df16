// The settings window on a real database file: opening it (place, tray, FormShow), storing, changing
// the language, going back to the tray, the window manager's close button, and the companion line.
#include "WindowHarness.h"
#include "companion/client/Client.h"
#include "shell/Placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHostInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <future>

using lup::shell::ShellState;
using lup::shell::TlupWinForm;
using lup::shell::testing::Hand;
using lup::shell::testing::WindowHarness;

namespace {

// The four lead-time settings as the texts the queries return. The defaulted comparison lets a
// test check them in one expectation, so a store that changes one value too many fails as well.
struct StoredSettings {
    QString r1, r2, r3, r4;
    bool operator==(const StoredSettings&) const = default;
};
// GoogleTest finds this through the argument's namespace and prints a failed comparison as, say,
// 1,3,7,0; without it the struct would show up as a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const StoredSettings& s) {
    return os << s.r1.toStdString() << "," << s.r2.toStdString() << "," << s.r3.toStdString() << ","
              << s.r4.toStdString();
}
// Reads the database row, not the controls, so a choice that is merely selected in the window does
// not show here until it has been stored.
StoredSettings stored(const WindowHarness& h) {
    return {h.value("SELECT Reminder1 FROM Data"), h.value("SELECT Reminder2 FROM Data"),
            h.value("SELECT Reminder3 FROM Data"), h.value("SELECT Reminder4 FROM Data")};
}

// A box the real error display opened: its text and format as its label has them.
struct SeenBox {
    QString text;
    // Qt::PlainText means that tags are drawn as characters. A box whose label was not found is
    // reported as AutoText with an empty text, so the plain-text checks fail on it.
    Qt::TextFormat format;
};
// Runs action and closes every box it opens (they are modal, so from a timer) as the user would with
// OK, reporting what each showed.
std::vector<SeenBox> boxesShownDuring(const std::function<void()>& action) {
    // A modal box runs its own event loop inside action, which does not go on until the box is
    // closed. The timer keeps firing in that loop, notes the box and accepts it; a second box is
    // met by a later tick. The timer ends with this function, so a box opened after action has
    // returned is neither seen nor closed.
    std::vector<SeenBox> seen;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Null both when no modal widget is open and when the open one is not a message box; in
        // either case this tick does nothing and the next one looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // The object name Qt itself gives to the text label inside a QMessageBox. Asking the
        // label, not the box, shows what is really drawn.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen.push_back({label ? label->text() : QString(), label ? label->textFormat() : Qt::AutoText});
        box->accept();
    });
    // Must run before action: once action sits in a box's loop, nothing after it in this function
    // is reached until the box closes.
    timer.start();
    action();
    return seen;
}

} // namespace

TEST(SettingsWindow, OpensBottomRightWithoutTheTrayIconAndLoadsTheStoredSettings) {
    WindowHarness h;
    // Reminder2, Reminder3 and Reminder4 hold different values, so a control filled from another
    // one's column would be noticed.
    h.exec("UPDATE Data SET Reminder1 = 1, Reminder2 = 0, Reminder3 = 7, Reminder4 = 30;");
    TlupWinForm& f = h.start();
    f.popSettingsClick();

    EXPECT_EQ(f.state(), ShellState::SettingsShown);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(f.TrayIcon.isVisible());
    // The full screen area, not the part left free by panels. QRect's right() and bottom() are the
    // last pixel inside: on a screen 1080 high that starts at 0, bottom() is 1079 and the frame
    // has to end at 1029.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Measured with the window manager's frame, since that outer edge is what must meet the
    // screen's edge; the position function gets the same framed size.
    const QRect frame = f.frameGeometry();
    EXPECT_EQ(frame.right(), screen.right());
    EXPECT_EQ(frame.bottom(), screen.bottom() - 50);
    EXPECT_EQ(frame.topLeft(), lup::shell::settingsWindowPosition(screen, frame.size()));

    EXPECT_TRUE(f.edtReminder1->isChecked());
    EXPECT_EQ(f.edtReminder2->ItemIndex(), 0);
    EXPECT_EQ(f.edtReminder3->SelectedText(), "7");
    EXPECT_EQ(f.edtReminder4->SelectedText(), "30");
    EXPECT_EQ(f.edtSettingsLanguage->SelectedText(), "DE"); // left as start-up selected it
}

// Reminder1 is ticked for 1 and for neither 2 nor NULL. A lead time selects the item with the same
// text; a value without an item selects nothing, while NULL and a missing row fall back to item 0.
TEST(SettingsWindow, FormShowReadsEachStoredValueByItsRule) {
    struct Case {
        const char* setup;
        bool ticked;
        // Expected positions in the lists, with -1 for no selection: a stored 9 has no item in the
        // second list and leaves its text empty, whereas 3 is found at position 2.
        int index2, index3, index4;
        const char* text2;
    };
    // The rows expecting -1 and those expecting 0 keep two situations apart: a value that is there
    // but not offered, and no value at all. The NULL and no-row cases also bring a message at
    // start, which this test does not look at.
    const Case cases[] = {
        {"UPDATE Data SET Reminder1 = 2, Reminder2 = 9, Reminder3 = 0, Reminder4 = 14;", false, -1, 0, 1, ""},
        {"UPDATE Data SET Reminder1 = NULL, Reminder2 = NULL, Reminder3 = NULL, Reminder4 = NULL;", false, 0, 0, 0,
         "aus"},
        {"UPDATE Data SET Reminder1 = 1, Reminder2 = 3, Reminder3 = 21, Reminder4 = -1;", true, 2, 4, -1, "3"},
        {"DELETE FROM Data;", false, 0, 0, 0, "aus"},
        // A list entry that differs only in case matches.
        {"UPDATE Language SET SelectionReminder2 = 'aus,2X,3'; UPDATE Data SET Reminder2 = '2x';", true, 1, 0, 0, "2X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        // A new harness for each case, because the damage must not carry over: after the DELETE,
        // the next case's UPDATE of Data would find no row to change.
        WindowHarness h;
        h.exec(c.setup);
        TlupWinForm& f = h.start();
        f.popSettingsClick();
        EXPECT_EQ(f.edtReminder1->isChecked(), c.ticked);
        EXPECT_EQ(f.edtReminder2->ItemIndex(), c.index2);
        EXPECT_EQ(f.edtReminder2->Text(), c.text2);
        EXPECT_EQ(f.edtReminder3->ItemIndex(), c.index3);
        EXPECT_EQ(f.edtReminder4->ItemIndex(), c.index4);
    }
}

TEST(SettingsWindow, StoreWritesGoesBackToTheTrayAndRescansEvenWhenNothingChanged) {
    WindowHarness h;
    // Two of these values cannot be shown by the controls, 2 for the tick and 9 for the second
    // list. Storing an untouched window therefore still changes the row.
    h.exec("UPDATE Data SET Reminder1 = 2, Reminder2 = 9, Reminder3 = 7, Reminder4 = 0;");
    TlupWinForm& f = h.start();
    ASSERT_EQ(h.presentedTitles(), QStringList({"Alpha"})); // Reminder1 = 2 is off

    f.popSettingsClick();
    QTest::mouseClick(f.btnSettingsStore, Qt::LeftButton); // nothing changed
    EXPECT_EQ(f.state(), ShellState::InTray);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.TrayIcon.isVisible());
    // 2 stores 0, 9 (not in the list) stores 0, 7 stays, item 0 stores 0.
    EXPECT_EQ(stored(h), (StoredSettings{"0", "0", "7", "0"}));
    // Titles pile up over all scans: one Alpha from the start, one from the rescan after storing.
    // Beta stays away because Reminder1 is now 0.
    EXPECT_EQ(h.presentedTitles(), QStringList({"Alpha", "Alpha"}));

    f.popSettingsClick();
    f.edtReminder1->setChecked(true);
    // Looked up by text, so the test depends on 3 being offered and not on where it stands in the
    // list.
    f.edtReminder2->setItemIndex(f.edtReminder2->IndexOf("3"));
    // Calls the handler directly; the first half of the test already went through a real click on
    // the button.
    f.btnSettingsStoreClick();
    EXPECT_EQ(stored(h), (StoredSettings{"1", "3", "7", "0"}));
    // The rescan sees the new settings: Beta tomorrow, Gamma in three days.
    EXPECT_EQ(h.presentedTitles(), QStringList({"Alpha", "Alpha", "Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(h.boxes.boxes.empty());
}

TEST(SettingsWindow, AFailedStoreIsReportedWithTheWindowAlreadyInTheTrayAndStillRescans) {
    WindowHarness h;
    // Offers an item that is no number. It can be selected like any other, and the failure comes
    // when storing has to turn its text into an integer.
    h.exec("UPDATE Language SET SelectionReminder2 = 'aus,drei';");
    TlupWinForm& f = h.start();
    f.popSettingsClick();
    f.edtReminder2->setItemIndex(1);
    // Starts as true so that the later check fails if the callback never runs.
    bool visibleDuringBox = true;
    // Runs while the box is open, the one moment that tells whether the window had gone to the
    // tray before the message or after it.
    h.boxes.whileOpen = [&](const auto&) { visibleDuringBox = f.isVisible(); };
    const size_t before = h.presented.size();
    f.btnSettingsStoreClick();

    ASSERT_EQ(h.boxes.boxes.size(), 1u);
    EXPECT_EQ(h.boxes.boxes[0].text, "'drei' ist kein gültiger Integerwert");
    EXPECT_FALSE(visibleDuringBox);
    EXPECT_EQ(stored(h), (StoredSettings{"1", "0", "0", "0"})); // nothing of that update was written
    // The failure does not cut the sequence short: after the message the reminders are scanned
    // again with the settings that stayed in the row.
    EXPECT_GT(h.presented.size(), before);
}

// The lists are refilled with the new language's texts, so a selection can't be found again by its
// text: "aus" no longer exists and becomes "off". The position is what carries over, here 2 for
// "3" and 0 for "aus".
TEST(SettingsWindow, ChangingTheLanguageStoresAppliesRestoresSelectionsByPositionAndRescans) {
    WindowHarness h;
    TlupWinForm& f = h.start();
    f.popSettingsClick();
    f.edtReminder1->setChecked(false); // not stored: survives the change only in the window
    f.edtReminder2->setItemIndex(2);   // "3"
    f.edtReminder3->setItemIndex(0);   // "aus"
    const size_t before = h.presented.size();

    // Drives the list as a user would, by opening it and clicking, because the change is applied
    // when the list closes and not when the index is set from code.
    Hand hand(*f.edtSettingsLanguage);
    hand.dropDown();
    hand.clickItem(1); // EN

    EXPECT_TRUE(h.boxes.boxes.empty()) << h.boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(h.value("SELECT Language FROM Data"), "EN");
    // The window shows "3" while the row still holds 0: picking a language writes the language
    // alone, and lead times wait for the store button.
    EXPECT_EQ(stored(h).r2, "0"); // the lead times were not stored
    EXPECT_EQ(f.windowTitle(), "Natal-Alert");
    EXPECT_EQ(f.TrayIcon.hint(), "Natal-Alert");
    EXPECT_EQ(f.TrayIcon.popSettings->text(), "Settings");
    EXPECT_EQ(f.TrayIcon.popClose->text(), "Quit");
    EXPECT_EQ(f.lblSettingsLanguage->text(), "Language");
    EXPECT_EQ(f.btnSettingsStore->text(), "Save");
    EXPECT_EQ(f.lblPairingCode->text(), "Pairing code");
    EXPECT_EQ(f.edtSettingsLanguage->ItemIndex(), 1);
    EXPECT_EQ(f.edtSettingsLanguage->Text(), "EN");
    EXPECT_FALSE(f.edtReminder1->isChecked());
    EXPECT_EQ(f.edtReminder2->ItemIndex(), 2);
    EXPECT_EQ(f.edtReminder2->Text(), "3");
    EXPECT_EQ(f.edtReminder3->Text(), "off"); // same position, the new language's text
    EXPECT_EQ(f.edtReminder4->ItemIndex(), 0);
    EXPECT_EQ(f.state(), ShellState::SettingsShown);
    // The scan ran again, with the English templates.
    ASSERT_GT(h.presented.size(), before);
    EXPECT_EQ(h.presented[before].AlertBody, "has a birthday today and turns 39");

    // Opening and closing the list without a change still stores, applies and rescans.
    h.exec("UPDATE Data SET Language = 'DE';");
    const size_t again = h.presented.size();
    hand.dropDown();
    hand.keys({Qt::Key_Escape});
    // The row was set to DE behind the window's back. Reading EN again proves that closing the
    // list writes the selected item even though the selection never moved; had the row still held
    // EN, a write and no write would look the same.
    EXPECT_EQ(h.value("SELECT Language FROM Data"), "EN");
    EXPECT_GT(h.presented.size(), again);
}

// What counts is the list closing, not the key or click that closed it. Enter or a click on an
// item takes that item; Escape or a click beside the list drops what was merely highlighted. Text
// typed beforehand selects its matching item when the list opens, so "en" followed by Escape still
// ends as EN.
TEST(SettingsWindow, TheLanguageListTakesThePickHoweverTheListIsClosedAndAppliesItOnce) {
    struct Case {
        const char* what;
        std::function<void(Hand&)> user;
        const char* stored; // Data.Language afterwards; "XX" when nothing was stored
        const char* caption;
        // What the edit field reads afterwards. It differs from the stored code in the last case,
        // where the typed "en" stays as it was typed.
        const char* field;
        // Expected number of close-up signals. It also gives the expected number of rescans, so it
        // must count the list closing and not the picks that changed something.
        int closeUps;
        // Null by default, so a case without this member expects that no box was shown at all.
        const char* box = nullptr; // the one message box shown, if any
    };
    const Case cases[] = {
        {"click on EN",
         [](Hand& u) {
             u.dropDown();
             u.clickItem(1);
         },
         "EN", "Natal-Alert", "EN", 1},
        {"click on DE, the item already selected",
         [](Hand& u) {
             u.dropDown();
             // DE was selected before, yet it replaces the XX in the row: picking the current item
             // again is handled like any other pick.
             u.clickItem(0);
         },
         "DE", "Wiegenfestwecker", "DE", 1},
        {"Down, Enter",
         [](Hand& u) {
             u.dropDown();
             u.keys({Qt::Key_Down, Qt::Key_Return});
         },
         "EN", "Natal-Alert", "EN", 1},
        {"Down, Escape",
         [](Hand& u) {
             u.dropDown();
             // The highlight had moved to EN, and Escape gives it up. DE is nevertheless written
             // over XX, because the list has closed.
             u.keys({Qt::Key_Down, Qt::Key_Escape});
         },
         "DE", "Wiegenfestwecker", "DE", 1},
        {"Down, click beside the list",
         [](Hand& u) {
             u.dropDown();
             u.keys({Qt::Key_Down});
             u.clickOutside();
         },
         "DE", "Wiegenfestwecker", "DE", 1},
        {"typing en, then open and close",
         [](Hand& u) {
             u.type("en");
             u.dropDown();
             u.keys({Qt::Key_Escape});
         },
         "EN", "Natal-Alert", "EN", 1},
        {"typing a code without an item, then open and close",
         [](Hand& u) {
             u.type("xx");
             u.dropDown();
             u.keys({Qt::Key_Escape});
         },
         "DE", "Wiegenfestwecker", "DE", 1,
         "„xx“ ist in der Liste „Sprache“ nicht wählbar. Wählbar: DE, EN, FR, ES, IT, NL, PL, PT, JA, ZH. Nichts wurde gespeichert."},
        {"typing en and Enter, the list never dropped down",
         [](Hand& u) {
             u.type("en");
             // Enter in the field does not close a list, so there is no close-up: nothing is
             // stored, the texts stay German and no scan runs.
             QTest::keyClick(u.field(), Qt::Key_Return);
         },
         "XX", "Wiegenfestwecker", "en", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        TlupWinForm& f = h.start();
        const size_t perScan = h.presented.size();
        // With nothing presented per scan, the multiplication below would compare 0 with 0 and
        // prove nothing about rescans.
        ASSERT_GT(perScan, 0u);
        f.popSettingsClick();
        // Written after the window was opened, so the controls still hold DE. XX is not what any
        // of the gestures selects, hence an XX left in the row means that no store took place.
        h.exec("UPDATE Data SET Language = 'XX';"); // shows whether the pick was stored
        int closeUps = 0;
        QObject::connect(f.edtSettingsLanguage, &lup::shell::ComboBox::closeUp, [&] { ++closeUps; });

        Hand hand(*f.edtSettingsLanguage);
        c.user(hand);
        // Lets events still queued by the gesture arrive, so that a late second close-up would be
        // counted too.
        QCoreApplication::processEvents();

        EXPECT_EQ(closeUps, c.closeUps);
        EXPECT_EQ(h.value("SELECT Language FROM Data"), c.stored);
        EXPECT_EQ(f.windowTitle(), c.caption);
        EXPECT_EQ(f.edtSettingsLanguage->Text(), c.field);
        EXPECT_EQ(h.presented.size(), perScan * (1 + c.closeUps)); // one rescan per close-up
        EXPECT_EQ(h.boxes.texts(), c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList());
    }
}

// The second pick works on the list as the first language change left it, so this also covers that
// the refilled list can still be opened and used with the mouse.
TEST(SettingsWindow, PickingWithTheKeyboardThenWithTheMouseSwitchesBackAndForth) {
    WindowHarness h;
    TlupWinForm& f = h.start();
    f.popSettingsClick();
    Hand hand(*f.edtSettingsLanguage);
    hand.dropDown();
    hand.keys({Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(h.value("SELECT Language FROM Data"), "EN");
    EXPECT_EQ(f.lblSettingsLanguage->text(), "Language");
    hand.dropDown();
    hand.clickItem(0);
    EXPECT_EQ(h.value("SELECT Language FROM Data"), "DE");
    EXPECT_EQ(f.windowTitle(), "Wiegenfestwecker");
    EXPECT_EQ(f.lblSettingsLanguage->text(), "Sprache");
    EXPECT_EQ(f.edtSettingsLanguage->Text(), "DE");
    EXPECT_EQ(f.edtSettingsLanguage->ItemIndex(), 0);
}

TEST(SettingsWindow, ALanguageWithoutARowChangesNothing) {
    WindowHarness h;
    // Offers a code in the list for which the Language table has no row, so the pick itself
    // succeeds and the lookup of its texts does not.
    h.exec("UPDATE Language SET LanguageSelection = 'DE,EN,XX';");
    TlupWinForm& f = h.start();
    f.popSettingsClick();
    const size_t before = h.presented.size();
    Hand hand(*f.edtSettingsLanguage);
    hand.dropDown();
    // DE is at position 0, so two steps down pass EN and reach XX at position 2.
    hand.keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}); // XX
    EXPECT_EQ(h.value("SELECT Language FROM Data"), "DE");
    EXPECT_EQ(f.windowTitle(), "Wiegenfestwecker");
    EXPECT_EQ(f.lblSettingsLanguage->text(), "Sprache");
    // Unlike a pick that has a row, which rescans even when it changes nothing, this one stops
    // before the scan.
    EXPECT_EQ(h.presented.size(), before);
    EXPECT_TRUE(h.boxes.boxes.empty());
}

TEST(SettingsWindow, MinimisingReturnsToTheTrayAndReopeningReloadsFromTheStoredRow) {
    WindowHarness h;
    TlupWinForm& f = h.start();
    f.popSettingsClick();
    // Position 3 differs from the stored 0, so the check after reopening can tell a reloaded value
    // from a leftover one.
    f.edtReminder2->setItemIndex(3);
    f.setWindowState(Qt::WindowMinimized); // however the desktop minimises it
    EXPECT_EQ(f.state(), ShellState::InTray);
    EXPECT_TRUE(f.TrayIcon.isVisible());

    f.popSettingsClick();
    // Opening the window from the tray fills the controls from the row again, which is what
    // discards the choice.
    EXPECT_EQ(f.edtReminder2->ItemIndex(), 0); // the unstored choice is gone
    EXPECT_EQ(stored(h).r2, "0");
}

// With a tray icon the close button just hides the window, since the icon can bring it back.
// Without one a hidden window could not be reached again, so closing ends the program.
TEST(SettingsWindow, TheWindowManagersCloseButtonGoesToTheTrayOrEndsWithoutOne) {
    {
        WindowHarness h;
        TlupWinForm& f = h.start();
        f.popSettingsClick();
        f.close();
        EXPECT_EQ(f.state(), ShellState::InTray);
        EXPECT_TRUE(f.TrayIcon.isVisible());
        EXPECT_EQ(h.terminations, 0);
    }
    {
        WindowHarness h;
        // Has to be set before start(), because the window is created there.
        h.trayAvailable = false;
        TlupWinForm& f = h.start();
        f.popSettingsClick();
        f.close();
        EXPECT_EQ(f.state(), ShellState::Ending);
        EXPECT_EQ(h.terminations, 1);
    }
}

TEST(SettingsWindow, ASecondStartOpensTheWindowOrBringsItForward) {
    WindowHarness h;
    TlupWinForm& f = h.start();
    f.openSettingsOnRequest();
    EXPECT_EQ(f.state(), ShellState::SettingsShown);
    f.edtReminder2->setItemIndex(4);
    f.openSettingsOnRequest(); // already shown: the choice in progress stays
    // Loading the row again would have put the list back to 0; that 4 stays shows that a request
    // for a visible window does not refill it.
    EXPECT_EQ(f.edtReminder2->ItemIndex(), 4);
}

TEST(CompanionLine, ShowsThePairingCodeOrADashWhenTheEndpointIsOff) {
    {
        WindowHarness h;
        h.listenWithCode(QStringLiteral("042917"));
        TlupWinForm& f = h.start();
        ASSERT_NE(f.TethPro, nullptr);
        // A port other than 0 means that the endpoint is really listening, not just constructed.
        EXPECT_NE(f.TethPro->tcpPort(), 0);
        // Read before the window is opened: the code is already in the label after start-up and
        // doesn't wait for the first showing.
        EXPECT_EQ(f.lblPairingCodeValue->text(), "042917");
        f.popSettingsClick();
        EXPECT_TRUE(f.lblPairingCodeValue->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(f.lblPairingCodeValue->text(), "042917");
        EXPECT_EQ(f.lblPairingCode->text(), "Kopplungscode");
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.boxes.boxes.empty());
    }
    {
        WindowHarness h;
        // The return type has to be spelled out: the body does nothing but throw, so it would be
        // deduced as void and not fit the configuration callback.
        h.companionConfig = []() -> lup::companion::EndpointConfig {
            throw std::runtime_error("lup.conf: PairingPassword must be six digits");
        };
        TlupWinForm& f = h.start();
        EXPECT_EQ(f.TethPro, nullptr);
        EXPECT_EQ(f.lblPairingCodeValue->text(), "–");
        EXPECT_TRUE(h.presentedTitles().contains("Alpha")); // start-up went on
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The message loop has been given two turns before this count, so the test does not
        // require the box to be there by the time start() returns.
        ASSERT_EQ(h.boxes.boxes.size(), 1u);
        EXPECT_EQ(h.boxes.boxes[0].text, "lup.conf: PairingPassword must be six digits");
    }
    {
        // Declared ahead of the harness and therefore destroyed after it, which keeps the port
        // taken for as long as the window lives. Listening on port 0 lets the system choose a free
        // one.
        QTcpServer occupier;
        ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
        WindowHarness h;
        h.companionConfig = [&] {
            lup::companion::EndpointConfig c;
            c.pairingPassword = "123456";
            c.tcpPort = occupier.serverPort();
            c.discoveryPort = 0;
            // The same address the occupier listens on; the two would not necessarily collide on
            // different ones.
            c.tcpAddress = QHostAddress::LocalHost;
            return c;
        };
        // Another desktop on this machine holds the port: a free one is taken and shown as host:port.
        TlupWinForm& f = h.start();
        ASSERT_NE(f.TethPro, nullptr);
        EXPECT_NE(f.TethPro->tcpPort(), occupier.serverPort());
        EXPECT_EQ(f.lblPairingCodeValue->text(), "123456");
        // Built from the port the endpoint really got, as the configured one would lead a
        // companion to the other listener.
        const QString address = QStringLiteral("%1:%2").arg(QHostInfo::localHostName()).arg(f.TethPro->tcpPort());
        EXPECT_EQ(f.lblCompanionAddressValue->text(), address);
        f.popSettingsClick();
        EXPECT_TRUE(f.lblCompanionAddressValue->isVisible());
        // The address line needs room of its own, so the window is 27 pixels higher than its usual
        // client size while that line is shown.
        EXPECT_EQ(f.height(), lup::shell::kClientSize.height() + 27);
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.boxes.boxes.empty());
    }
    {
        WindowHarness h;
        h.companionConfig = [] {
            lup::companion::EndpointConfig c;
            c.pairingPassword = "123456";
            c.tcpPort = 47811;
            c.discoveryPort = 0;
            c.tcpAddress = QHostAddress(QStringLiteral("192.0.2.254")); // not an address of this machine
            return c;
        };
        TlupWinForm& f = h.start();
        // A port in use can be avoided by taking another, but an address the machine does not have
        // fails with any port. So there is no endpoint here, a dash instead of the code, and one
        // message.
        EXPECT_EQ(f.TethPro, nullptr);
        EXPECT_EQ(f.lblPairingCodeValue->text(), "–");
        // The window has not been opened, so isVisible() would be false in any case. isVisibleTo()
        // asks whether the label would appear once the window does.
        EXPECT_FALSE(f.lblCompanionAddressValue->isVisibleTo(&f));
        EXPECT_TRUE(f.DayChangeTimer.armed());
        QCoreApplication::processEvents();
        EXPECT_EQ(h.boxes.boxes.size(), 1u);
    }
}

TEST(CompanionReceipt, ReplacesTheListRepliesAndRescans) {
    WindowHarness h;
    h.exec("UPDATE Data SET Language = 'EN';");
    TlupWinForm& f = h.start();
    ASSERT_EQ(f.TrayIcon.hint(), "Natal-Alert");
    QStringList balloons;
    // Collects balloons so that their absence can be checked; the notice must not be given twice.
    QObject::connect(&f.TrayIcon, &lup::shell::Tray::balloonShown,
                     [&](const QString& title, const QString& text) { balloons << title << text; });
    const size_t before = h.presented.size();
    lup::companion::Reply reply;
    int replies = 0;
    lup::companion::Resource resource;
    // Three fields per entry, each ended by a semicolon: name, date and a flag. Eta stands first
    // on purpose, although Zeta's birthday comes sooner.
    resource.text = QStringLiteral("Eta;01.01.1990;1;Zeta;30.12.2001;0;");
    f.TethProResourceReceived(resource, [&](const lup::companion::Reply& r) {
        reply = r;
        ++replies;
    });
    // Checked straight after the call: the reply is given before the handler returns, and exactly
    // once.
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(reply.applied) << reply.reason.toStdString();
    EXPECT_EQ(h.value("SELECT group_concat(Name) FROM (SELECT Name FROM Birthdays ORDER BY _id)"), "Eta,Zeta");
    // The notice of the new list goes the way of every notice, to the notification centre, and its
    // default action opens the new list; no balloon beside it.
    EXPECT_TRUE(balloons.isEmpty()) << balloons.join(" | ").toStdString();
    EXPECT_EQ(f.TrayIcon.hint(), "Natal-Alert");
    // Two new entries at least, because the notice at before and the first reminder at before + 1
    // are both read below.
    ASSERT_GT(h.presented.size(), before + 1);
    // A copy, so that the checks and the later call do not depend on the harness's list staying
    // unchanged.
    const lup::reminders::Notification notice = h.presented[before];
    EXPECT_EQ(notice.Name, "LUP_NOTICE_LIST_RECEIVED");
    // Under the application's English name, as everything else in English.
    EXPECT_EQ(notice.Title, "Natal-Alert");
    EXPECT_EQ(notice.AlertBody, "A new birthday list has arrived.");
    EXPECT_EQ(notice.ActionLabel, "Upcoming birthdays");
    // The rescan follows the notice and already sees the new list: Zeta is its first reminder, and
    // Alpha is gone.
    EXPECT_EQ(h.presented[before + 1].Title, "Zeta");
    ASSERT_TRUE(notice.Activated);
    notice.Activated();
    ASSERT_NE(f.upcomingWindow(), nullptr);
    EXPECT_TRUE(f.upcomingWindow()->isVisible());
    // Stored second but shown in the first row: the window orders by the coming birthday, not by
    // the order in which the list arrived.
    EXPECT_EQ(f.upcomingWindow()->lstUpcoming->item(0, 0)->text(), "Zeta");
    EXPECT_TRUE(h.boxes.boxes.empty());
}

TEST(CompanionReceipt, AfterAStartThatNeverOpenedTheDatabaseTheCompanionIsToldAndNothingIsShown) {
    WindowHarness h;
    QFile::remove(h.dbPath);
    // Removing the file would not be enough, since SQLite can create a missing one. A directory in
    // its place makes opening fail.
    QDir().mkpath(h.dbPath);
    TlupWinForm& f = h.start();
    // Drops what start-up had to say, so the check at the end speaks of the received list alone.
    h.boxes.boxes.clear();
    // Starts as applied, so the false below can only come from the handler's reply.
    lup::companion::Reply reply{true, {}};
    lup::companion::Resource resource;
    resource.text = QStringLiteral("Zeta;30.12.2001;0;");
    f.TethProResourceReceived(resource, [&](const lup::companion::Reply& r) { reply = r; });
    EXPECT_FALSE(reply.applied);
    EXPECT_FALSE(reply.reason.isEmpty());
    EXPECT_TRUE(h.boxes.boxes.empty());
}

// Ten wrong codes use up the budget: the endpoint draws a new code, the window stores it (with the
// count of wrong codes after each one), shows it and tells the user through the notification centre;
// pairing by code waits until the window opens.
TEST(CompanionReceipt, WrongCodesRenewTheCodeWhichIsStoredShownAndTold) {
    WindowHarness h;
    h.companionConfig = [] {
        lup::companion::EndpointConfig c;
        c.pairingPassword = "042917";
        c.tcpPort = 0;
        c.discoveryPort = 0;
        c.tcpAddress = QHostAddress::LocalHost;
        return c;
    };
    TlupWinForm& f = h.start();
    ASSERT_NE(f.TethPro, nullptr);
    // Shortened waits, since ten wrong codes one after another would otherwise make the test slow.
    // They go to the running endpoint, after start-up has created it.
    lup::companion::EndpointLimits quickRounds;
    quickRounds.codeRound = std::chrono::milliseconds(1);
    quickRounds.codeDraw = std::chrono::milliseconds(20);
    f.TethPro->setLimits(quickRounds);
    const quint16 port = f.TethPro->tcpPort();
    const auto attempt = [port](const QString& code, const QString& from) {
        // The client blocks while the endpoint it talks to needs this thread's event loop, so the
        // client gets a thread of its own. Values are captured by copy, which keeps the thread
        // independent of this function's variables.
        auto done = std::async(std::launch::async, [=] {
            try {
                lup::companion::Client client(5000);
                client.connectTo(QStringLiteral("127.0.0.1"), port, QHostAddress(from));
                client.pair(code);
                return QStringLiteral("paired");
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
        });
        // Keeps the endpoint answering while the client runs. Simply waiting for the result here
        // would leave both sides waiting for each other.
        while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return done.get();
    };
    for (int i = 0; i < 10; ++i) {
        // The codes run from 100000 to 100009, none of which is the valid one, and each attempt
        // comes from a loopback address of its own, ending in 2 to 11.
        const QString result = attempt(QStringLiteral("%1").arg(100000 + i), QStringLiteral("127.0.0.%1").arg(i + 2));
        EXPECT_TRUE(result.contains("wrong code")) << result.toStdString();
    }
    QTest::qWaitFor([&] { return h.storedCodes.size() == 2; }, 2000);
    // The first entry is the configured code, stored at start-up, and the second is its
    // replacement. The wait above has a limit and its result is not used, so this check is what
    // reports a code that never came.
    ASSERT_EQ(h.storedCodes.size(), 2);
    EXPECT_EQ(h.storedCodes[0], "042917");
    ASSERT_EQ(h.storedStates.size(), 10);
    // One state is stored per wrong code, so index 8 is the ninth and holds 9. The tenth uses up
    // the budget, and its state is the paused one.
    EXPECT_EQ(h.storedStates[8].wrongCodes, 9) << "each wrong code is kept";
    const QString renewed = h.storedCodes[1];
    EXPECT_NE(renewed, "042917");
    EXPECT_TRUE(h.storedStates.back().paused);
    // The notice, and the window's new code with it, come from the message loop.
    QTest::qWaitFor([&] { return f.lblPairingCodeValue->text() == renewed; }, 2000);
    EXPECT_EQ(f.lblPairingCodeValue->text(), renewed);
    ASSERT_FALSE(h.presented.empty());
    EXPECT_TRUE(h.presented.back().AlertBody.contains("neuer Kopplungscode")) << h.presented.back().AlertBody.toStdString();
    EXPECT_FALSE(h.presented.back().AlertBody.contains(renewed)) << "the code is not put into a notification";

    // The right code is refused from an address that has not failed before, so the refusal comes
    // from the pause and not from a wrong code.
    EXPECT_TRUE(attempt(renewed, "127.0.0.20").contains("paused")) << "not before the window has shown it";
    f.popSettingsClick();
    EXPECT_EQ(f.lblPairingCodeValue->text(), renewed) << "the code drawn when the budget ran out is shown";
    // Opening the window ends the pause and stores that too; the same code from the same address,
    // refused a moment ago, now pairs.
    EXPECT_FALSE(h.storedStates.back().paused);
    EXPECT_EQ(attempt(renewed, "127.0.0.20"), "paired");
}

TEST(PlainTexts, NamesDatesAndCaptionsFromTheDatabaseAreShownAsTheyAreNeverAsMarkup) {
    // Declared before the harness, which keeps a pointer to it, so that it is still there when the
    // window is destroyed.
    lup::shell::ModalMessageBoxes display; // the real boxes
    WindowHarness h;
    h.messages = &display;
    h.exec("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Delta', '<b>1.2.</b>', 0);"
           "UPDATE Language SET lblSettingsLanguage = '<i>Sprache</i>', Reminder2 = 'Tage <u>vorher</u>';");

    // A pointer, because the window is created inside the action and a reference could not be
    // bound there.
    TlupWinForm* form = nullptr;
    const std::vector<SeenBox> atStart = boxesShownDuring([&] { form = &h.start(); });
    ASSERT_EQ(atStart.size(), 1u);
    EXPECT_EQ(atStart[0].text, "'<b>1.2.</b>' ist kein gültiges Datum");
    // With Qt's default AutoText a text containing tags can be taken for rich text: the tags would
    // vanish and the user would not see what the database really holds.
    EXPECT_EQ(atStart[0].format, Qt::PlainText);
    TlupWinForm& f = *form;

    lup::companion::Resource resource;
    // The x in the third field is not a valid flag, so the first entry is reported in a box that
    // begins with its name, and that name is itself markup.
    resource.text = QStringLiteral("<h1>Gotcha</h1>;30.12.2001;x;Zeta;30.12.2001;0;");
    const std::vector<SeenBox> skipped =
        boxesShownDuring([&] { f.TethProResourceReceived(resource, [](const lup::companion::Reply&) {}); });
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_TRUE(skipped[0].text.startsWith("<h1>Gotcha</h1>: ")) << skipped[0].text.toStdString();
    EXPECT_EQ(skipped[0].format, Qt::PlainText);

    f.popSettingsClick();
    // Covers labels whose texts come from the Language table as well as the one showing the
    // pairing code; the format must be set on each, since AutoText is a QLabel's default.
    for (const QLabel* label : {f.lblSettingsLanguage, f.lblReminderHeadline, f.lblReminder2, f.lblReminder3,
                                f.lblReminder4, f.lblPairingCode, f.lblPairingCodeValue}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(f.lblSettingsLanguage->text(), "<i>Sprache</i>");
    // The brackets are drawn, so the label is as wide as the whole text.
    for (const QLabel* label : {f.lblSettingsLanguage, f.lblReminder2})
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
}
