#include "shell/lupWinUnit.h"

#include "reminders/DateParse.h"
#include "shell/Accessibility.h"
#include "shell/Activation.h"
#include "shell/Application.h"
#include "shell/DatabaseNotices.h"
#include "shell/LanguageTexts.h"
#include "shell/MessageBoxes.h"
#include "shell/Placement.h"
#include "shell/StartupSequence.h"
#include "shell/Translations.h"
#include "shell/UpcomingWindow.h"
#include "storage/DbError.h"
#include "storage/DbPath.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

namespace lup::shell {

namespace {

// While the application runs, a later attempt waits this long at most for a lock, not the usual time.
constexpr int kRetryBusyTimeoutMs = 250;

// Whether the error that ended start-up may pass by itself: the file busy, its folder missing or not
// yet accessible, the disk full. A file that is no database or a missing table stays as it is.
bool passingStartupError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const storage::DbError& e) {
        switch (storage::failureKindOf(e.code())) {
        case storage::FailureKind::Busy:
        case storage::FailureKind::DiskFull:
        case storage::FailureKind::CannotOpen:
            return true;
        case storage::FailureKind::ReadOnly:
        case storage::FailureKind::Other:
            return false;
        }
    } catch (...) {
    }
    return false;
}

} // namespace

TlupWinForm::TlupWinForm(ShellServices services, QWidget* parent)
    : QWidget(parent), WindowControls(), TrayIcon(),
      NotificationCenter(services.makeNotificationCenter(TrayIcon)),
      DayChangeTimer(*services.clock, services.makeAlarm ? services.makeAlarm() : nullptr), dbConnection(),
      tblData(dbConnection), tblLanguage(dbConnection), tblBirthdays(dbConnection), m_services(std::move(services)),
      m_scan(*m_services.clock, *m_services.dateFormat, *NotificationCenter, m_services.scanDays.get()),
      m_upcoming(*m_services.clock, *m_services.dateFormat) {
    setObjectName(QStringLiteral("lupWinForm"));
    ensureAccessibleRoles();
    defineWindowFrame(*this);
    if (m_services.trayAvailable) TrayIcon.setAvailability(m_services.trayAvailable);
    dbRetry.attempt = [this] { return retryStartup(); };
    // Until a language is applied the built-in texts speak German: the window's defined captions.
    useBuiltInLanguage(QStringLiteral("DE"));
    showBuiltInTexts();
    setPairingValue(QStringLiteral("–"));
    Templates.builtIn = builtInReminderTexts();
    defineComponents();
    defineBindings();
    // Once the message loop runs, after the first scan: the endpoint's sockets and libraries need not
    // hold up the reminders.
    QTimer::singleShot(0, this, [this] { startCompanionEndpoint(); });
}

TlupWinForm::~TlupWinForm() {
    // The controls outlive this part of the object (QWidget deletes them later) and may still signal,
    // e.g. a drop-down list closing as it is destroyed.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    FormDestroy();
    // The cursors close as the components are released; nothing may react to that any more.
    tblBirthdays.AfterOpen = nullptr;
    LanguageBindings::detach(tblLanguage);
    DayChangeTimer.OnTimer = nullptr;
    m_scan.OpenPerson = nullptr;
    if (TethPro) {
        TethPro->OnResourceReceived = nullptr;
        TethPro->OnRepeatedPairingFailures = nullptr;
        TethPro->OnBonded = nullptr;
        TethPro->OnConnectionsEnded = nullptr;
    }
}

std::function<void()> TlupWinForm::guarded(std::function<void()> handler) {
    // Signals reach handlers through Qt's own frames; an error must not unwind through them, so it is
    // handed to the error display here, exactly as the application's catch point would.
    return [this, handler = std::move(handler)] { runGuarded(*m_services.messages, handler); };
}

