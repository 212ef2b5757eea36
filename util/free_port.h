// A loopback TCP port that no one listens on at the moment, for the programs that start a
// server of their own on it (a broker in the gateway's tests and benchmark).
#pragma once

#include <cstdint>

namespace cynor::util {

// The port the system picked for a socket bound to 127.0.0.1 port 0, closed again; 0 when no
// socket could be had. Another program may take the port before it is used.
std::uint16_t freeLoopbackPort();

}  // namespace cynor::util
