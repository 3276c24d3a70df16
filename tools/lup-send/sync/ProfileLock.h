// Keeps two runs of one sync profile apart (the timer's and one by hand), and two runs that make one
// desktop's list: an exclusive flock on a file in the state folder (PROFILE.lock, desktop-HASH.lock), held for the run and released by the kernel when the process
// ends, however it ends. A second run waits a moment for it and then gives up.
#pragma once

#include <QString>
#include <stdexcept>

namespace lup::send {

// Another run holds the lock.
class ProfileBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProfileLock {
public:
    // Creates the folder (mode 0700) and the file (0600) when missing. Throws ProfileBusy when another
    // process still holds the lock after waitMs, std::runtime_error when the file cannot be opened.
    // whose names the runs kept apart in ProfileBusy's message.
    ProfileLock(const QString& path, int waitMs, const QString& whose = QStringLiteral("this profile"));
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace lup::send
