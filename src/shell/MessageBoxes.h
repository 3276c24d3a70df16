// The application-wide error display and the plain message box (ShowMessage): modal boxes with OK,
// each also logged on stderr as one line "lupWin: <message>" so that a run without a screen can be followed.
#pragma once

#include "storage/MessageService.h"

#include <QString>

namespace lup::shell {

// "lupWin: <message>" with every line break of the message written as the two characters \n.
QString logLineFor(const QString& message);
// Writes logLineFor(message) and a newline to stderr.
void logMessage(const QString& message);

// What the window and the core use to tell the user something.
class MessageBoxes : public storage::MessageService {
public:
    // The error display: a modal box with the error's message; returns when it is closed.
    virtual void ShowError(const QString& message) = 0;
    // The title of the boxes: the application's name in the applied language.
    virtual void setTitle(const QString& title) { (void)title; }
};

// The real boxes on Qt Widgets. Every box is logged first.
// LUP_AUTOCLOSE_MESSAGES=1 in the environment (meant for unattended tests only): the line is still
// logged, but no box is shown, so nothing waits for a click.
class ModalMessageBoxes final : public MessageBoxes {
public:
    ModalMessageBoxes();
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& message) override;
    bool autoClose() const noexcept { return m_autoClose; }
    void setTitle(const QString& title) override { m_title = title; }

private:
    bool m_autoClose;
    QString m_title = QStringLiteral("Wiegenfestwecker");
};

} // namespace lup::shell
