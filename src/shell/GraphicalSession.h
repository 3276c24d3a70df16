// Whether lupWin can reach a graphical session at all, decided before the toolkit tries: Qt aborts the
// process when its platform cannot connect, with a message about reinstalling the application.
#pragma once

#include "storage/DbPath.h"

#include <QString>

namespace lup::shell {

// Printed (on stderr, as every line of lupWin's log) when graphicalSessionMissing() holds; exit status 1.
inline constexpr const char* kNoGraphicalSessionMessage =
    "no graphical session found (DISPLAY and WAYLAND_DISPLAY are unset); start lupWin from your desktop "
    "session: its menu entry, or a terminal inside it";

// True when neither DISPLAY nor WAYLAND_DISPLAY is set (an empty value counts as unset) and the toolkit
// would only try X11: no platform chosen (its default), or one chosen that names xcb alone. A platform
// chosen otherwise is left to the toolkit: offscreen (tests), vnc, eglfs and the like need no session,
// and wayland may find its compositor's default socket. platformArgument is the value of a "-platform"
// command-line option (empty when there is none); like Qt, it counts before QT_QPA_PLATFORM.
bool graphicalSessionMissing(const storage::EnvLookup& env, const QString& platformArgument = QString());

// The value of the "-platform" (or "--platform") option among the program's arguments; empty when none.
QString platformArgument(int argc, const char* const* argv);

} // namespace lup::shell
