// What a test needs from the machine beyond its own build: programs on the PATH and files, each with
// the Debian package that brings it. A test checks first and fails with one line naming what is
// missing, instead of failing later for a reason that does not say so.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lup::test {

struct Needed {
    const char* what;    // a program name, or an absolute path of a file
    const char* package; // the Debian package that provides it
};

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Empty when everything is there; otherwise "missing on this machine: busctl (package systemd), ...".
inline std::string missingTools(std::initializer_list<Needed> needed) {
    std::string missing;
    for (const Needed& n : needed) {
        const std::string what = n.what;
        struct stat st {};
        const bool present = what.front() == '/' ? ::stat(what.c_str(), &st) == 0 : onPath(what);
        if (present) continue;
        if (!missing.empty()) missing += ", ";
        missing += what + " (package " + n.package + ")";
    }
    if (missing.empty()) return missing;
    return "missing on this machine: " + missing + "; scripts/install-deps installs it";
}

} // namespace lup::test
