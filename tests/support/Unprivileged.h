// Runs a piece of a test as the unprivileged user nobody: permission checks do not apply to root,
// and CI runs as root.
#pragma once

#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace lup::test {

// Runs action as nobody (uid and gid 65534) in a child process when this one is root, directly
// otherwise; returns what action returned. nullopt when privileges cannot be dropped.
inline std::optional<std::string> runUnprivileged(const std::function<std::string()>& action) {
    if (::geteuid() != 0) return action();
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
        const std::string result = action();
        [[maybe_unused]] auto written = ::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

} // namespace lup::test
