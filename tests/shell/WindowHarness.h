// A main window on a real database file in a temporary data folder, with recording fakes for the
// boxes, the notifications and the midnight alarm, a fixed clock (2019-12-30 10:00) and the
// day.month.year date format. The birthday list holds Alpha (today), Beta (tomorrow, no year) and
// Gamma (in three days). Hand drives a drop-down list of the window as the user does.
#pragma once

#include "fakes/shell_Fakes.h"
#include "reminders/ShortDateFormat.h"
#include "shell/Application.h"
#include "shell/lupWinUnit.h"
#include "storage/FirstStart.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace lup::shell::testing {

class WindowHarness {
public:
    WindowHarness() {
        if (!dir.isValid()) throw std::runtime_error("no temporary folder");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        dbPath = dir.path() + QStringLiteral("/Tar!velin/lup.db");
        storage::ensureDatabase(dbPath, QStringLiteral("DE"));
        exec("INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Alpha', '30.12.1980', 0),"
             " ('Beta', '31.12.1990', 1), ('Gamma', '02.01.1990', 0);");
    }
    ~WindowHarness() {
        form.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    // Runs statements on the file through a connection of its own.
    void exec(const char* sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(dbPath).constData(), &db);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error("fixture statement failed: " + message);
    }
    // The first column of the first row as text ("" for NULL or no row).
    QString value(const char* sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(dbPath).constData(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        QString result;
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return result;
    }

    ShellServices services() {
        ShellServices s;
        s.messages = messages;
        s.clock = &clock;
        s.dateFormat = &dateFormat;
        s.makeNotificationCenter = [this](reminders::BalloonFallback& fallback) -> std::unique_ptr<reminders::NotificationCenter> {
            if (makeCenter) return makeCenter(fallback);
            return std::make_unique<fakes::RecordingCenter>(presented);
        };
        s.makeAlarm = [this] { return std::make_unique<fakes::RecordingAlarm>(alarmArmedAt); };
        s.companionConfig = companionConfig;
        s.storePairingState = [this](const lup::companion::PairingState& state) {
            if (storedCodes.isEmpty() || storedCodes.last() != state.code) storedCodes << state.code;
            storedStates << state;
        };
        s.terminate = [this] { ++terminations; };
        s.trayAvailable = [this] { return trayAvailable; };
        return s;
    }

    // Creates the window and runs the start-up sequence behind the start-up catch point, then what
    // the message loop's first turn does (the companion endpoint starts). The settings window's
    // controls, which the application makes when the window is first shown, are made too, so that a
    // test can look at them before opening it; startBare() leaves them out.
    TlupWinForm& start() {
        startBare();
        form->ensureControls();
        return *form;
    }
    TlupWinForm& startBare() {
        form = std::make_unique<TlupWinForm>(services());
        runGuarded(*messages, [this] { form->FormCreate(); });
        // The message loop runs before the user can reach the window (the platform's answers to the
        // start-up's hiding and minimising arrive there).
        QCoreApplication::processEvents();
        return *form;
    }

    QStringList presentedTitles() const {
        QStringList titles;
        for (const auto& n : presented)
            titles << n.Title;
        return titles;
    }

    QTemporaryDir dir;
    QString dbPath;
    fakes::RecordingBoxes boxes;
    MessageBoxes* messages = &boxes; // the display the window and its start-up use
    fakes::FixedClock clock{QDateTime(QDate(2019, 12, 30), QTime(10, 0))};
    reminders::FixedDateFormat dateFormat{{reminders::DateOrder::DMY, u'.'}};
    std::vector<reminders::Notification> presented;
    qint64 alarmArmedAt = 0;
    std::function<companion::EndpointConfig()> companionConfig;
    // A companion endpoint on loopback (ports of its own) with the pairing code `code`.
    void listenWithCode(const QString& code) {
        companionConfig = [code] {
            companion::EndpointConfig c;
            c.pairingPassword = code;
            c.tcpPort = 0;
            c.discoveryPort = 0;
            c.tcpAddress = QHostAddress::LocalHost;
            return c;
        };
    }
    // The notification centre; empty: one that records into `presented`.
    std::function<std::unique_ptr<reminders::NotificationCenter>(reminders::BalloonFallback&)> makeCenter;
    QStringList storedCodes; // codes the window asked to store, each once in a row
    QList<lup::companion::PairingState> storedStates;
    int terminations = 0;
    bool trayAvailable = true;
    std::unique_ptr<TlupWinForm> form;
};

// The user's hand on a drop-down list: everything goes through the windows as input events, so the
// toolkit routes it as it routes the desktop's (to the open drop-down part first).
class Hand {
public:
    explicit Hand(lup::shell::ComboBox& list) : m_list(list) {}

    // A click on the list's arrow drops the list down.
    void dropDown() {
        QStyleOptionComboBox option;
        option.initFrom(&m_list);
        option.editable = m_list.isEditable();
        option.subControls = QStyle::SC_All;
        const QRect arrow =
            m_list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &m_list);
        click(m_list.window(), m_list.mapTo(m_list.window(), arrow.center()));
        ASSERT_TRUE(popup() && popup()->isVisible()) << "the list did not drop down";
    }
    // The pointer goes to an item of the dropped-down list and clicks it.
    void clickItem(int row) {
        QAbstractItemView* view = m_list.view();
        const QPoint at = view->viewport()->mapTo(popup(), view->visualRect(view->model()->index(row, 0)).center());
        QTest::mouseMove(popup()->windowHandle(), at);
        click(popup(), at);
    }
    // Keys pressed while the list is dropped down.
    void keys(std::initializer_list<Qt::Key> keys) {
        for (Qt::Key key : keys)
            QTest::keyClick(popup()->windowHandle(), key);
    }
    // A click on the window beside the list.
    void clickOutside() { click(m_list.window(), QPoint(2, m_list.window()->height() - 2)); }
    // Replaces the edit field's text by typing (the list stays closed).
    void type(const QString& text) {
        QLineEdit* field = m_list.lineEdit();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    QLineEdit* field() const { return m_list.lineEdit(); }

private:
    QWidget* popup() const { return m_list.view()->window(); }
    static void click(QWidget* window, QPoint at) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        // The close-up is reported from the event loop.
        QCoreApplication::processEvents();
    }
    lup::shell::ComboBox& m_list;
};

} // namespace lup::shell::testing
