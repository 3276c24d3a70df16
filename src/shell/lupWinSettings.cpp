// The settings window's handlers and the language: FormShow, the store button, the language list's
// close-up and ApplyLanguage.
#include "shell/DatabaseNotices.h"
#include "shell/LanguageTexts.h"
#include "shell/lupWinUnit.h"

#include <stdexcept>

namespace lup::shell {

SettingsControls TlupWinForm::settingsControls() {
    ensureControls();
    return {*edtSettingsLanguage, *edtReminder1, *edtReminder2, *edtReminder3, *edtReminder4};
}

void TlupWinForm::FormShow() {
    loadReminderControls(tblData, settingsControls());
}

void TlupWinForm::btnSettingsStoreClick() {
    sendToTray();
    if (!dbFunctions)
        throw std::runtime_error(
            "Die Einstellungen können nicht gespeichert werden: die Datenbank ist nicht geöffnet.");
    if (dbConnection.readOnly())
        throw std::runtime_error(settingsNotStoredText(m_appliedLanguage, dbConnection.Params.Database).toStdString());
    storeReminderSettings(*dbFunctions, settingsControls());
    tblData.Close();
    tblData.Open();
    tblBirthdays.Close();
    tblBirthdays.Open();
}

void TlupWinForm::edtSettingsLanguageCloseUp() {
    const QString code = edtSettingsLanguage->SelectedText();
    const SettingsControls controls = settingsControls();
    const Selections remembered = Selections::remember(controls);
    // After a start-up that failed before the Language table opened there is nothing to choose from.
    if (!tblLanguage.Active() || !tblLanguage.Locate(QStringLiteral("Language"), code)) return;
    if (dbFunctions) storeLanguage(*dbFunctions, code);
    remembered.restore(controls);
    ApplyLanguage();
    tblBirthdaysAfterOpen();
}

void TlupWinForm::ApplyLanguage() {
    m_appliedLanguage = selectedLanguage();
    m_languageApplied = true;
    const BuiltInCaptions captions = builtInCaptions(m_appliedLanguage);
    setWindowTitle(captions.caption);
    TrayIcon.popSettings->setText(captions.settings);
    TrayIcon.popUpcoming->setText(upcomingTexts(m_appliedLanguage).caption);
    TrayIcon.popClose->setText(captions.close);
    if (m_upcomingWindow) m_upcomingWindow->setLanguage(m_appliedLanguage);
    setPairingCaption(captions.pairingCode);
    TrayIcon.setHint(windowTitle());
    Templates = readTemplates(tblLanguage);
    Templates.builtIn = builtInReminderTexts(m_appliedLanguage);
}

} // namespace lup::shell
