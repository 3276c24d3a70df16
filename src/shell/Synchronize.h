// The synchronous hand-off to the UI thread: run a procedure there and wait until it has run.
// Called on the UI thread it runs at once; from another thread it is queued to the UI thread.
#pragma once

#include <functional>

namespace lup::shell {

// Runs procedure on the thread of the application object and returns when it has finished.
// An exception thrown by the procedure reaches the caller, on whichever thread it called from.
// Needs a QCoreApplication; from another thread, the UI thread's event loop must be running.
void Synchronize(const std::function<void()>& procedure);

} // namespace lup::shell
