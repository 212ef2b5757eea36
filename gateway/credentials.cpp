#include "credentials.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace cynor::gateway {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

Credentials readFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw CredentialsError("credentials file " + path + ": not a readable regular file");
    }
    if ((info.st_mode & (S_IROTH | S_IWOTH)) != 0) {
        throw CredentialsError("credentials file " + path +
                               ": other users can read it; chmod o-rw it first");
    }
    std::ifstream in(path);
    if (!in) throw CredentialsError("credentials file " + path + ": cannot be opened");
    Credentials out;
    bool haveUser = false;
    bool havePassword = false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        const auto equals = text.find('=');
        const std::string key =
            equals == std::string::npos ? text : trimmed(text.substr(0, equals));
        if (equals == std::string::npos || (key != "username" && key != "password")) {
            throw CredentialsError("credentials file " + path + ":" + std::to_string(number) +
                                   ": expected 'username = ...' or 'password = ...'");
        }
        const std::string value = trimmed(text.substr(equals + 1));
        (key == "username" ? out.username : out.password) = value;
        (key == "username" ? haveUser : havePassword) = true;
    }
    if (!haveUser) throw CredentialsError("credentials file " + path + ": no username line");
    if (!havePassword) throw CredentialsError("credentials file " + path + ": no password line");
    return out;
}

std::string fromEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) throw CredentialsError("environment variable " + name + " is not set");
    return value;
}

}  // namespace

std::optional<Credentials> loadCredentials(const BrokerConfig& broker) {
    if (!broker.credentialsFile.empty()) return readFile(broker.credentialsFile);
    if (broker.usernameEnv.empty()) return std::nullopt;
    return Credentials{fromEnvironment(broker.usernameEnv), fromEnvironment(broker.passwordEnv)};
}

}  // namespace cynor::gateway
