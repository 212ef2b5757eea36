/*
 * Decodes the leading bytes of a traced frame into a FrameHeader and renders that as one line of
 * text. The family is settled first, because the address width, the long form and the length check
 * depend on it; replies and requests are then read by different rules. No state is kept between
 * calls, so each piece is judged by its own bytes, its direction and the caller's hint.
 */
#include "frame_header.h"

#include <cstdio>

namespace cynor::cli {
namespace {

constexpr std::uint8_t kStartByte = 0x19;
constexpr std::size_t kTypeOffset = 6;
constexpr std::size_t kLengthCheckOffset = 7;  // requests; replies carry the status here
constexpr std::size_t kLengthOffset = 8;
constexpr std::size_t kReplyCountOffset = 9;
constexpr std::size_t kShortHeaderSize = 10;

constexpr std::uint8_t kNodeRead = 0x00;
constexpr std::uint8_t kNodeWrite = 0x01;
constexpr std::uint8_t kPolling = 0x10;
constexpr std::uint8_t kNodeRestart = 0x11;
constexpr std::uint8_t kGcuSet = 0x02;
constexpr std::uint8_t kGcuDump = 0x14;

// A type that belongs to one family overrides the hint; polling and unknown types keep it.
FamilyHint familyOf(std::uint8_t type, FamilyHint hint) {
    switch (type) {
        case kNodeRead:
        case kNodeWrite:
        case kNodeRestart:
            return FamilyHint::Node;
        case kGcuSet:
        case kGcuDump:
            return FamilyHint::Gcu;
        default:
            return hint;
    }
}

// Returns null for an unknown type, which makes describeFrameHeader print the number in hex.
const char* typeName(int type) {
    switch (type) {
        case kNodeRead:
            return "read";
        case kNodeWrite:
            return "write";
        case kPolling:
            return "poll";
        case kNodeRestart:
            return "restart";
        case kGcuSet:
            return "set";
        case kGcuDump:
            return "dump";
        default:
            return nullptr;
    }
}

}  // namespace

std::optional<FrameHeader> decodeFrameHeader(std::span<const std::uint8_t> piece, bool written,
                                             FamilyHint hint) {
    // Ten bytes are enough for every fixed offset up to 9, so the reads below need no further
    // checks; bytes 10 and 11 do.
    if (piece.size() < kShortHeaderSize || piece[0] != kStartByte) return std::nullopt;
    FrameHeader header;
    header.request = written;
    header.sequence = piece[1];
    header.frameType = piece[kTypeOffset];
    header.family = familyOf(piece[kTypeOffset], hint);
    const bool gcu = header.family == FamilyHint::Gcu;
    // GCU addresses are 16 bits, low byte first: 0x01 0x02 is unit 513. Otherwise byte 2 alone is
    // the address.
    header.address = gcu ? piece[2] | (piece[3] << 8) : piece[2];

    if (!written) {
        header.status = piece[kLengthCheckOffset];
        header.length = piece[kReplyCountOffset];
        // A count of 0 may also be a short reply without data, so the size of the piece decides.
        header.longForm = gcu && piece[kReplyCountOffset] == 0 && piece.size() >= 256;
        return header;
    }

    const bool hasCommand = header.frameType != kGcuDump;
    const std::uint8_t check = piece[kLengthCheckOffset];
    const std::uint8_t lengthByte = piece[kLengthOffset];
    std::size_t commandOffset = kLengthOffset + 1;
    if (gcu && lengthByte == 0 && piece.size() >= kShortHeaderSize + 1) {
        // Long form: byte 8 is 0, the 16-bit length follows in bytes 9-10.
        header.longForm = true;
        // Low byte first: 0x2C 0x01 is 300.
        header.length = piece[9] | (piece[10] << 8);
        commandOffset = 11;
    } else if (static_cast<std::uint8_t>(~check) == lengthByte || !gcu) {
        // A short GCU request carries the complement of its length: 0x0A goes with 0xF5. The cast
        // matters because ~ works on int and would give a negative number. Frames not known to be
        // GCU skip this test.
        header.length = lengthByte;
    } else {
        return std::nullopt;
    }
    // A long-form piece of exactly 11 bytes ends before its command, which then stays empty.
    if (hasCommand && commandOffset < piece.size()) header.command = piece[commandOffset];
    return header;
}

std::string describeFrameHeader(const FrameHeader& header) {
    const bool gcu = header.family == FamilyHint::Gcu;
    std::string text = header.family == FamilyHint::Node ? "node" : gcu ? "gcu" : "frame";
    char part[64];
    if (const char* name = typeName(header.frameType)) {
        text += ' ';
        text += name;
    } else {
        std::snprintf(part, sizeof part, " type=0x%02X", static_cast<unsigned>(header.frameType));
        text += part;
    }
    if (!header.request) text += " reply";
    if (header.longForm) text += " long";
    std::snprintf(part, sizeof part, " seq=%d %s=%d", header.sequence, gcu ? "unit" : "node",
                  header.address);
    text += part;
    if (header.request) {
        std::snprintf(part, sizeof part, " len=%d", header.length);
        text += part;
        if (header.command) {
            std::snprintf(part, sizeof part, " cmd=0x%02X", static_cast<unsigned>(*header.command));
            text += part;
        }
    } else {
        std::snprintf(part, sizeof part, " status=%d", header.status.value_or(0));
        text += part;
        if (!header.longForm) {
            std::snprintf(part, sizeof part, " data=%d", header.length);
            text += part;
        }
    }
    return text;
}

}  // namespace cynor::cli
