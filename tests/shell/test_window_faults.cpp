// The main window when its database is damaged or not reachable: a settings row that cannot be used is
// told at start while today's birthdays are still announced; a start that found the file busy or its
// folder missing opens by itself later; a received list that cannot be stored is told without a box.
#include "WindowHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gmock/gmock.h>
#include <sqlite3.h>

using lup::shell::ShellServices;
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

namespace {

using namespace std::chrono_literals;

// Another process's exclusive lock on the file, held until release() (or the end of the scope).
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        m_held = sqlite3_exec(m_db, "BEGIN EXCLUSIVE; UPDATE Data SET Reminder4 = Reminder4;", nullptr, nullptr,
                              nullptr) == SQLITE_OK;
    }
    ~ExclusiveLock() {
        release();
        sqlite3_close(m_db);
    }
    bool held() const { return m_held; }
    void release() {
        if (m_held) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// Creates the window with short retry delays and a short wait for locks, and runs its start-up.
TlupWinForm& startWithRetries(WindowHarness& h, std::vector<std::chrono::milliseconds> delays) {
    ShellServices services = h.services();
    services.startupRetryDelays = std::move(delays);
    h.form = std::make_unique<TlupWinForm>(std::move(services));
    h.form->dbConnection.Params.BusyTimeoutMs = 100;
    lup::shell::runGuarded(h.boxes, [&] { h.form->FormCreate(); });
    return *h.form;
}

} // namespace

TEST(StartupFaults, AStartThatFoundTheFileBusyOrItsFolderMissingOpensByItselfLater) {
    struct Case {
        const char* name;
        std::function<std::function<void()>(WindowHarness&)> block; // returns what unblocks
        const char* message;
    };
    const Case cases[] = {
        {"locked by another process",
         [](WindowHarness& h) {
             auto lock = std::make_shared<ExclusiveLock>(h.dbPath);
             EXPECT_TRUE(lock->held());
             return std::function<void()>([lock] { lock->release(); });
         },
         "database is locked"},
        {"folder missing",
         [](WindowHarness& h) {
             const QString folder = QFileInfo(h.dbPath).path();
             const QString away = folder + QStringLiteral(".away");
             EXPECT_TRUE(QDir().rename(folder, away));
             return std::function<void()>([folder, away] { QDir().rename(away, folder); });
         },
         "unable to open database file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        auto unblock = c.block(h);
        TlupWinForm& f = startWithRetries(h, {50ms, 100ms});

        ASSERT_EQ(h.boxes.boxes.size(), 1u) << h.boxes.texts().join(" | ").toStdString();
        EXPECT_TRUE(h.boxes.boxes[0].text.contains(c.message)) << h.boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(h.boxes.boxes[0].text.contains(h.dbPath));
        EXPECT_TRUE(h.boxes.boxes[0].text.contains("von selbst erneut geöffnet")) << h.boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(h.presented.empty());
        EXPECT_FALSE(f.DayChangeTimer.armed());

        // Attempts go on by themselves while it stays blocked, without another box.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.dbRetry.attempts() >= 3; }, 5000));
        EXPECT_TRUE(h.presented.empty());
        EXPECT_EQ(h.boxes.boxes.size(), 1u);

        // Once it is free, the rest of the start-up runs: language, scan, midnight timer.
        unblock();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.presented.empty(); }, 5000));
        EXPECT_EQ(h.presentedTitles(), QStringList({"Alpha", "Beta"}));
        EXPECT_TRUE(f.DayChangeTimer.armed());
        EXPECT_EQ(f.windowTitle(), "Wiegenfestwecker");
        EXPECT_EQ(f.Templates.sMsg0, "hat heute Geburtstag.");
        EXPECT_FALSE(f.dbRetry.pending());
        EXPECT_EQ(f.dbConnection.Params.BusyTimeoutMs, 100) << "the usual wait for locks is back";
        EXPECT_EQ(h.boxes.boxes.size(), 1u);
    }
}

TEST(StartupFaults, AListOrTheSettingsWindowTryTheDatabaseAtOnce) {
    for (const bool byList : {true, false}) {
        SCOPED_TRACE(byList ? "a list arrives" : "the settings window is asked for");
        WindowHarness h;
        ExclusiveLock lock(h.dbPath);
        ASSERT_TRUE(lock.held());
        TlupWinForm& f = startWithRetries(h, {1h});
        ASSERT_TRUE(f.dbRetry.pending());
        lock.release();

        if (byList) {
            lup::companion::Reply reply;
            lup::companion::Resource resource;
            resource.text = QStringLiteral("Zeta;30.12.2001;0;");
            f.TethProResourceReceived(resource, [&](const lup::companion::Reply& r) { reply = r; });
            EXPECT_TRUE(reply.applied) << reply.reason.toStdString();
            EXPECT_EQ(h.value("SELECT group_concat(Name) FROM Birthdays"), "Zeta");
            EXPECT_EQ(h.presentedTitles().last(), "Zeta");
        } else {
            h.exec("UPDATE Data SET Reminder3 = 7;");
            f.popSettingsClick();
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.edtReminder3->SelectedText(), "7") << "the settings were loaded from the opened file";
            EXPECT_EQ(h.presentedTitles(), QStringList({"Alpha", "Beta"}));
        }
        EXPECT_FALSE(f.dbRetry.pending());
        EXPECT_TRUE(f.DayChangeTimer.armed());
    }
}

