#include "shell/WindowDefinition.h"

#include <QFontDatabase>

namespace lup::shell {

namespace {

constexpr int kLabelHeight = 13;

QFont formFont() {
    QFont font(QStringLiteral("Tahoma"));
    // Where Tahoma is not installed, a sans font of about its width stands in (the controls are sized
    // for it), and the desktop's general font after that.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Arial"), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

QLabel* label(QWidget& form, const char* name, int left, int top) {
    auto* l = new QLabel(&form);
    l->setObjectName(QLatin1String(name));
    // Captions come from the database and are shown as they are, never taken for markup.
    l->setTextFormat(Qt::PlainText);
    l->move(left, top);
    l->resize(0, kLabelHeight);
    return l;
}

ComboBox* comboBox(QWidget& form, const char* name, QRect geometry) {
    auto* c = new ComboBox(&form);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(geometry);
    return c;
}

} // namespace

namespace {
void fit(QLabel& label) {
    label.resize(label.text().isEmpty() ? 0 : label.sizeHint().width(), kLabelHeight);
}
} // namespace

void setLabelText(QLabel& label, const QString& text) {
    label.setText(text);
    if (label.window()->isVisible()) fit(label);
}

void fitLabels(QWidget& form) {
    for (QLabel* label : form.findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("lblPairingCodeValue") ||
            label->objectName() == QLatin1String("lblCompanionAddressValue")) {
            // A field of fixed size whose code can be selected and copied; selectable text needs fonts,
            // so it becomes selectable only now. An empty one is no stop for the keyboard.
            label->setTextInteractionFlags(label->text().isEmpty()
                                               ? Qt::NoTextInteraction
                                               : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            continue;
        }
        fit(*label);
    }
}

void showCompanionAddress(WindowControls& controls, QWidget& form, const QString& address) {
    controls.lblCompanionAddressValue->setText(address);
    controls.lblCompanionAddressValue->setVisible(!address.isEmpty());
    if (address.isEmpty()) controls.lblCompanionAddressValue->setTextInteractionFlags(Qt::NoTextInteraction);
    form.setFixedSize(address.isEmpty() ? kClientSize : kClientSize + QSize(0, 27));
}

void defineWindowFrame(QWidget& form) {
    // A fixed dialog frame whose title bar shows the caption alone (no window icon is set either).
    form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    form.setFont(formFont());
    form.setPalette(formPalette(form.palette()));
    form.setAutoFillBackground(true);
    form.setFixedSize(kClientSize);
}

WindowControls defineControls(QWidget& form) {
    WindowControls c;
    c.lblSettingsLanguage = label(form, "lblSettingsLanguage", 8, 11);
    c.edtSettingsLanguage = comboBox(form, "edtSettingsLanguage", {96, 8, 49, 21});
    c.lblReminderHeadline = label(form, "lblReminderHeadline", 8, 40);
    c.edtReminder1 = new QCheckBox(&form);
    c.edtReminder1->setObjectName(QStringLiteral("edtReminder1"));
    c.edtReminder1->setGeometry(8, 64, 137, 17);
    c.edtReminder2 = comboBox(form, "edtReminder2", {8, 87, 39, 21});
    c.lblReminder2 = label(form, "lblReminder2", 53, 90);
    c.edtReminder3 = comboBox(form, "edtReminder3", {8, 114, 39, 21});
    c.lblReminder3 = label(form, "lblReminder3", 53, 117);
    c.edtReminder4 = comboBox(form, "edtReminder4", {8, 141, 39, 21});
    c.lblReminder4 = label(form, "lblReminder4", 53, 144);
    c.btnSettingsStore = new QPushButton(&form);
    c.btnSettingsStore->setObjectName(QStringLiteral("btnSettingsStore"));
    c.btnSettingsStore->setGeometry(8, 176, 145, 25);
    c.btnSettingsStore->setAutoDefault(false);

    c.lblPairingCode = label(form, "lblPairingCode", 8, 214);
    // A label rather than a read-only edit field: it needs no fonts before the window is first shown.
    c.lblPairingCodeValue = new QLabel(&form);
    c.lblPairingCodeValue->setObjectName(QStringLiteral("lblPairingCodeValue"));
    c.lblPairingCodeValue->setTextFormat(Qt::PlainText);
    c.lblPairingCodeValue->setGeometry(96, 210, 57, 21);
    c.lblPairingCodeValue->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    c.lblCompanionAddressValue = new QLabel(&form);
    c.lblCompanionAddressValue->setObjectName(QStringLiteral("lblCompanionAddressValue"));
    c.lblCompanionAddressValue->setGeometry(8, 237, 145, 21);
    c.lblCompanionAddressValue->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    c.lblCompanionAddressValue->setTextFormat(Qt::PlainText);
    c.lblCompanionAddressValue->hide();

    // Each caption is the label of the control beside it, for a screen reader too.
    c.lblSettingsLanguage->setBuddy(c.edtSettingsLanguage);
    c.lblReminder2->setBuddy(c.edtReminder2);
    c.lblReminder3->setBuddy(c.edtReminder3);
    c.lblReminder4->setBuddy(c.edtReminder4);
    c.lblPairingCode->setBuddy(c.lblPairingCodeValue);

    QWidget::setTabOrder(c.edtSettingsLanguage, c.btnSettingsStore);
    QWidget::setTabOrder(c.btnSettingsStore, c.edtReminder1);
    QWidget::setTabOrder(c.edtReminder1, c.edtReminder2);
    QWidget::setTabOrder(c.edtReminder2, c.edtReminder3);
    QWidget::setTabOrder(c.edtReminder3, c.edtReminder4);
    return c;
}

} // namespace lup::shell
