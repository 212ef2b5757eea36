#include "frame_header.h"

#include <cstdio>

#include "frame/frame_layout.h"

namespace cynor::cli {
namespace {

using namespace frame;  // the frame layout's offsets and bytes

// A piece up to the length field (requests) or the data count (replies).
constexpr std::size_t kShortHeaderSize = kReplyCountOffset + 1;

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

const char* typeName(int type) {
    switch (type) {
        case kNodeRead:
            return "read";
        case kNodeWrite:
            return "write";
        case kNodePolling:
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
    if (piece.size() < kShortHeaderSize || piece[0] != kFrameStartByte) return std::nullopt;
    FrameHeader header;
    header.request = written;
    header.sequence = piece[kSequenceOffset];
    header.frameType = piece[kFrameTypeOffset];
    header.family = familyOf(piece[kFrameTypeOffset], hint);
    const bool gcu = header.family == FamilyHint::Gcu;
    header.address =
        gcu ? piece[kAddressOffset] | (piece[kAddressHighOffset] << 8) : piece[kAddressOffset];

    if (!written) {
        header.status = piece[kReplyStatusOffset];
        header.length = piece[kReplyCountOffset];
        header.longForm = gcu && piece[kReplyCountOffset] == kLongFormMark &&
                          piece.size() >= kGcuLongFormFromSize;
        return header;
    }

    const bool hasCommand = header.frameType != kGcuDump;
    const std::uint8_t check = piece[kLengthCheckOffset];
    const std::uint8_t lengthByte = piece[kLengthOffset];
    std::size_t commandOffset = kShortBodyOffset;
    if (gcu && lengthByte == kLongFormMark && piece.size() > kLongLengthHighOffset) {
        // Long form: byte 8 is 0, the 16-bit length follows in bytes 9-10.
        header.longForm = true;
        header.length = piece[kLongLengthLowOffset] | (piece[kLongLengthHighOffset] << 8);
        commandOffset = kLongBodyOffset;
    } else if (static_cast<std::uint8_t>(~check) == lengthByte || !gcu) {
        header.length = lengthByte;
    } else {
        return std::nullopt;
    }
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
