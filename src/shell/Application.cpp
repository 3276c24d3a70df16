/*
 * Keeps an exception from passing through Qt's event loop, which does not support that. Both
 * runGuarded() and notify() catch everything and let errorMessage() find the text by rethrowing.
 */
#include "shell/Application.h"

#include "shell/MessageBoxes.h"

namespace lup::shell {

// error must not be null, since rethrowing a null pointer is undefined.
QString errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

bool runGuarded(MessageBoxes& display, const std::function<void()>& procedure) {
    try {
        procedure();
        return true;
    } catch (...) {
        display.ShowError(errorMessage(std::current_exception()));
        return false;
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        if (m_display)
            m_display->ShowError(message);
        else
            logMessage(message);
        // True tells Qt the event counts as handled.
        return true;
    }
}

} // namespace lup::shell
