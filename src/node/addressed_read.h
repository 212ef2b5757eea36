// Reads of a terminal store by a 16-bit address (card memory, stored log): a write frame with
// the address as payload, answered with the store's bytes from reply offset 13 up to the CRC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "frame/crc.h"
#include "node/node_call.h"

namespace cynor::node {

struct AddressedRead {
    std::uint8_t command;
    int capacity;  // the reply capacity, also the first value outLength takes
};

// Store bytes stand between the reply's 13 leading bytes (header, command echo, address) and
// its CRC and end byte.
inline constexpr std::size_t kStoreDataOffset = 13;
inline constexpr std::size_t kStoreReplyOverhead = kStoreDataOffset + frame::kFrameTrailerSize;

// The buffers store reads work in: room for the largest reply, and for the log's a partial
// entry carried in before its bytes.
inline constexpr std::size_t kStoreBufferSize = 800;

// outLength takes the capacity, then the transaction's reply length; on success the number of
// store bytes copied to out (never more than out holds).
int readAddressed(const Target& target, const AddressedRead& read, int address, Bytes out,
                  int& outLength);
// The same into a host's buffer: its outLength takes the final value whatever the result.
int readAddressed(const Target& target, const AddressedRead& read, int address, Bytes out,
                  IntOutput outLength);

}  // namespace cynor::node
