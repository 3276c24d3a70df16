// Why a source of birthdays could not be read: the kinds map to distinct exit statuses of lup-send.
#pragma once

#include <stdexcept>

namespace lup::send {

class SourceError : public std::runtime_error {
public:
    enum class Kind {
        Unreachable, // no connection, a timeout, a server error
        AuthRefused, // the server refused the user name or password
        Untrusted,   // the server's certificate is not trusted nor pinned
        Invalid,     // the server answered something lup-send cannot use
    };
    SourceError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace lup::send
