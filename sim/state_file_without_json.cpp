// The state file functions of a simulator built without nlohmann-json: every call fails and
// says what is missing.
#include "state_file.h"

namespace cynor::sim {
namespace {

constexpr const char* kMissing =
    "state files need nlohmann-json: cynor-sim was built without it (install nlohmann-json3-dev "
    "and build again)";

}  // namespace

bool loadStateText(const std::string&, Simulator&, std::string& error) {
    error = kMissing;
    return false;
}

std::string stateText(Simulator&) { return {}; }

}  // namespace cynor::sim
