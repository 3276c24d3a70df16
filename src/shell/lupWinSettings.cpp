// The settings window's handlers and the language: FormShow, the store button, the language list's
// close-up and ApplyLanguage.
#include "shell/DatabaseNotices.h"
#include "shell/LanguageTexts.h"
#include "shell/MessageBoxes.h"
#include "shell/Translations.h"
#include "shell/lupWinUnit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <stdexcept>

namespace lup::shell {

SettingsControls TlupWinForm::settingsControls() {
    ensureControls();
    return {*edtSettingsLanguage, *edtReminder1, *edtReminder2, *edtReminder3, *edtReminder4};
}

void TlupWinForm::FormShow() {
    // A language typed but never taken is not shown again.
    settingsControls().edtSettingsLanguage.dropTypedText();
    loadReminderControls(tblData, settingsControls());
}

QString TlupWinForm::listName(const ComboBox& list) const {
    if (&list == edtSettingsLanguage) return lblSettingsLanguage->text();
    const std::pair<const ComboBox*, const QLabel*> leadTimes[] = {
        {edtReminder2, lblReminder2}, {edtReminder3, lblReminder3}, {edtReminder4, lblReminder4}};
    for (int n = 0; n < 3; ++n)
        if (&list == leadTimes[n].first) return leadTimeName(n + 1, leadTimes[n].second->text());
    return list.objectName();
}

void TlupWinForm::tellRefusedText(ComboBox& list, const QString& typed) {
    // The field was left as the window went away: nothing is stored from a hidden window.
    if (!isVisible()) return;
    QStringList choices;
    for (int i = 0; i < list.count(); ++i) choices << list.ItemText(i);
    m_services.messages->ShowMessage(refusedChoiceText(listName(list), typed, choices));
    list.setFocus(Qt::OtherFocusReason);
    if (list.lineEdit()) list.lineEdit()->selectAll();
}

bool TlupWinForm::takeTypedLeadTimes() {
    for (ComboBox* list : {edtReminder2, edtReminder3, edtReminder4}) {
        if (!list->fieldIndex()) {
            tellRefusedText(*list, list->currentText());
            return false;
        }
    }
    for (ComboBox* list : {edtReminder2, edtReminder3, edtReminder4}) list->settleTypedText();
    return true;
}

void TlupWinForm::btnSettingsStoreClick() {
    // A typed lead time that is not offered is never stored as another: the window stays open.
    ensureControls();
    if (!takeTypedLeadTimes()) return;
    sendToTray();
    if (!dbFunctions)
        throw std::runtime_error(settingsNotStoredWithoutDatabaseText().toStdString());
    if (dbConnection.readOnly())
        throw std::runtime_error(settingsNotStoredText(dbConnection.Params.Database).toStdString());
    storeReminderSettings(*dbFunctions, settingsControls());
    tblData.Close();
    tblData.Open();
    tblBirthdays.Close();
    tblBirthdays.Open();
}

void TlupWinForm::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control left alone arrive here. A push button takes Enter only as a dialog's
    // default button; here Enter on the focused store button presses it, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && btnSettingsStore && focusWidget() == btnSettingsStore) {
        btnSettingsStore->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isVisible()) {
        // As the close button with a tray: back to the tray, unstored choices discarded (the next
        // opening reloads them). Never the end of the application, also where there is no tray.
        ApplicationEventsMinimize();
        return;
    }
    QWidget::keyPressEvent(event);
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
    // The built-in texts speak the language of the selected code, as the window caption and menu do.
    useBuiltInLanguage(selectedLanguage());
    showBuiltInTexts();
    Templates = readTemplates(tblLanguage);
    Templates.builtIn = builtInReminderTexts();
    nameControls();
}

void TlupWinForm::showBuiltInTexts() {
    const BuiltInCaptions captions = builtInCaptions();
    setWindowTitle(captions.caption);
    TrayIcon.popSettings->setText(captions.settings);
    TrayIcon.popUpcoming->setText(upcomingTexts().caption);
    TrayIcon.popClose->setText(captions.close);
    if (m_upcomingWindow) m_upcomingWindow->retranslate();
    setPairingCaption(captions.pairingCode);
    TrayIcon.setHint(windowTitle());
    // One name per language wherever the user meets the application.
    NotificationCenter->setApplicationName(captions.caption);
    m_services.messages->setTitle(captions.caption);
}

} // namespace lup::shell
