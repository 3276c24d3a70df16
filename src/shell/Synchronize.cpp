/*
 * Runs a procedure on the application's thread and hands any exception back to the caller.
 */
#include "shell/Synchronize.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <stdexcept>

namespace lup::shell {

void Synchronize(const std::function<void()>& procedure) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw std::logic_error("Synchronize needs an application object");
    // A blocking queued call to one's own thread would deadlock, hence the direct call.
    if (QThread::currentThread() == app->thread()) {
        procedure();
        return;
    }
    std::exception_ptr failure;
    // Capturing by reference works because the caller's stack waits here until the lambda has
    // finished. Exceptions are caught inside it, since they must not pass through Qt's event loop.
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                procedure();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

} // namespace lup::shell
