// The broker's user name and password, from a file or from the environment; never from the
// command line or the configuration itself, and never written anywhere.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "config.h"

namespace cynor::gateway {

struct Credentials {
    std::string username;
    std::string password;
};

class CredentialsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// None when the broker has neither a credentials file nor environment variables. A file must
// be a regular file that other users cannot read, holding `username = ...` and
// `password = ...` lines (blank lines and lines starting with '#' are skipped). Throws
// CredentialsError naming the file or variable, never its contents.
std::optional<Credentials> loadCredentials(const BrokerConfig& broker);

}  // namespace cynor::gateway
