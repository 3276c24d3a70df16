// The window of the coming birthdays on a real database file: the menu item, the place, the order and
// the date rules of what it lists, the entries that cannot be read, the language, and following the
// list while it is open (a received list, a new day, a failed start).
#include "WindowHarness.h"
#include "shell/Placement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

using lup::reminders::DateOrder;
using lup::reminders::FixedDateFormat;
using lup::shell::TlupWinForm;
using lup::shell::UpcomingWindow;
using lup::shell::testing::WindowHarness;

namespace {

// Each row as "name|date|when|age"; a row whose birthday cannot be read as "name|reason".
QStringList shownRows(const UpcomingWindow& w) {
    QStringList rows;
    const QTableWidget& t = *w.lstUpcoming;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        const int columns = t.columnSpan(r, UpcomingWindow::ColDate) > 1 ? 2 : t.columnCount();
        for (int c = 0; c < columns; ++c)
            cells << (t.item(r, c) ? t.item(r, c)->text() : QStringLiteral("<none>"));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList headers(const UpcomingWindow& w) {
    QStringList texts;
    for (int c = 0; c < w.lstUpcoming->columnCount(); ++c)
        texts << w.lstUpcoming->horizontalHeaderItem(c)->text();
    return texts;
}

UpcomingWindow& openFromMenu(TlupWinForm& f) {
    f.TrayIcon.popUpcoming->trigger();
    if (!f.upcomingWindow()) throw std::runtime_error("the menu item opened no window");
    return *f.upcomingWindow();
}

} // namespace

TEST(UpcomingWindow, TheMenuItemSitsBetweenTheOthersAndOpensTheWindowBesideTheSettings) {
    WindowHarness h;
    TlupWinForm& f = h.start();
    const QList<QAction*> items = f.TrayIcon.PopupMenu.actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], f.TrayIcon.popSettings);
    EXPECT_EQ(items[1], f.TrayIcon.popUpcoming);
    EXPECT_EQ(items[2], f.TrayIcon.popClose);
    EXPECT_EQ(f.TrayIcon.popUpcoming->text(), "Nächste Geburtstage");
    EXPECT_EQ(f.upcomingWindow(), nullptr); // made when first asked for

    UpcomingWindow& w = openFromMenu(f);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Nächste Geburtstage");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Left of the settings window's place, so that neither covers the other; the settings window not
    // framed yet, its frame is taken as wide as this window's.
    const QSize frame = w.frameGeometry().size() - w.size();
    const QSize settingsOuter = f.size() + frame;
    EXPECT_EQ(w.frameGeometry().topLeft(),
              lup::shell::upcomingWindowPosition(screen, w.frameGeometry().size(), settingsOuter.width()));
    EXPECT_FALSE(w.frameGeometry().intersects(
        QRect(lup::shell::settingsWindowPosition(screen, settingsOuter), settingsOuter)));
    // The list is read only; the settings window stays in the tray and the icon stays.
    EXPECT_EQ(w.lstUpcoming->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.TrayIcon.isVisible());
    EXPECT_EQ(shownRows(w), QStringList({"Alpha|30.12|heute|39", "Beta|31.12|morgen|", "Gamma|02.01|in 3 Tagen|30"}));

    // Asked again (menu or another start) while open: the same window, to the front.
    f.openUpcomingOnRequest();
    EXPECT_EQ(f.upcomingWindow(), &w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(h.boxes.boxes.empty()) << h.boxes.texts().join(" | ").toStdString();
}

