// Makes a window that was hidden and shown again count as active once it holds the input focus.
// Reopened soon after it was hidden, Qt can take the new focus for the one it still remembers and
// leave the window's widgets inactive: no focus frame, and focus moves without focus events.
#pragma once

class QWidget;

namespace lup::shell {

// Call after showing window. When the platform gives it the focus while its widgets still count as
// inactive, makes it the active window: before it handles a key, and a few times in the next seconds.
void settleActivation(QWidget& window);

} // namespace lup::shell
