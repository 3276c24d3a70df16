// Bad usage of lup-send: a command-line option, a date format or a local input it cannot use. main
// prints the message and exits 1.
#pragma once

#include <stdexcept>

namespace lup::send {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace lup::send
