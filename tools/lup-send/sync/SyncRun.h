// One run of lup-send sync for the profiles that reach one desktop: each profile's sources are read
// (one that fails keeps its persons of the last good run, with a line saying so), their persons make
// one list with the same-name rules applied across it, and that list is sent once, when it changed or
// when the desktop holds another list now.
#pragma once

#include "SyncCommand.h"
#include "SyncProfile.h"

#include <vector>

namespace lup::send {

struct SyncGroup {
    std::vector<SyncProfile> profiles; // every profile of the file that names this desktop, in file order
    QStringList read;                  // the profiles read in this run; the others add their last good persons
};

// The profiles grouped by their desktop setting (desktop and discovery-port), in the order of the file.
// chosen names the profiles to read (empty: all); a group without a chosen profile is left out.
std::vector<SyncGroup> groupByDesktop(const std::vector<SyncProfile>& profiles, const QStringList& chosen);

// Every failure is one line and an exit status; the first failure tells.
SyncExit runGroup(const SyncGroup& group, bool dryRun);

} // namespace lup::send
