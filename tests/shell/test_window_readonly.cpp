// The main window on a database it may read but not write, as an unprivileged user: the file itself
// read-only, or its folder. It still scans and reminds, says once at start that nothing can be stored,
// the store button fails with a clear message, and a received list is rejected with the old list kept.
// The whole program runs as nobody when started as root (permission checks do not apply to root).
#include "WindowHarness.h"

#include <QTest>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using lup::shell::ShellState;
using lup::shell::TlupWinForm;
using lup::shell::testing::WindowHarness;

namespace {

bool g_unprivileged = false;

void chmodPath(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

TEST(ReadOnlyDatabase, StillRemindsTellsOnceAndStoresNothing) {
    if (!g_unprivileged) GTEST_SKIP() << "runs as root and could not become nobody: permissions would not apply";
    struct Case {
        const char* name;
        mode_t fileMode, folderMode;
    };
    const Case cases[] = {{"read-only file", 0444, 0700}, {"read-only folder", 0644, 0500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.exec("UPDATE Data SET Language = 'EN';");
        const QString folder = QFileInfo(h.dbPath).path();
        chmodPath(h.dbPath, c.fileMode);
        chmodPath(folder, c.folderMode);
        const QString settingsBefore = h.value("SELECT Language || Reminder1 || Reminder2 FROM Data");

        TlupWinForm& f = h.start();
        // Reminded as usual: Alpha today, Beta tomorrow; the midnight timer runs.
        EXPECT_EQ(h.presentedTitles(), QStringList({"Alpha", "Beta"}));
        EXPECT_TRUE(f.DayChangeTimer.armed());
        EXPECT_EQ(f.windowTitle(), "Natal-Alert");
        // One message, naming the file and what cannot be stored.
        ASSERT_EQ(h.boxes.boxes.size(), 1u) << h.boxes.texts().join(" | ").toStdString();
        const QString notice = h.boxes.boxes[0].text;
        EXPECT_TRUE(notice.contains(h.dbPath)) << notice.toStdString();
        EXPECT_TRUE(notice.contains("settings and received lists cannot be stored")) << notice.toStdString();
        h.boxes.boxes.clear();

        // The store button, clicked in the settings window, fails with a clear message.
        f.popSettingsClick();
        ASSERT_TRUE(f.isVisible());
        f.edtReminder2->setItemIndex(2);
        QTest::mouseClick(f.btnSettingsStore, Qt::LeftButton);
        EXPECT_EQ(f.state(), ShellState::InTray);
        ASSERT_EQ(h.boxes.boxes.size(), 1u) << h.boxes.texts().join(" | ").toStdString();
        EXPECT_TRUE(h.boxes.boxes[0].error);
        EXPECT_EQ(h.boxes.boxes[0].text,
                  QStringLiteral("The settings cannot be stored: the database '%1' can only be read.").arg(h.dbPath));
        EXPECT_EQ(h.value("SELECT Language || Reminder1 || Reminder2 FROM Data"), settingsBefore);
        h.boxes.boxes.clear();

        // A received list is rejected and the previous one stays, in the file and under the cursor.
        lup::companion::Reply reply{true, {}};
        lup::companion::Resource resource;
        resource.text = QStringLiteral("Zeta;30.12.2001;0;");
        f.TethProResourceReceived(resource, [&](const lup::companion::Reply& r) { reply = r; });
        EXPECT_FALSE(reply.applied);
        EXPECT_TRUE(reply.reason.contains("can only be read")) << reply.reason.toStdString();
        EXPECT_EQ(h.value("SELECT group_concat(Name) FROM (SELECT Name FROM Birthdays ORDER BY _id)"),
                  "Alpha,Beta,Gamma");
        EXPECT_EQ(f.tblBirthdays.RecordCount(), 3);

        chmodPath(folder, 0700);
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() == 0) {
        // Before anything else runs, so that every file the test makes belongs to nobody.
        g_unprivileged = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    } else {
        g_unprivileged = true;
    }
    lup::shell::Application app(argc, argv);
    lup::shell::Application::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