void TlupWinForm::defineComponents() {
    dbConnection.BeforeConnect = [](storage::Connection& connection) {
        storage::dbConnectionBeforeConnect(connection);
    };
    tblData.TableName = QStringLiteral("Data");
    tblData.UpdateTableName = QStringLiteral("Data");
    tblLanguage.TableName = QStringLiteral("Language");
    tblLanguage.UpdateTableName = QStringLiteral("Language");
    tblBirthdays.TableName = QStringLiteral("Birthdays");
    tblBirthdays.UpdateTableName = QStringLiteral("Birthdays");
    tblBirthdays.IndexFieldNames = QStringLiteral("_id");
    tblBirthdays.AfterOpen = [this](storage::Table&) { tblBirthdaysAfterOpen(); };

    DayChangeTimer.OnTimer = guarded([this] { DayChangeTimerTimer(); });
    // A click on a birthday notification opens the list on the person.
    m_scan.OpenPerson = [this](int recNo, const QString& name) {
        runGuarded(*m_services.messages, [&] { openUpcomingOnPerson(recNo, name); });
    };

    connect(TrayIcon.popSettings, &QAction::triggered, this, guarded([this] { popSettingsClick(); }));
    connect(TrayIcon.popUpcoming, &QAction::triggered, this, guarded([this] { popUpcomingClick(); }));
    connect(TrayIcon.popClose, &QAction::triggered, this, guarded([this] { popCloseClick(); }));
}

void TlupWinForm::FormCreate() {
    try {
        runStartup(StartupSequence::HideWindow);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!passingStartupError(error)) throw;
        dbRetry.start(m_services.startupRetryDelays);
        throw storage::DbError(errorMessage(error) + QLatin1Char('\n') + startupRetryText());
    }
}

void TlupWinForm::closeDatabase() {
    tblBirthdays.Close();
    tblLanguage.Close();
    tblData.Close();
    dbFunctions.reset();
    dbConnection.setConnected(false);
}

bool TlupWinForm::retryStartup() {
    closeDatabase();
    const int busyTimeout = dbConnection.Params.BusyTimeoutMs;
    dbConnection.setBusyTimeout(kRetryBusyTimeoutMs);
    try {
        runStartup(StartupSequence::ConnectDatabase);
        dbConnection.setBusyTimeout(busyTimeout);
        logMessage(QStringLiteral("the database opened on retry %1 after a failed start-up: %2")
                       .arg(dbRetry.attempts())
                       .arg(dbConnection.Params.Database));
        return true;
    } catch (...) {
        dbConnection.setBusyTimeout(busyTimeout);
        const std::exception_ptr error = std::current_exception();
        if (passingStartupError(error)) {
            logMessage(errorMessage(error) + QStringLiteral(" (the database is tried again later)"));
            closeDatabase();
            return false;
        }
        // Something a retry cannot mend: told once, as at start-up, and no further attempt.
        m_services.messages->ShowError(errorMessage(error));
        return true;
    }
}

void TlupWinForm::retryStartupNow() {
    if (dbRetry.pending()) dbRetry.tryNow();
}

void TlupWinForm::runStartup(int fromStep) {
    StartupSequence sequence;
    using S = StartupSequence;
    sequence.steps[S::HideWindow] = [this] { hide(); };
    sequence.steps[S::Minimise] = [this] { setWindowState(Qt::WindowMinimized); };
    sequence.steps[S::ShowTrayIcon] = [this] { TrayIcon.setVisible(true); };
    sequence.steps[S::ConnectDatabase] = [this] {
        dbConnection.setConnected(false);
        dbConnection.setConnected(true);
        m_readOnlyToTell = dbConnection.readOnly();
    };
    sequence.steps[S::CreateStatementBuilder] = [this] {
        dbFunctions = std::make_unique<storage::TDbFunctions>(dbConnection, *m_services.messages);
    };
    sequence.steps[S::OpenData] = [this] {
        tblData.Open();
        m_settingsRowProblem = checkSettingsRow(tblData);
    };
    sequence.steps[S::OpenLanguage] = [this] { tblLanguage.Open(); };
    sequence.steps[S::RestoreLanguage] = [this] {
        if (const std::optional<int> index = restoreStoredLanguage(tblData, tblLanguage)) setLanguageIndex(*index);
    };
    sequence.steps[S::ApplyLanguage] = [this] { ApplyLanguage(); };
    sequence.steps[S::OpenBirthdays] = [this] { tblBirthdays.Open(); };
    sequence.steps[S::ArmDayChangeTimer] = [this] { DayChangeTimer.Arm(); };
    sequence.birthdaysOpened = [this] { return tblBirthdays.Active(); };
    try {
        sequence.run(S::Step(fromStep));
    } catch (...) {
        showStartupNotices();
        throw;
    }
    showStartupNotices();
}

