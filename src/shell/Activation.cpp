#include "shell/Activation.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace lup::shell {

namespace {

// Makes the window active when the platform's focus is on it but its widgets count as inactive.
void settle(QWidget& window) {
    if (!window.isVisible() || window.isActiveWindow()) return;
    QWindow* handle = window.windowHandle();
    if (!handle || QGuiApplication::focusWindow() != handle) return;
    QApplication::setActiveWindow(&window);
}

// Settles the activation before the window handles a key, so that the first key typed into a
// reopened window already moves the focus with its focus events (a list left by Tab is checked).
class KeySettler : public QObject {
public:
    explicit KeySettler(QWidget& window) : QObject(&window), m_window(window) { setObjectName(kName); }

    static constexpr const char* kName = "lup-key-settler";

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) settle(m_window);
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

void settleActivation(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (handle && !window.findChild<QObject*>(KeySettler::kName, Qt::FindDirectChildrenOnly))
        handle->installEventFilter(new KeySettler(window));
    // Without a key, the focus frame is drawn once the window counts as active.
    QPointer<QWidget> guarded(&window);
    for (int delayMs : {50, 200, 500, 1000, 2000}) {
        QTimer::singleShot(delayMs, &window, [guarded] {
            if (guarded) settle(*guarded);
        });
    }
}

} // namespace lup::shell
