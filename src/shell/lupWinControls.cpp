// The settings window's controls: the bindings that fill them, and making them when the window is
// first shown. Until then, what they would show is kept on the window (the language list's entries and
// selection, the companion line) or read from the current Language row when they are made.
#include "shell/Application.h"
#include "shell/LanguageTexts.h"
#include "shell/lupWinUnit.h"

namespace lup::shell {

void TlupWinForm::defineBindings() {
    // Each link looks its control up when it runs: the controls may not exist yet.
    auto caption = [this](QLabel* WindowControls::*label) {
        return [this, label](const QString& text) {
            if (QLabel* l = this->*label) setLabelText(*l, text);
        };
    };
    auto items = [this](ComboBox* WindowControls::*list) {
        return [this, list](const QString& text) {
            if (ComboBox* c = this->*list) c->setDelimitedText(text);
        };
    };
    BindingsList1.add({"LinkPropertyToFieldLanguage", "lblSettingsLanguage", caption(&WindowControls::lblSettingsLanguage)});
    BindingsList1.add({"LinkPropertyToFieldLanguage2", "Language", [this](const QString& text) {
                           if (edtSettingsLanguage) edtSettingsLanguage->setText(text);
                       }});
    BindingsList1.add({"LinkPropertyToFieldLanguageSelection", "LanguageSelection", [this](const QString& text) {
                           // Refilling the list clears its selection, whether or not the list exists yet.
                           m_languageEntries = offeredLanguages(text, tblLanguage.ColumnTexts(QStringLiteral("Language")));
                           m_languageIndex.reset();
                           if (edtSettingsLanguage) edtSettingsLanguage->setEntries(m_languageEntries);
                       }});
    BindingsList1.add({"LinkPropertyToFieldlblReminderHeadline", "lblReminderHeadline",
                       caption(&WindowControls::lblReminderHeadline)});
    BindingsList1.add({"LinkPropertyToFieldReminder1", "Reminder1", [this](const QString& text) {
                           if (edtReminder1) edtReminder1->setText(text);
                       }});
    BindingsList1.add({"LinkPropertyToFieldReminder2", "Reminder2", caption(&WindowControls::lblReminder2)});
    BindingsList1.add({"LinkPropertyToFieldReminder3", "Reminder3", caption(&WindowControls::lblReminder3)});
    BindingsList1.add({"LinkPropertyToFieldReminder4", "Reminder4", caption(&WindowControls::lblReminder4)});
    BindingsList1.add(
        {"LinkPropertyToFieldSelectionReminder2", "SelectionReminder2", items(&WindowControls::edtReminder2)});
    BindingsList1.add(
        {"LinkPropertyToFieldSelectionReminder3", "SelectionReminder3", items(&WindowControls::edtReminder3)});
    BindingsList1.add(
        {"LinkPropertyToFieldSelectionReminder4", "SelectionReminder4", items(&WindowControls::edtReminder4)});
    BindingsList1.add({"LinkPropertyToFieldReminder5", "Reminder5", [this](const QString& text) {
                           if (btnSettingsStore) btnSettingsStore->setText(text);
                       }});
    BindingsList1.attach(tblLanguage);
}

void TlupWinForm::ensureControls() {
    if (controlsCreated()) return;
    static_cast<WindowControls&>(*this) = defineControls(*this);
    connect(btnSettingsStore, &QPushButton::clicked, this, guarded([this] { btnSettingsStoreClick(); }));
    connect(edtSettingsLanguage, &ComboBox::closeUp, this, guarded([this] { edtSettingsLanguageCloseUp(); }));
    // The language list refuses a code it does not offer as soon as the field is left; the lead-time
    // lists when the store button is pressed or they drop down.
    edtSettingsLanguage->setRefuseWhenEditingEnds(true);
    for (ComboBox* list : {edtSettingsLanguage, edtReminder2, edtReminder3, edtReminder4}) {
        connect(list, &ComboBox::typedTextRefused, this,
                [this, list](const QString& typed) { runGuarded(*m_services.messages, [&] { tellRefusedText(*list, typed); }); });
    }
    // The Language row has not moved since it was last evaluated: the same texts, then the selection
    // that start-up restored.
    const std::optional<int> languageIndex = m_languageIndex;
    if (tblLanguage.Active()) BindingsList1.evaluate(tblLanguage);
    if (languageIndex) setLanguageIndex(*languageIndex);
    setLabelText(*lblPairingCode, m_pairingCaption);
    lblPairingCodeValue->setText(m_pairingValue);
    if (!m_companionAddress.isEmpty()) showCompanionAddress(*this, *this, m_companionAddress);
    nameControls();
}

void TlupWinForm::nameControls() {
    if (!controlsCreated()) return;
    for (ComboBox* list : {edtSettingsLanguage, edtReminder2, edtReminder3, edtReminder4})
        list->setSpokenName(listName(*list));
    lblPairingCodeValue->setAccessibleName(m_pairingCaption + QLatin1Char(' ') + m_pairingValue);
}

QString TlupWinForm::selectedLanguage() const {
    if (edtSettingsLanguage) return edtSettingsLanguage->SelectedText();
    const int index = m_languageIndex.value_or(-1);
    return index >= 0 && index < int(m_languageEntries.size()) ? m_languageEntries[index] : QString();
}

void TlupWinForm::setLanguageIndex(int index) {
    m_languageIndex = index >= 0 && index < int(m_languageEntries.size()) ? index : -1;
    if (edtSettingsLanguage) edtSettingsLanguage->setItemIndex(index);
}

void TlupWinForm::setPairingCaption(const QString& caption) {
    m_pairingCaption = caption;
    if (lblPairingCode) setLabelText(*lblPairingCode, caption);
    nameControls();
}

void TlupWinForm::setPairingValue(const QString& value) {
    m_pairingValue = value;
    if (lblPairingCodeValue) lblPairingCodeValue->setText(value);
    nameControls();
}

void TlupWinForm::setCompanionAddress(const QString& address) {
    m_companionAddress = address;
    if (controlsCreated()) showCompanionAddress(*this, *this, address);
}

} // namespace lup::shell
