// Request and reply frames as the simulated terminals see them. The simulator reads request
// frames with its own parser, independent of the library's frame builder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/frame_layout.h"

namespace cynor::sim {

// The terminal families (terminal_family.h registers each).
enum class Family { Node, Gcu };

// Whether a family's frames take the GCU-addressed layout: a 16-bit unit address in bytes 2-3,
// the long form from 256 bytes on, a status-1 reply's detail in bytes 10-11. The node-addressed
// frames are the only others.
constexpr bool takesGcuFrames(Family family) { return family != Family::Node; }

// The frame types of both families (the layout's own names, so that terminals and tests say
// sim::kNodeRead as well).
using frame::kGcuDump;
using frame::kGcuPolling;
using frame::kGcuSet;
using frame::kNodePolling;
using frame::kNodeRead;
using frame::kNodeRestart;
using frame::kNodeWrite;

struct Request {
    Family family = Family::Node;
    std::uint8_t sequence = 0;
    std::uint16_t address = 0;  // node number, or the GCU unit address
    std::uint8_t frameType = 0;
    std::uint8_t command = 0;  // 0 for a GCU dump frame, which has no command byte
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> raw;  // the whole frame as received
};

// What a terminal answers before framing.
struct Reply {
    std::uint8_t status = 0;
    // Node-addressed: the data area from reply byte 10 (byte 9 carries its size, low 8 bits).
    // GCU-addressed: the data; short form from byte 10 with its count in byte 9 when the frame
    // stays below 256 bytes, long form from byte 12 otherwise.
    std::vector<std::uint8_t> data;
    // GCU-addressed status 1: the detail carried in bytes 10-11 instead of data.
    std::optional<std::uint16_t> errorDetail;
    // No reply at all (the terminal stays silent).
    bool silent = false;
};

}  // namespace cynor::sim
