// The main window TlupWinForm: owner of every component (database, cursors, tray, notification
// centre, midnight timer, companion endpoint) and, while shown, the settings window. Its methods keep
// the names of the behaviour and hand the work to the small units beside it.
#pragma once

#include "companion/desktop/Endpoint.h"
#include "companion/desktop/ListImport.h"
#include "reminders/BirthdayScan.h"
#include "reminders/DayChangeTimer.h"
#include "reminders/NotificationText.h"
#include "reminders/UpcomingBirthdays.h"
#include "shell/DatabaseNotices.h"
#include "shell/LanguageBindings.h"
#include "shell/MemoryRelease.h"
#include "shell/SettingsLogic.h"
#include "shell/ShellServices.h"
#include "shell/StartupRetry.h"
#include "shell/Tray.h"
#include "shell/UpcomingWindow.h"
#include "shell/WindowDefinition.h"
#include "storage/Connection.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace lup::shell {

enum class ShellState { InTray, SettingsShown, Ending };

class TlupWinForm : public QWidget, public WindowControls, private companion::ReceiptHost {
    Q_OBJECT
public:
    // Loads the window definition (its controls are made when the window is first shown) and creates
    // the components. Nothing touches the database yet; the companion endpoint starts listening once
    // the message loop runs, after the start-up sequence.
    explicit TlupWinForm(ShellServices services, QWidget* parent = nullptr);
    ~TlupWinForm() override;

    // The start-up sequence; an error ends it at its step and goes on to the caller (the start-up
    // catch point shows it). When the database was busy, its folder missing or the disk full, dbRetry
    // tries the sequence again from the connect on, by itself, until it gets through.
    void FormCreate();
    // Frees the statement builder if start-up created it.
    void FormDestroy();
    // Loads the check box and the lead-time lists from the settings row; runs before every showing.
    void FormShow();
    // Makes the settings window's controls when they do not exist yet, filled as the bindings, the
    // restored language and the companion line have left them. Opening the window calls it.
    void ensureControls();
    bool controlsCreated() const noexcept { return edtSettingsLanguage != nullptr; }

    void ApplicationEventsMinimize();
    void popSettingsClick();
    // "Nächste Geburtstage": opens the window of the coming birthdays, or brings it to the front.
    void popUpcomingClick();
    void popCloseClick();
    // "Beenden" (or SIGTERM/SIGINT) was asked for; true from then on.
    bool ending() const noexcept { return m_ending; }
    void btnSettingsStoreClick();
    void edtSettingsLanguageCloseUp();
    void ApplyLanguage();

    void tblBirthdaysAfterOpen();
    void ScanBirthdays();
    void DayChangeTimerTimer();

    void TethProResourceReceived(const companion::Resource& AResource,
                                 const std::function<void(const companion::Reply&)>& sendReply);
    // Tells the user that failed pairings hit the rate limit; `shown` once the user has seen it.
    void TethProRepeatedPairingFailures(std::function<void()> shown);

    // A notice the user is meant to see: through the notification centre (a notification titled
    // with the window's caption, named "LUP_NOTICE_" + key, so that a newer one of the same key
    // replaces it), which falls back on the tray balloon, which waits while the icon is hidden and
    // uses a window of its own where there is no tray. `shown`, when set, is called once it was shown.
    void tellUser(const QString& key, const QString& text, std::function<void()> shown = {});
    // The user is told of each new companion bonded, so that a stranger's pairing is seen.
    void TethProBonded(const QString& name, const QString& address);

    // Another start of the program asked for the settings window: opened as by "Einstellungen", or
    // brought to the front when it is already shown.
    void openSettingsOnRequest();
    // Another start asked for the coming birthdays (lupWin --upcoming): as the menu item.
    void openUpcomingOnRequest();
    // A birthday notification was clicked: the window of the coming birthdays opens, or comes to the
    // front, with the person's row (position recNo in the list, else the first of that name) current.
    void openUpcomingOnPerson(int recNo, const QString& name);
    // The window of the coming birthdays; null until it is first opened.
    UpcomingWindow* upcomingWindow() const { return m_upcomingWindow.get(); }

    ShellState state() const;
    // The pairing code shown in the settings window; empty when the endpoint is off.
    QString pairingCode() const { return m_pairingCode; }

    // Components, named as the behaviour refers to them. Declaration order is release order reversed:
    // the builder's query goes before the cursors and the connection, the tray icon last.
    Tray TrayIcon;
    std::unique_ptr<reminders::NotificationCenter> NotificationCenter;
    reminders::DayChangeTimer DayChangeTimer;
    storage::Connection dbConnection;
    storage::Table tblData;
    storage::Table tblLanguage;
    storage::Table tblBirthdays;
    std::unique_ptr<storage::TDbFunctions> dbFunctions;
    LanguageBindings BindingsList1;
    reminders::MessageTemplates Templates; // sMsg0 .. sMsg5
    std::unique_ptr<companion::Endpoint> TethPro;
    StartupRetry dbRetry;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Enter on the focused store button stores; Escape sends the window back to the tray.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showReceiptBalloon(const QString& title, const QString& text) override;
    void setTrayHint(const QString& hint) override;
    QString currentMessage8() override;

    void runStartup(int fromStep);
    bool retryStartup();
    void closeDatabase();
    // A later attempt at the database, if one is waiting, before something that needs it.
    void retryStartupNow();
    void showStartupNotices();
    void defineComponents();
    void defineBindings();
    void startCompanionEndpoint();
    void placeSettingsWindow();
    // Refills the window of the coming birthdays from the list, when it is shown.
    void refreshUpcoming();
    // The pairing code for the empty list's text of the window of the coming birthdays.
    void showCodeInUpcoming();
    std::optional<reminders::UpcomingList> upcomingList();
    void sendToTray();
    // Window caption, tray menu and hint, the upcoming window, the pairing caption, the name on
    // notifications and boxes: in the language of the built-in texts.
    void showBuiltInTexts();
    void setPairingCaption(const QString& caption);
    void setPairingValue(const QString& value);
    void setCompanionAddress(const QString& address);
    // The names a screen reader speaks for the lists and the pairing code, in the applied language.
    void nameControls();
    // The language list's selected entry, also before its control exists.
    QString selectedLanguage() const;
    void setLanguageIndex(int index);
    SettingsControls settingsControls();
    // The name the user knows a drop-down list by: its label's caption, for a lead time with its place.
    QString listName(const ComboBox& list) const;
    // A typed text that names no item of list: the user is told, the list gets the focus.
    void tellRefusedText(ComboBox& list, const QString& typed);
    // Before storing: the lead-time lists take the items typed into them; false (after telling the
    // user) when one holds a text that names none.
    bool takeTypedLeadTimes();
    std::function<void()> guarded(std::function<void()> handler);

    ShellServices m_services;
    MemoryRelease m_memoryRelease{[this] { dbConnection.releaseMemory(); }};
    reminders::BirthdayScan m_scan;
    reminders::UpcomingBirthdays m_upcoming;
    std::unique_ptr<UpcomingWindow> m_upcomingWindow;
    QString m_pairingCode;
    bool m_ending = false;
    // Found during start-up, told once it has ended (so they do not hold up the first scan).
    bool m_readOnlyToTell = false;
    SettingsRowProblem m_settingsRowProblem;
    // What the controls show, kept while they do not exist.
    QStringList m_languageEntries;
    std::optional<int> m_languageIndex; // none: nothing chosen since the entries were refilled
    QString m_pairingCaption;
    QString m_pairingValue;
    QString m_companionAddress;
    int m_bondNotices = 0; // each new-companion notification has a name of its own
};

} // namespace lup::shell
