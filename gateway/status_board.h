// What the gateway knows about each terminal's health: online (its last exchange was
// answered), failing (its channel is open or was, but exchanges fail: reopening), offline (no
// channel could be opened, or the gateway stopped), with the cause and when it last answered.
// Workers report; the publisher sends each change as a retained status.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace cynor::gateway {

enum class TerminalState { Unknown, Online, Failing, Offline };
const char* stateName(TerminalState state);

struct TerminalStatus {
    TerminalState state = TerminalState::Unknown;
    std::string cause;
    long long lastSeenMs = 0;  // 0: never answered since the gateway started
};

class StatusBoard {
public:
    // `changed` runs (on the reporting thread, without the board's lock) after each change.
    explicit StatusBoard(std::function<void()> changed) : changed_(std::move(changed)) {}

    // Records the terminal's state; a change of state or cause writes one stderr line.
    void report(const std::string& terminal, TerminalState state, const std::string& cause = {});
    // The statuses changed since the last call.
    std::vector<std::pair<std::string, TerminalStatus>> takeChanges();
    // Marks every terminal offline with the cause (the gateway stopping), as changes.
    void allOffline(const std::string& cause);
    TerminalStatus status(const std::string& terminal) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, TerminalStatus> statuses_;
    std::map<std::string, bool> changed_names_;
    std::function<void()> changed_;
};

}  // namespace cynor::gateway
