// Reads the header of a traced piece for display: which family, sequence, address, frame type,
// length, command (requests) or status (replies). It only looks at header bytes; checking and
// building frames is the library's job.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace cynor::cli {

// Which family a polling frame (type 0x10, the same in both families) belongs to.
enum class FamilyHint { Unknown, Node, Gcu };

struct FrameHeader {
    FamilyHint family = FamilyHint::Unknown;
    bool request = true;  // written by the host; false for a reply read from the terminal
    bool longForm = false;
    int sequence = 0;
    int address = 0;  // node number, or GCU unit address
    int frameType = 0;
    // Requests: the length field (command byte and payload; a dump frame's payload alone).
    // Replies: the data count of byte 9 (short form); 0 in the long form, whose bytes 10-11
    // are not a count the library reads.
    int length = 0;
    std::optional<int> command;  // requests with a command byte
    std::optional<int> status;   // replies
};

// The header of a piece that starts a frame (start byte 0x19 and at least the bytes up to the
// length field), or nothing for a piece that continues one.
std::optional<FrameHeader> decodeFrameHeader(std::span<const std::uint8_t> piece, bool written,
                                             FamilyHint hint);

// "node read seq=0 node=1 len=1 cmd=0x01", "gcu set reply seq=3 unit=1 status=0 data=10", ...
std::string describeFrameHeader(const FrameHeader& header);

}  // namespace cynor::cli
