// Why a source of birthdays could not be read: the kinds map to distinct exit statuses of lup-send.
#pragma once

#include <stdexcept>

namespace lup::send {

class SourceError : public std::runtime_error {
public:
    enum class Kind {
        Unreachable, // no connection, a timeout, a proxy's 502/503/504 (the server behind it is down)
        AuthRefused, // the server refused the user name or password
        Untrusted,   // the server's certificate is not trusted nor pinned
        Invalid,     // the server answered something lup-send cannot use (a 500 among them)
    };
    SourceError(Kind kind, const std::string& message, int httpStatus = 0)
        : std::runtime_error(message), kind_(kind), httpStatus_(httpStatus) {}
    Kind kind() const { return kind_; }
    int httpStatus() const { return httpStatus_; } // of the server error behind it; 0: none

private:
    Kind kind_;
    int httpStatus_;
};

} // namespace lup::send
