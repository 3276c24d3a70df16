// The application object with the one catch point for errors that escape event handlers: they are
// shown by the error display and the message loop goes on. The start-up call uses the same display.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace lup::shell {

class MessageBoxes;

// The message of an escaped error, for the error display.
QString errorMessage(const std::exception_ptr& error);

// Runs procedure; an error escaping it is shown by display instead of going on. Returns false then.
bool runGuarded(MessageBoxes& display, const std::function<void()>& procedure);

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // The display errors escaping event handlers go to; until one is set they are logged on stderr.
    void setErrorDisplay(MessageBoxes* display) noexcept { m_display = display; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    MessageBoxes* m_display = nullptr;
};

} // namespace lup::shell
