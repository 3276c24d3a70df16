// The program's whole run: application object, single-instance check, the main window with its
// start-up sequence, the message loop, and an orderly end on "Beenden", SIGTERM or SIGINT.
#pragma once

namespace lup::shell {

// Returns the process's exit status. main() calls setlocale(LC_ALL, "") before it. --help and --version
// print their text and return 0 first, with no display needed. Where no graphical
// session can be reached (see GraphicalSession.h) it logs one line and returns 1 before the toolkit starts.
// Environment for tests: LUP_AUTOCLOSE_MESSAGES=1 (boxes are logged but not shown, see MessageBoxes.h);
// LUP_TRACE_STARTUP=1 prints "lupWin: start-up finished" on stdout when the start-up sequence has ended.
int runApplication(int argc, char** argv);

} // namespace lup::shell