TEST(UpcomingWindow, ListsByTheDateRulesOfTheScan) {
    struct Case {
        const char* what;
        QDate today;
        const char* rows; // VALUES of (Name, Birthday, NoYear), in list order
        QStringList shown;
        DateOrder order = DateOrder::DMY;
        char16_t separator = u'.';
    };
    const Case cases[] = {
        {"date order across the year's end; list order within a day; two-digit year",
         QDate(2019, 12, 30),
         "('Gamma', '02.01.1990', 0), ('Delta', '29.12.1970', 0), ('Alpha', '30.12.1980', 0),"
         " ('Ann', '02.01.2001', 1), ('Epsilon', '24.12.68', 0), ('Beta', '31.12.1990', 1)",
         {"Alpha|30.12|heute|39", "Beta|31.12|morgen|", "Gamma|02.01|in 3 Tagen|30", "Ann|02.01|in 3 Tagen|",
          "Epsilon|24.12|in 360 Tagen|52", "Delta|29.12|in 365 Tagen|50"}},
        {"29 February in a leap year, before and on the day; 28 February a year ahead",
         QDate(2020, 2, 29),
         "('Leap', '29.02.1996', 0), ('Before', '28.02.1980', 0), ('After', '01.03.1980', 0)",
         {"Leap|29.02|heute|24", "After|01.03|morgen|40", "Before|28.02|in 365 Tagen|41"}},
        {"29 February stands for 28 February in a common year",
         QDate(2021, 2, 27),
         "('Leap', '29.02.1996', 0), ('Soon', '10.03.2000', 1)",
         {"Leap|28.02|morgen|25", "Soon|10.03|in 11 Tagen|"}},
        {"only a NoYear of 1 hides the age",
         QDate(2019, 12, 30),
         "('One', '30.12.1980', 1), ('Zero', '30.12.1980', 0), ('Two', '30.12.1980', 2),"
         " ('Null', '30.12.1980', NULL)",
         {"One|30.12|heute|", "Zero|30.12|heute|39", "Two|30.12|heute|39", "Null|30.12|heute|39"}},
        {"unreadable birthdays come last, in list order, with the reason",
         QDate(2019, 12, 30),
         "('Bad', '31.02.1990', 0), ('None', '', 0), ('Good', '01.01.1990', 0), ('Clock', '24.12.1968 12:00', 0),"
         " ('Null', NULL, 0)",
         {"Good|01.01|in 2 Tagen|30", "Bad|'31.02.1990' ist kein gültiges Datum", "None|kein Geburtstag eingetragen",
          "Clock|'24.12.1968 12:00' ist kein gültiges Datum", "Null|kein Geburtstag eingetragen"}},
        {"the user's short date format: month first with a slash",
         QDate(2019, 12, 30),
         "('Alpha', '12/30/1980', 0), ('Gamma', '1/2/90', 0)",
         {"Alpha|12/30|heute|39", "Gamma|01/02|in 3 Tagen|30"},
         DateOrder::MDY,
         u'/'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        h.clock.set(QDateTime(c.today, QTime(10, 0)));
        h.dateFormat = FixedDateFormat({c.order, c.separator});
        h.exec("DELETE FROM Birthdays;");
        h.exec(("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES " + std::string(c.rows) + ";").c_str());
        TlupWinForm& f = h.start();
        EXPECT_EQ(shownRows(openFromMenu(f)), c.shown);
    }
}

TEST(UpcomingWindow, FollowsTheLanguageLikeTheBuiltInCaptions) {
    WindowHarness h;
    h.exec("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Bad', '31.02.1990', 0), ('None', '', 0);");
    TlupWinForm& f = h.start();
    UpcomingWindow& w = openFromMenu(f);
    EXPECT_EQ(headers(w), QStringList({"Name", "Datum", "Wann", "Alter"}));

    // Chosen in the settings window while the list is open.
    f.popSettingsClick();
    lup::shell::testing::Hand hand(*f.edtSettingsLanguage);
    hand.dropDown();
    hand.clickItem(1); // EN
    ASSERT_EQ(f.TrayIcon.popSettings->text(), "Settings");
    EXPECT_EQ(f.TrayIcon.popUpcoming->text(), "Upcoming birthdays");
    EXPECT_EQ(w.windowTitle(), "Upcoming birthdays");
    EXPECT_EQ(headers(w), QStringList({"Name", "Date", "When", "Age"}));
    EXPECT_EQ(shownRows(w), QStringList({"Alpha|30.12|today|39", "Beta|31.12|tomorrow|", "Gamma|02.01|in 3 days|30",
                                         "Bad|'31.02.1990' is not a valid date", "None|no birthday given"}));

    // Closed and opened again, it keeps the language.
    w.close();
    openFromMenu(f);
    EXPECT_EQ(w.windowTitle(), "Upcoming birthdays");

    // A stored code that is not exactly "DE" gives the English texts, as for the menu.
    WindowHarness lower;
    lower.exec("UPDATE Data SET Language = 'de';");
    TlupWinForm& g = lower.start();
    EXPECT_EQ(g.TrayIcon.popUpcoming->text(), "Upcoming birthdays");
    EXPECT_EQ(openFromMenu(g).windowTitle(), "Upcoming birthdays");
}

TEST(UpcomingWindow, FollowsTheListWhileOpen) {
    WindowHarness h;
    TlupWinForm& f = h.start();
    UpcomingWindow& w = openFromMenu(f);

    // A new day: the midnight timer's scan moves every entry on.
    h.clock.set(QDateTime(QDate(2019, 12, 31), QTime(0, 0, 1)));
    f.DayChangeTimerTimer();
    EXPECT_EQ(shownRows(w),
              QStringList({"Beta|31.12|heute|", "Gamma|02.01|in 2 Tagen|30", "Alpha|30.12|in 365 Tagen|40"}));

    // A received list replaces what is shown.
    lup::companion::Resource resource;
    resource.text = QStringLiteral("Zeta;01.01.2001;0;Eta;kaputt;1;");
    bool applied = false;
    f.TethProResourceReceived(resource, [&](const lup::companion::Reply& r) { applied = r.applied; });
    ASSERT_TRUE(applied);
    EXPECT_EQ(shownRows(w), QStringList({"Zeta|01.01|morgen|19", "Eta|'kaputt' ist kein gültiges Datum"}));

    // An empty list says so instead of showing an empty table.
    resource.text = QString();
    f.TethProResourceReceived(resource, [](const lup::companion::Reply&) {});
    EXPECT_FALSE(w.lstUpcoming->isVisibleTo(&w));
    EXPECT_TRUE(w.lblUpcomingNone->isVisibleTo(&w));
    EXPECT_TRUE(w.lblUpcomingNone->text().startsWith("Die Geburtstagsliste ist leer.\n\n"));

    // Changes while it is closed are read when it is opened again.
    w.close();
    h.exec("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Theta', '31.12.1950', 0);");
    f.tblBirthdays.Close();
    f.tblBirthdays.Open();
    openFromMenu(f);
    EXPECT_EQ(shownRows(w), QStringList({"Theta|31.12|heute|69"}));
}

TEST(UpcomingWindow, AnEmptyListTellsHowBirthdaysGetInWithThePairingCode) {
    struct Case {
        const char* language;
        bool endpoint;
        QStringList told; // each of these appears in the text
    };
    const Case cases[] = {
        {"DE", true, {"Die Geburtstagsliste ist leer.", "gekoppelt mit dem Code 042917", "lup-send DATEI", "lup-send sync"}},
        {"EN", true, {"The birthday list is empty.", "paired with the code 042917", "lup-send FILE", "lup-send sync"}},
        {"DE", false, {"Die Geburtstagsliste ist leer.", "lup-send DATEI", "lup-send sync", "ausgeschaltet"}},
        {"EN", false, {"The birthday list is empty.", "lup-send FILE", "lup-send sync", "switched off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.endpoint ? " with the link" : " without the link"));
        WindowHarness h;
        h.exec("DELETE FROM Birthdays;");
        h.exec(c.language == std::string("DE") ? "UPDATE Data SET Language = 'DE';" : "UPDATE Data SET Language = 'EN';");
        if (c.endpoint) h.listenWithCode(QStringLiteral("042917"));
        TlupWinForm& f = h.start();
        QCoreApplication::processEvents(); // the endpoint starts once the message loop runs
        UpcomingWindow& w = openFromMenu(f);
        EXPECT_FALSE(w.lstUpcoming->isVisibleTo(&w));
        const QString text = w.lblUpcomingNone->text();
        for (const QString& part : c.told) EXPECT_TRUE(text.contains(part)) << text.toStdString();
        EXPECT_EQ(w.showsPairingCode(), c.endpoint);
    }
}

TEST(UpcomingWindow, OpensWideEnoughForItsColumnsAndACutNameShowsWholeOnHover) {
    WindowHarness h;
    h.exec("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Maximiliane Friederike Hohenzollern', '05.01.1970', 0);");
    TlupWinForm& f = h.start();
    UpcomingWindow& w = openFromMenu(f);
    QCoreApplication::processEvents();
    const QHeaderView& header = *w.lstUpcoming->horizontalHeader();
    const QAbstractItemView& view = *w.lstUpcoming;
    for (int c = 0; c < w.lstUpcoming->columnCount(); ++c)
        EXPECT_GE(header.sectionSize(c), view.sizeHintForColumn(c)) << "column " << c;
    EXPECT_EQ(w.lstUpcoming->item(3, UpcomingWindow::ColName)->toolTip(), "Maximiliane Friederike Hohenzollern");
    w.close();

    // A name longer than most of the monitor is cut; the window stays within it and the hover shows it.
    const QString longName = QString(QStringLiteral("Sehr-Lang ")).repeated(30).trimmed();
    h.exec(QStringLiteral("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('%1', '06.01.1970', 0);")
               .arg(longName).toUtf8().constData());
    f.tblBirthdays.Close();
    f.tblBirthdays.Open();
    openFromMenu(f);
    QCoreApplication::processEvents();
    EXPECT_LE(w.width(), QGuiApplication::primaryScreen()->availableGeometry().width() * 0.6 + 1);
    EXPECT_LT(header.sectionSize(UpcomingWindow::ColName), view.sizeHintForColumn(UpcomingWindow::ColName));
    EXPECT_EQ(w.lstUpcoming->item(4, UpcomingWindow::ColName)->toolTip(), longName);
}

TEST(UpcomingWindow, AfterAStartThatNeverOpenedTheListItSaysSo) {
    WindowHarness h;
    QFile::remove(h.dbPath);
    QDir().mkpath(h.dbPath); // a folder where the file should be: the connect fails
    TlupWinForm& f = h.start();
    h.boxes.boxes.clear();
    UpcomingWindow& w = openFromMenu(f);
    EXPECT_TRUE(h.boxes.boxes.empty());
    EXPECT_EQ(w.windowTitle(), "Nächste Geburtstage"); // no language applied: the defined German
    EXPECT_FALSE(w.lstUpcoming->isVisibleTo(&w));
    EXPECT_EQ(w.lblUpcomingNone->text(), "Die Geburtstagsliste ist nicht verfügbar: die Datenbank ist nicht geöffnet.");
}

// What a click on a birthday notification does once the service reports it: the window opens (or
// comes to the front) with the person's row current, by its position, or by its name when the list
// changed since. The click itself through a real notification daemon is the end-to-end test's.
TEST(UpcomingWindow, ABirthdayNotificationOpensTheWindowOnThePersonsRow) {
    WindowHarness h;
    h.exec("UPDATE Data SET Language = 'EN', Reminder1 = 1;");
    TlupWinForm& f = h.start();
    const auto notificationOf = [&](const QString& title) {
        for (const auto& n : h.presented)
            if (n.Title == title) return n;
        throw std::runtime_error("no notification for " + title.toStdString());
    };
    const lup::reminders::Notification beta = notificationOf("Beta");
    ASSERT_TRUE(beta.Activated);
    EXPECT_EQ(beta.ActionLabel, "Upcoming birthdays");
    EXPECT_EQ(f.upcomingWindow(), nullptr);
    beta.Activated();
    ASSERT_NE(f.upcomingWindow(), nullptr);
    UpcomingWindow& w = *f.upcomingWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.lstUpcoming->currentRow(), 1);
    EXPECT_EQ(w.lstUpcoming->item(w.lstUpcoming->currentRow(), 0)->text(), "Beta");

    // Open already, another row current: Alpha's notification makes Alpha's row current.
    notificationOf("Alpha").Activated();
    EXPECT_EQ(f.upcomingWindow(), &w);
    EXPECT_EQ(w.lstUpcoming->item(w.lstUpcoming->currentRow(), 0)->text(), "Alpha");

    // The person moved to another position: found by name. A name no longer listed changes nothing.
    EXPECT_TRUE(w.selectPerson(99, "Gamma"));
    EXPECT_EQ(w.lstUpcoming->item(w.lstUpcoming->currentRow(), 0)->text(), "Gamma");
    EXPECT_FALSE(w.selectPerson(1, "Nobody"));
    EXPECT_EQ(w.lstUpcoming->item(w.lstUpcoming->currentRow(), 0)->text(), "Gamma");
    EXPECT_TRUE(h.boxes.boxes.empty()) << h.boxes.texts().join(" | ").toStdString();
}
