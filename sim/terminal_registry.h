// The terminals one server holds, by family and address. Addressing is strict by default: a
// request reaches only a terminal that was made for its family and address. A registry that
// makes terminals on request (the hostile terminal's) answers every address.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "frames.h"
#include "terminal.h"

namespace cynor::sim {

class TerminalRegistry {
public:
    explicit TerminalRegistry(bool makeOnRequest = false) : makeOnRequest_(makeOnRequest) {}

    // The terminal, made when it does not exist yet. References stay valid as long as the
    // registry.
    Terminal& make(Family family, std::uint16_t address);
    // The terminal, if there is one.
    Terminal* find(Family family, std::uint16_t address) const;
    // The terminal a request is addressed to: found, or made when the registry makes terminals
    // on request; nothing otherwise.
    Terminal* forRequest(const Request& request);
    // The addresses of one family's terminals, ascending.
    std::vector<std::uint16_t> addresses(Family family) const;
    // Every terminal, by family and then address.
    std::vector<Terminal*> all() const;

private:
    using Key = std::pair<Family, std::uint16_t>;
    const bool makeOnRequest_;
    mutable std::mutex mutex_;
    std::map<Key, std::unique_ptr<Terminal>> terminals_;
};

}  // namespace cynor::sim
