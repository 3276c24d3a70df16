// The settings window's controls are made when it is first shown: until then the tray, the language
// and the companion line work without them, and they come up as if they had been there all along.
#include "WindowHarness.h"

using lup::shell::TlupWinForm;
using lup::shell::testing::WindowHarness;

TEST(SettingsControls, AreMadeWhenTheWindowIsFirstShownFilledAsStartUpLeftThem) {
    struct Case {
        const char* stored;
        QString menu, label, selected;
        int index;
    };
    const Case cases[] = {
        {"DE", "Einstellungen", "Sprache", "DE", 0},
        {"EN", "Settings", "Language", "EN", 1},
        {"de", "Settings", "Sprache", "", -1}, // no row: the first row's texts, nothing selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WindowHarness h;
        h.exec(("UPDATE Data SET Language = '" + std::string(c.stored) + "';").c_str());
        TlupWinForm& f = h.startBare();
        EXPECT_FALSE(f.controlsCreated());
        EXPECT_EQ(f.edtReminder2, nullptr);
        EXPECT_EQ(f.TrayIcon.popSettings->text(), c.menu);
        EXPECT_TRUE(h.presentedTitles().contains("Alpha"));

        f.popSettingsClick();
        ASSERT_TRUE(f.controlsCreated());
        EXPECT_EQ(f.lblSettingsLanguage->text(), c.label);
        EXPECT_EQ(f.edtSettingsLanguage->ItemIndex(), c.index);
        EXPECT_EQ(f.edtSettingsLanguage->SelectedText(), c.selected);
        EXPECT_EQ(f.edtReminder2->count(), 7);
        EXPECT_EQ(f.lblPairingCodeValue->text(), "–"); // no endpoint in this harness
        EXPECT_TRUE(f.edtReminder1->isChecked());     // FormShow ran on the new controls

        // They work as ever: the store button stores and rescans.
        const size_t before = h.presented.size();
        f.edtReminder2->setItemIndex(2);
        f.btnSettingsStore->click();
        EXPECT_EQ(h.value("SELECT Reminder2 FROM Data"), "3");
        EXPECT_GT(h.presented.size(), before);
        EXPECT_TRUE(h.boxes.boxes.empty()) << h.boxes.texts().join(" | ").toStdString();
    }
}
