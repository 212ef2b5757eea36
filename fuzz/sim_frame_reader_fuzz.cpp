// The simulator's frame reader fed a byte stream in pieces: every frame it cuts, the bytes it
// drops and the bytes it keeps must be those of the reference reader fed the same pieces, and
// a frame it cuts must be a whole valid frame of the stream.
//
// Input: byte 0 chooses the polling family (bit 0) and the piece sizes (bits 1-7 seed them);
// the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "frame/crc.h"
#include "frame_reader.h"
#include "reference_frame_reader.h"

namespace {

using cynor::sim::Family;
using cynor::sim::Request;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

void expectSame(const std::optional<Request>& got, const std::optional<Request>& expected) {
    if (got.has_value() != expected.has_value()) finding("one reader cut a frame, the other not");
    if (!got) return;
    if (got->raw != expected->raw || got->payload != expected->payload ||
        got->family != expected->family || got->command != expected->command ||
        got->address != expected->address || got->frameType != expected->frameType ||
        got->sequence != expected->sequence) {
        finding("the readers cut different frames");
    }
    if (!cynor::frame::frameCrcMatches(got->raw) || got->raw.back() != 0x03) {
        finding("a frame without its CRC or end byte");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Family family = (data[0] & 1) != 0 ? Family::Gcu : Family::Node;
    std::uint32_t seed = data[0] >> 1;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    cynor::sim::FrameReader reader(family);
    cynor::fuzz::ReferenceFrameReader reference(family);
    std::size_t offset = 0;
    while (offset < stream.size()) {
        // Pieces of 1 to 64 bytes, mostly small ones, as a slow host sends them.
        seed = seed * 1103515245u + 12345u;
        const std::size_t piece = 1 + ((seed >> 16) % ((seed >> 8) % 4 == 0 ? 64 : 4));
        const auto bytes = stream.subspan(offset, std::min(piece, stream.size() - offset));
        offset += bytes.size();
        reader.append(bytes);
        reference.append(bytes);
        for (;;) {
            const std::optional<Request> got = reader.next();
            const std::optional<Request> expected = reference.next();
            expectSame(got, expected);
            if (reader.discardedBytes() != reference.discardedBytes()) {
                finding("the readers dropped different bytes");
            }
            if (reader.pendingBytes() != reference.pendingBytes()) {
                finding("the readers kept different bytes");
            }
            if (!got) break;
        }
    }
    return 0;
}
