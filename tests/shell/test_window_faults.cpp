// The main window's start-up when its database is damaged or not yet reachable: a settings row that
// cannot be used is told at start while today's birthdays are still announced.
#include "WindowHarness.h"

#include <gmock/gmock.h>

using lup::shell::TlupWinForm;
using lup::shell::testing::WindowHarness;

TEST(StartupFaults, AnUnusableSettingsRowIsToldNamingTheTableAndTodaysBirthdaysStillCome) {
    struct Case {
        const char* name;
        const char* damage;
        const char* names; // what the message must name besides the table
        QStringList presented;
    };
    const Case cases[] = {
        // Alpha's birthday is today and needs no setting; Beta's tomorrow needs Reminder1 = 1.
        {"no row", "DELETE FROM Data;", "holds no settings row", {"Alpha"}},
        {"Reminder1 NULL", "UPDATE Data SET Reminder1 = NULL;", "Reminder1 are", {"Alpha"}},
        {"all NULL", "UPDATE Data SET Reminder1 = NULL, Reminder2 = NULL, Reminder3 = NULL, Reminder4 = NULL;",
         "Reminder1, Reminder2, Reminder3, Reminder4", {"Alpha"}},
        {"a lead time that is no number", "UPDATE Data SET Reminder3 = 'x';", "Reminder3 are", {"Alpha", "Beta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.exec("UPDATE Data SET Language = 'EN';"); // English texts (a missing row reads as no language: English too)
        h.exec(c.damage);
        size_t presentedWhenTold = 0;
        h.boxes.whileOpen = [&](const auto&) { presentedWhenTold = h.presented.size(); };
        TlupWinForm& f = h.start();

        EXPECT_EQ(h.presentedTitles(), c.presented);
        EXPECT_TRUE(f.DayChangeTimer.armed());
        ASSERT_EQ(h.boxes.boxes.size(), 1u) << h.boxes.texts().join(" | ").toStdString();
        EXPECT_TRUE(h.boxes.boxes[0].error);
        const std::string text = h.boxes.boxes[0].text.toStdString();
        EXPECT_THAT(text, ::testing::HasSubstr("table Data")) << text;
        EXPECT_THAT(text, ::testing::HasSubstr(c.names)) << text;
        EXPECT_EQ(presentedWhenTold, size_t(c.presented.size())) << "told only after the start-up scan";
    }
}
