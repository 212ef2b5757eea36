// Frames a terminal's answer as the reply to one request, in the request's family.
#pragma once

#include <cstdint>
#include <vector>

#include "frames.h"

namespace cynor::sim {

// Node-addressed: 19, seq, node, 00 00 00, type, status, ~len, len, data, CRC lo, CRC hi, 03.
// GCU-addressed, short form below 256 bytes: 19, seq, id lo, id hi, 00 00, type, status, ~n, n,
// data, CRC, 03; long form: ... status, check, 00, n lo, n hi, data, CRC, 03. A GCU reply with
// status 1 and an error detail carries the detail (low byte first) as its data.
std::vector<std::uint8_t> buildReply(const Request& request, const Reply& reply);

}  // namespace cynor::sim
