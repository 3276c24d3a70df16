// lup-send sync: reads each profile's birthdays, tells what changed since the list last sent, and
// sends the list to the desktop only when it changed. Made to run unattended (a systemd timer):
// every failure is one line on stderr and an exit status of its own.
#pragma once

#include <QStringList>

namespace lup::send {

// 5 to 9 are kept for the desktop's answers, as lup-send uses them when it sends a file.
enum SyncExit {
    SyncDone = 0,            // sent, or nothing changed
    SyncBadUsage = 1,        // the command line, the profile, a password file, an empty list
    SyncNoDesktop = 2,       // no desktop found or reachable
    SyncPairingRefused = 3,  // the desktop refused the companion
    SyncListRejected = 4,    // the desktop refused the list
    SyncNoServer = 10,        // the address book server cannot be reached
    SyncLoginRefused = 11,    // the address book server refused the user name or password
    SyncUntrustedServer = 12, // the server's certificate is neither trusted nor pinned
    SyncBadAnswer = 13,       // the server answered something lup-send cannot use
};

// arguments after "sync".
int runSync(const QStringList& arguments);

QString syncUsageText();

} // namespace lup::send
