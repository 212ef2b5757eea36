// Reads of a terminal store by a 16-bit address (card memory, stored log): a write frame with
// the address as payload, answered with the store's bytes from reply offset 13 up to the CRC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "node/node_call.h"

namespace cynor::node {

struct AddressedRead {
    std::uint8_t command;
    int capacity;  // the reply capacity, also the first value outLength takes
};

// Store bytes stand between the reply's 13 leading bytes (header, command echo, address) and
// its CRC and end byte.
inline constexpr std::size_t kStoreDataOffset = 13;
inline constexpr std::size_t kStoreReplyOverhead = 16;

// outLength takes the capacity, then the transaction's reply length; on success the number of
// store bytes copied to out (never more than out holds).
int readAddressed(const Target& target, const AddressedRead& read, int address, Bytes out,
                  int& outLength);

}  // namespace cynor::node
