#include "status_board.h"

#include "diagnostics.h"

namespace cynor::gateway {

const char* stateName(TerminalState state) {
    switch (state) {
        case TerminalState::Online:
            return "online";
        case TerminalState::Failing:
            return "failing";
        case TerminalState::Offline:
            return "offline";
        case TerminalState::Unknown:
            break;
    }
    return "unknown";
}

void StatusBoard::report(const std::string& terminal, TerminalState state,
                         const std::string& cause) {
    bool change = false;
    {
        std::lock_guard lock(mutex_);
        TerminalStatus& status = statuses_[terminal];
        if (state == TerminalState::Online) status.lastSeenMs = epochMsNow();
        if (status.state != state || status.cause != cause) {
            const bool up = state == TerminalState::Online;
            if (up) {
                note("terminal " + terminal + " up");
            } else if (status.state != state || status.state == TerminalState::Unknown) {
                note("terminal " + terminal + " " + stateName(state) + ": " + cause);
            }
            status.state = state;
            status.cause = cause;
            changed_names_[terminal] = true;
            change = true;
        }
    }
    if (change && changed_) changed_();
}

std::vector<std::pair<std::string, TerminalStatus>> StatusBoard::takeChanges() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, TerminalStatus>> out;
    for (const auto& [name, flag] : changed_names_) out.emplace_back(name, statuses_[name]);
    changed_names_.clear();
    return out;
}

void StatusBoard::allOffline(const std::string& cause) {
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, status] : statuses_) {
            status.state = TerminalState::Offline;
            status.cause = cause;
            changed_names_[name] = true;
        }
    }
    if (changed_) changed_();
}

TerminalStatus StatusBoard::status(const std::string& terminal) const {
    std::lock_guard lock(mutex_);
    const auto found = statuses_.find(terminal);
    return found == statuses_.end() ? TerminalStatus{} : found->second;
}

}  // namespace cynor::gateway
