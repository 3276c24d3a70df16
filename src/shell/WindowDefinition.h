// The settings window's definition: frame, colour, font, client size and the controls with their
// places, sizes and tab order (sizes in pixels at 96 dpi; Qt scales them for the monitor).
#pragma once

#include "shell/ComboBox.h"
#include "shell/FormColours.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QWidget>

namespace lup::shell {

inline constexpr QSize kClientSize{161, 236}; // 161 x 209 plus the pairing-code line

// The window's controls, named as the behaviour refers to them. All are children of the window.
struct WindowControls {
    QLabel* lblSettingsLanguage = nullptr;
    ComboBox* edtSettingsLanguage = nullptr;
    QLabel* lblReminderHeadline = nullptr;
    QCheckBox* edtReminder1 = nullptr;
    ComboBox* edtReminder2 = nullptr;
    QLabel* lblReminder2 = nullptr;
    ComboBox* edtReminder3 = nullptr;
    QLabel* lblReminder3 = nullptr;
    ComboBox* edtReminder4 = nullptr;
    QLabel* lblReminder4 = nullptr;
    QPushButton* btnSettingsStore = nullptr;
    // The companion pairing code under the store button: caption and a read-only, selectable value.
    QLabel* lblPairingCode = nullptr;
    QLabel* lblPairingCodeValue = nullptr;
    // Under it, only when the companion link could not take its configured port: host:port to give
    // the companion. The window grows by one line while it is shown.
    QLabel* lblCompanionAddressValue = nullptr;
};

// Labels size themselves to their text, keeping their defined height. Measuring needs fonts, so a
// label of a window that is not shown is measured when the window is next shown (fitLabels).
void setLabelText(QLabel& label, const QString& text);
void fitLabels(QWidget& form);

// Shows `address` on the line under the pairing code and makes the window one line taller; an empty
// address hides the line again.
void showCompanionAddress(WindowControls& controls, QWidget& form, const QString& address);

// The window definition on form without its controls: frame, font, colour, size (the caption is
// the built-in texts' to set).
void defineWindowFrame(QWidget& form);
// Builds the controls on form and returns them. A window that lives in the tray makes them only when
// it is first shown: they cost memory the whole run for a window most runs never show.
WindowControls defineControls(QWidget& form);

} // namespace lup::shell
