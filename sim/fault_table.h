// The faults a simulator injects, and the plan for delivering one reply with them applied.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "frames.h"
#include "simulator.h"

namespace cynor::sim {

// How the bytes of one reply go out.
struct Delivery {
    std::vector<std::uint8_t> bytes;
    bool silent = false;
    bool closeConnection = false;
    std::chrono::milliseconds firstByteDelay{0};
    int pieces = 1;
    std::chrono::milliseconds pieceDelay{0};
};

bool faultMatches(const FaultMatch& match, const Request& request);

class FaultTable {
public:
    void add(const FaultMatch& match, const Fault& fault);
    void clear();
    // The first fault that matches the request and has replies left to spoil; one of its
    // replies is used up.
    std::optional<Fault> take(const Request& request);

private:
    std::mutex mutex_;
    std::vector<std::pair<FaultMatch, Fault>> faults_;
};

// Frames the reply and applies the fault in its stated order: status, raw replacement, CRC,
// end byte, truncation, stray bytes, then the delivery settings.
Delivery planDelivery(const Request& request, Reply reply, const std::optional<Fault>& fault);

}  // namespace cynor::sim