TEST(StartupFaults, ErrorsARetryCannotMendAreNotRetried) {
    for (const char* damage : {"DROP TABLE Data;", "DROP TABLE Birthdays;"}) {
        SCOPED_TRACE(damage);
        WindowHarness h;
        h.exec(damage);
        TlupWinForm& f = startWithRetries(h, {10ms});
        ASSERT_EQ(h.boxes.boxes.size(), 1u);
        EXPECT_FALSE(h.boxes.boxes[0].text.contains("erneut")) << h.boxes.boxes[0].text.toStdString();
        EXPECT_FALSE(f.dbRetry.pending());
    }
}

TEST(StartupFaults, AReceivedListThatCannotBeStoredIsToldOnTheDesktopWithoutABox) {
    struct Case {
        const char* language;
        const char* text;
    };
    const Case cases[] = {
        {"DE", "Die empfangene Liste konnte nicht gespeichert werden: in der Tabelle Birthdays fehlt die Spalte NoYear"},
        {"EN", "The received list could not be stored: table Birthdays has no column NoYear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        WindowHarness h;
        h.exec(QStringLiteral("UPDATE Data SET Language = '%1';").arg(c.language).toUtf8().constData());
        TlupWinForm& f = h.start();
        h.exec("ALTER TABLE Birthdays DROP COLUMN NoYear;");
        const size_t before = h.presented.size();
        for (int list = 0; list < 2; ++list) {
            lup::companion::Reply reply{true, {}};
            lup::companion::Resource resource;
            resource.text = QStringLiteral("Zeta;30.12.2001;0;");
            f.TethProResourceReceived(resource, [&](const lup::companion::Reply& r) { reply = r; });
            EXPECT_FALSE(reply.applied);
        }
        // Once for each failed list, as a notification after the one that the list arrived; no box
        // waits for the user.
        ASSERT_EQ(h.presented.size(), before + 4);
        for (size_t i = before; i < h.presented.size(); i += 2) {
            EXPECT_EQ(h.presented[i].Name, "LUP_NOTICE_LIST_RECEIVED");
            EXPECT_EQ(h.presented[i + 1].AlertBody, c.text);
            EXPECT_EQ(h.presented[i + 1].Title, f.windowTitle());
        }
        EXPECT_TRUE(h.boxes.boxes.empty()) << h.boxes.texts().join(" | ").toStdString();
        EXPECT_EQ(h.value("SELECT group_concat(Name) FROM (SELECT Name FROM Birthdays ORDER BY _id)"),
                  "Alpha,Beta,Gamma");
    }
}

namespace {

// The log lines written while it lives (Qt's categories, as lupWin's log shows them).
class LogCapture {
public:
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines << message; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(StartupFaults, ABirthdayThatIsNoDateIsToldInTheLanguageOfTheTexts) {
    struct Case {
        const char* language;
        const char* text;
    };
    const Case cases[] = {
        {"DE", "'31.02.1990' ist kein gültiges Datum"},
        {"EN", "'31.02.1990' is not a valid date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        WindowHarness h;
        h.exec(QStringLiteral("UPDATE Data SET Language = '%1';").arg(c.language).toUtf8().constData());
        TlupWinForm& f = h.start();
        ASSERT_TRUE(h.boxes.boxes.empty()) << h.boxes.texts().join(" | ").toStdString();

        // A received list holding a date that does not exist is stored as it came; the scan after it
        // logs that date, and the rest of the list is still announced.
        const LogCapture log;
        lup::companion::Reply reply{false, {}};
        lup::companion::Resource resource;
        resource.text = QStringLiteral("Bad;31.02.1990;0;Zeta;30.12.2001;0;");
        f.TethProResourceReceived(resource, [&](const lup::companion::Reply& r) { reply = r; });
        EXPECT_TRUE(reply.applied);
        const QStringList told = LogCapture::lines().filter(QStringLiteral("31.02.1990"));
        ASSERT_EQ(told.size(), 1) << LogCapture::lines().join(" | ").toStdString();
        EXPECT_TRUE(told[0].endsWith(QString::fromUtf8(c.text))) << told[0].toStdString();
        EXPECT_TRUE(h.presentedTitles().contains("Zeta"));
    }
}
