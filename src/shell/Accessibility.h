// What a screen reader hears of the windows: the settings window and the list of notices are
// dialogs, the window of the coming birthdays a frame, and a drop-down list is named by the name
// set on it (the toolkit would name it by its value) and tells its value apart.
#pragma once

namespace lup::shell {

// Makes the toolkit describe the windows and lists as above; once per process, before they are
// first asked about. Safe to call again.
void ensureAccessibleRoles();

} // namespace lup::shell
