// lup-send sync: reads each profile's birthdays, tells what changed since the list last sent, and
// sends the list to the desktop only when it changed. Made to run unattended (a systemd timer):
// every failure is one line on stderr and an exit status of its own.
#pragma once

#include <QStringList>

namespace lup::send {

enum SyncExit {
    SyncDone = 0,              // sent, or nothing changed
    SyncBadUsage = 1,          // the command line, the profile, a password file, an empty list
    SyncNoDesktop = 2,         // no desktop found or reachable
    SyncPairingRefused = 3,    // the desktop refused the companion
    SyncListRejected = 4,      // the desktop refused the list
    SyncAppliedUnreadable = 5, // applied, but the desktop cannot read some birthdays (it names them)
    SyncNotOurDesktop = 6,     // the peer could not prove our bond: not the desktop we paired with
    SyncUnanswered = 7,        // paired, but the list could not be sent whole or no reply came in time
    SyncNoServer = 10,         // the address book server cannot be reached
    SyncLoginRefused = 11,     // the address book server refused the user name or password
    SyncUntrustedServer = 12,  // the server's certificate is neither trusted nor pinned
    SyncBadAnswer = 13,        // the server answered something lup-send cannot use
    SyncBusy = 14,             // another run of the same profile (or of its desktop's list) is still going; nothing done
};

// arguments after "sync".
int runSync(const QStringList& arguments);

QString syncUsageText();

} // namespace lup::send
