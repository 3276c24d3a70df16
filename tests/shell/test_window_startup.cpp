// The main window's start-up on a real database file: what a normal start leaves behind, where each
// failure ends the sequence, restoring the stored language, and quitting.
#include "WindowHarness.h"
#include "shell/LanguageTexts.h"

#include <QDir>

using lup::shell::ShellState;
using lup::shell::TlupWinForm;
using lup::shell::testing::WindowHarness;

namespace {

// Settings comes first and quit second, so every expected list in this file has to be written in
// that order.
QStringList menuCaptions(const TlupWinForm& f) {
    return {f.TrayIcon.popSettings->text(), f.TrayIcon.popClose->text()};
}

} // namespace

// Checks the end state of an undamaged start in the order window, language, scan, timer. The later
// tests change one thing in the database before calling start() and compare against the same
// members.
TEST(Startup, ANormalStartShowsOnlyTheTrayAndPresentsWhatIsDue) {
    WindowHarness h;
    TlupWinForm& f = h.start();

    EXPECT_TRUE(h.boxes.boxes.empty()) << h.boxes.texts().join(" | ").toStdString();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(f.TrayIcon.isVisible());
    EXPECT_EQ(f.state(), ShellState::InTray);

    // Stored language DE: German captions, texts and templates.
    EXPECT_EQ(f.windowTitle(), "Wiegenfestwecker");
    EXPECT_EQ(f.TrayIcon.hint(), "Wiegenfestwecker");
    EXPECT_EQ(menuCaptions(f), QStringList({"Einstellungen", "Beenden"}));
    EXPECT_EQ(f.edtSettingsLanguage->SelectedText(), "DE");
    EXPECT_EQ(f.lblSettingsLanguage->text(), "Sprache");
    EXPECT_EQ(f.btnSettingsStore->text(), "Speichern");
    EXPECT_EQ(f.edtReminder2->count(), 7);
    EXPECT_EQ(f.Templates.sMsg0, "hat heute Geburtstag.");

    // The scan ran: Alpha today (with the age), Beta tomorrow (one day ahead is on, no year).
    ASSERT_EQ(h.presentedTitles(), QStringList({"Alpha", "Beta"}));
    // A known birth year gives the wording with the age, so this body differs from the plain sMsg0
    // text checked above. The indexing is guarded by the ASSERT on the titles: with fewer entries
    // the test returns before it gets here.
    EXPECT_EQ(h.presented[0].AlertBody, "hat heute Geburtstag und wird 39");
    EXPECT_EQ(h.presented[1].AlertBody, "hat morgen Geburtstag.");
    EXPECT_TRUE(f.DayChangeTimer.armed());
    // The alarm is expected at the midnight that begins 31 December 2019. A QDateTime built
    // without a time zone is local time, so the milliseconds depend on the zone the test runs in.
    EXPECT_EQ(h.alarmArmedAt, QDateTime(QDate(2019, 12, 31), QTime(0, 0)).toMSecsSinceEpoch());

    // FormShow has not run: the stored Reminder1 = 1 is not shown yet, the lead-time lists select nothing.
    EXPECT_FALSE(f.edtReminder1->isChecked());
    EXPECT_EQ(f.edtReminder2->ItemIndex(), -1);

    // The minimise notification of the starting message loop changes nothing.
    f.ApplicationEventsMinimize();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.TrayIcon.isVisible());
    EXPECT_TRUE(h.boxes.boxes.empty());
}