void TlupWinForm::showStartupNotices() {
    if (m_settingsRowProblem.any())
        m_services.messages->ShowError(settingsRowProblemText(m_settingsRowProblem));
    m_settingsRowProblem = {};
    if (m_readOnlyToTell)
        m_services.messages->ShowMessage(readOnlyDatabaseText(dbConnection.Params.Database));
    m_readOnlyToTell = false;
}

void TlupWinForm::FormDestroy() {
    dbFunctions.reset();
}

ShellState TlupWinForm::state() const {
    if (m_ending) return ShellState::Ending;
    return isVisible() ? ShellState::SettingsShown : ShellState::InTray;
}

void TlupWinForm::sendToTray() {
    hide();
    setWindowState(Qt::WindowMinimized);
    TrayIcon.setVisible(true);
}

void TlupWinForm::ApplicationEventsMinimize() {
    sendToTray();
}

void TlupWinForm::placeSettingsWindow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    move(settingsWindowPosition(screen->geometry(), frameGeometry().size()));
}

void TlupWinForm::popSettingsClick() {
    retryStartupNow();
    ensureControls();
    placeSettingsWindow();
    TrayIcon.setVisible(false);
    try {
        FormShow();
    } catch (...) {
        // The window stays hidden: give the user the tray icon back before the error is shown.
        TrayIcon.setVisible(true);
        throw;
    }
    fitLabels(*this);
    // The code the window shows is the one that counts from now on: one that was guessed at is drawn
    // afresh first.
    if (TethPro) {
        TethPro->codeShown();
        m_pairingCode = TethPro->pairingCode();
        setPairingValue(m_pairingCode);
    }
    // Shown in normal state at once, so that the window is never mapped minimised on the way.
    setWindowState(Qt::WindowNoState);
    show();
    raise();
    activateWindow();
    settleActivation(*this);
    // The frame's size is known only once the window manager has framed the window; place it again then.
    const QSize outerUsed = frameGeometry().size();
    for (int delayMs : {0, 250}) {
        QTimer::singleShot(delayMs, this, [this, outerUsed] {
            if (isVisible() && frameGeometry().size() != outerUsed) placeSettingsWindow();
        });
    }
}

void TlupWinForm::openSettingsOnRequest() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    popSettingsClick();
}

void TlupWinForm::popCloseClick() {
    m_ending = true;
    if (m_upcomingWindow) m_upcomingWindow->close();
    close();
    TrayIcon.setVisible(false);
    if (m_services.terminate) m_services.terminate();
}

void TlupWinForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible() && (windowState() & Qt::WindowMinimized))
        ApplicationEventsMinimize();
}

void TlupWinForm::closeEvent(QCloseEvent* event) {
    if (m_ending) {
        event->accept();
        return;
    }
    const bool trayAvailable = m_services.trayAvailable ? m_services.trayAvailable() : Tray::available();
    if (trayAvailable) {
        // A close button drawn by the window manager sends the window back to the tray: one click must
        // not silently end the reminders.
        event->ignore();
        ApplicationEventsMinimize();
        return;
    }
    // Without a tray, closing the window ends the application.
    event->accept();
    popCloseClick();
}

void TlupWinForm::tblBirthdaysAfterOpen() {
    ScanBirthdays();
}

void TlupWinForm::ScanBirthdays() {
    // A scan reads the whole list (at start-up, at midnight, after an import): the page cache it
    // filled goes back once lupWin has been quiet for a moment, whether or not the scan succeeded.
    const auto release = qScopeGuard([this] { m_memoryRelease.schedule(); });
    try {
        m_scan.ScanBirthdays(tblBirthdays, tblData, Templates);
    } catch (const reminders::DateError& e) {
        // The scan knows no language: its message is told in the one the list of the coming ones uses.
        try {
            refreshUpcoming();
        } catch (...) {
        }
        throw std::runtime_error(upcomingTexts().notADate.arg(e.text()).toStdString());
    } catch (...) {
        // An unreadable birthday ends up in the list of the coming ones too; the scan's error goes on.
        try {
            refreshUpcoming();
        } catch (...) {
        }
        throw;
    }
    refreshUpcoming();
}

void TlupWinForm::DayChangeTimerTimer() {
    DayChangeTimer.RunTick([this] { tblBirthdaysAfterOpen(); });
}

} // namespace lup::shell
