// A simulated node-addressed terminal.
#pragma once

#include <cstdint>
#include <mutex>

#include "frames.h"

namespace cynor::sim {

class NodeTerminal {
public:
    explicit NodeTerminal(std::uint8_t number) : number_(number) {}

    std::uint8_t number() const { return number_; }

    // Answers one request addressed to this terminal. Thread-safe.
    Reply handle(const Request& request);

private:
    std::uint8_t number_;
    std::mutex mutex_;
};

}  // namespace cynor::sim