// Each case breaks a later step than the one before, so the expected flags switch on from left to
// right: builder, Data table, Language table, applied language. A step moved within the start
// sequence shows up here as a wrong flag.
TEST(Startup, AFailingStepEndsTheSequenceThereAndTheApplicationStaysInTheTray) {
    struct Case {
        const char* name;
        std::function<void(WindowHarness&)> damage;
        const char* messageNames; // part of the one box's text
        // How far the start got before it failed; a false flag means that step must have left no
        // trace.
        bool builder, dataOpen, languageOpen, languageApplied;
    };
    const Case cases[] = {
        {"database not openable",
         [](WindowHarness& h) {
             QFile::remove(h.dbPath);
             // The folder occupies the path, so opening the database itself fails and dbFunctions
             // stays null.
             QDir().mkpath(h.dbPath); // a folder where the file should be
         },
         "", false, false, false, false},
        {"Data missing", [](WindowHarness& h) { h.exec("DROP TABLE Data;"); }, "Data", true, false, false, false},
        {"Language missing", [](WindowHarness& h) { h.exec("DROP TABLE Language;"); }, "Language", true, true, false,
         false},
        {"Birthdays missing", [](WindowHarness& h) { h.exec("DROP TABLE Birthdays;"); }, "Birthdays", true, true, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        // Has to run before the damage, because afterwards the Data table or the whole file may be
        // gone.
        h.exec("UPDATE Data SET Language = 'EN';"); // an applied language would show English captions
        c.damage(h);
        TlupWinForm& f = h.start();

        // Exactly one box shows that nothing after the failing step was tried. ASSERT leaves the
        // whole test, so a wrong count here also skips the remaining cases.
        ASSERT_EQ(h.boxes.boxes.size(), 1u);
        EXPECT_TRUE(h.boxes.boxes[0].error);
        EXPECT_FALSE(h.boxes.boxes[0].text.isEmpty());
        EXPECT_TRUE(h.boxes.boxes[0].text.contains(QLatin1String(c.messageNames)))
            << h.boxes.boxes[0].text.toStdString();
        EXPECT_EQ(f.dbFunctions != nullptr, c.builder);
        EXPECT_EQ(f.tblData.Active(), c.dataOpen);
        EXPECT_EQ(f.tblLanguage.Active(), c.languageOpen);
        if (c.languageApplied) {
            EXPECT_EQ(f.windowTitle(), "Natal-Alert");
            EXPECT_EQ(menuCaptions(f), QStringList({"Settings", "Quit"}));
            EXPECT_EQ(f.Templates.sMsg0, "has a birthday today.");
        } else {
            EXPECT_EQ(f.windowTitle(), "Wiegenfestwecker");
            EXPECT_EQ(f.TrayIcon.hint(), "Wiegenfestwecker");
            EXPECT_EQ(menuCaptions(f), QStringList({"Einstellungen", "Beenden"}));
            EXPECT_EQ(f.Templates.sMsg0, "");
        }
        // From here on the expectations are the same for all four cases, since even the last one
        // fails while Birthdays is being opened: no scan, no reminder, no timer.
        EXPECT_FALSE(f.tblBirthdays.Active());
        EXPECT_TRUE(h.presented.empty());
        EXPECT_FALSE(f.DayChangeTimer.armed());
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(f.TrayIcon.isVisible());

        // "Beenden" still ends the application in order.
        f.popCloseClick();
        // The harness is created anew for each case, so the count covers this one quit only.
        EXPECT_EQ(h.terminations, 1);
        EXPECT_EQ(f.state(), ShellState::Ending);
        EXPECT_FALSE(f.TrayIcon.isVisible());
    }
}

TEST(Startup, AScanThatFailsIsShownAndTheMidnightTimerIsStillArmed) {
    WindowHarness h;
    h.exec("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Delta', '24.12.1968 12:00', 0);");
    TlupWinForm& f = h.start();
    ASSERT_EQ(h.boxes.boxes.size(), 1u);
    EXPECT_TRUE(h.boxes.boxes[0].text.contains("24.12.1968 12:00")) << h.boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(f.tblBirthdays.Active());
    // Only Alpha is looked for, so the test leaves open what happens to the other entries.
    EXPECT_TRUE(h.presentedTitles().contains("Alpha"));
    EXPECT_TRUE(f.DayChangeTimer.armed());
}

TEST(Startup, RestoresTheStoredLanguage) {
    struct Case {
        const char* name;
        const char* setup;
        const char* label;     // bound text: tells which row is current
        int selected;          // item index of the language list
        const char* listText;  // its edit field
        const char* caption;   // built-in caption
        const char* template0; // sMsg0
    };
    const Case cases[] = {
        {"empty", "UPDATE Data SET Language = '';", "Sprache", -1, "DE", "Natal-Alert", "hat heute Geburtstag."},
        {"NULL", "UPDATE Data SET Language = NULL;", "Sprache", -1, "DE", "Natal-Alert", "hat heute Geburtstag."},
        {"unknown", "UPDATE Data SET Language = 'XX';", "Sprache", -1, "DE", "Natal-Alert", "hat heute Geburtstag."},
        {"other case", "UPDATE Data SET Language = 'en';", "Sprache", -1, "DE", "Natal-Alert", "hat heute Geburtstag."},
        {"known EN", "UPDATE Data SET Language = 'EN';", "Language", 1, "EN", "Natal-Alert", "has a birthday today."},
        {"known DE", "UPDATE Data SET Language = 'DE';", "Sprache", 0, "DE", "Wiegenfestwecker",
         "hat heute Geburtstag."},
        {"lower-case de row",
         "UPDATE Language SET LanguageSelection = 'de,EN'; UPDATE Language SET Language = 'de' WHERE Language = 'DE';"
         "UPDATE Data SET Language = 'de';",
         "Sprache", 0, "de", "Natal-Alert", "hat heute Geburtstag."},
        // Every row's code is offered, also one the rows' LanguageSelection lacks.
        {"stored code missing from the list",
         "UPDATE Language SET LanguageSelection = 'DE'; UPDATE Data SET Language = 'EN';", "Language", 1, "EN",
         "Natal-Alert", "has a birthday today."},
        // A database of the two-language days that gained the newer rows, whose old rows list DE,EN.
        {"old rows' list, newer row stored",
         "UPDATE Language SET LanguageSelection = 'DE,EN' WHERE Language IN ('DE', 'EN');"
         "UPDATE Data SET Language = 'FR';",
         "Langue", 2, "FR", "Alerte anniversaires", "fête son anniversaire aujourd'hui."},
        {"known JA", "UPDATE Data SET Language = 'JA';", "言語", 8, "JA", "誕生日アラート", "今日が誕生日です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.exec(c.setup);
        TlupWinForm& f = h.start();
        EXPECT_TRUE(h.boxes.boxes.empty()) << h.boxes.texts().join(" | ").toStdString();
        EXPECT_EQ(f.lblSettingsLanguage->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(f.edtSettingsLanguage->ItemIndex(), c.selected);
        EXPECT_EQ(f.edtSettingsLanguage->Text(), QString::fromUtf8(c.listText));
        EXPECT_EQ(f.edtSettingsLanguage->count(), 10) << "every row's code is offered";
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(f.TrayIcon.hint(), QString::fromUtf8(c.caption));
        EXPECT_EQ(f.Templates.sMsg0, QString::fromUtf8(c.template0));
        EXPECT_TRUE(f.DayChangeTimer.armed());
    }
}

// EN is stored so that the caption reveals the progress: with DE it would read the same as before
// any language was applied. Birthdays, scan and timer come after the templates and are therefore
// not reached.
TEST(Startup, AMissingTemplateColumnEndsTheSequenceAtApplyLanguage) {
    WindowHarness h;
    h.exec("ALTER TABLE Language DROP COLUMN Message5; UPDATE Data SET Language = 'EN';");
    TlupWinForm& f = h.start();
    ASSERT_EQ(h.boxes.boxes.size(), 1u);
    EXPECT_TRUE(h.boxes.boxes[0].text.contains("Message5"));
    EXPECT_EQ(f.windowTitle(), "Natal-Alert"); // captions were set before the templates were read
    EXPECT_FALSE(f.tblBirthdays.Active());
    EXPECT_FALSE(f.DayChangeTimer.armed());
}
