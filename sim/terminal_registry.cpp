#include "terminal_registry.h"

#include "terminal_family.h"

namespace cynor::sim {

Terminal& TerminalRegistry::make(Family family, std::uint16_t address) {
    std::lock_guard lock(mutex_);
    auto& slot = terminals_[{family, address}];
    if (!slot) slot = terminalFamily(family).make(address);
    return *slot;
}

Terminal* TerminalRegistry::find(Family family, std::uint16_t address) const {
    std::lock_guard lock(mutex_);
    const auto found = terminals_.find({family, address});
    return found == terminals_.end() ? nullptr : found->second.get();
}

Terminal* TerminalRegistry::forRequest(const Request& request) {
    if (makeOnRequest_) return &make(request.family, request.address);
    return find(request.family, request.address);
}

std::vector<std::uint16_t> TerminalRegistry::addresses(Family family) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint16_t> found;
    for (const auto& [key, terminal] : terminals_) {
        if (key.first == family) found.push_back(key.second);
    }
    return found;
}

std::vector<Terminal*> TerminalRegistry::all() const {
    std::lock_guard lock(mutex_);
    std::vector<Terminal*> found;
    found.reserve(terminals_.size());
    for (const auto& entry : terminals_) found.push_back(entry.second.get());
    return found;
}

}  // namespace cynor::sim
