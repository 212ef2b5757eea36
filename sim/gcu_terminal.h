// A simulated GCU-addressed terminal.
#pragma once

#include <cstdint>
#include <mutex>

#include "frames.h"

namespace cynor::sim {

class GcuTerminal {
public:
    explicit GcuTerminal(std::uint16_t id) : id_(id) {}

    std::uint16_t id() const { return id_; }

    // Answers one request addressed to this terminal. Thread-safe.
    Reply handle(const Request& request);

private:
    std::uint16_t id_;
    std::mutex mutex_;
};

}  // namespace cynor::sim
