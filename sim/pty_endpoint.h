// A pseudo-terminal served as a terminal's serial line by its server's stream set. The slave
// side is set raw before anyone opens it and stays open in the stream, so the line never hangs
// up while hosts open and close it (unless a script hangs it up).
#pragma once

#include <string>

#include "stream_set.h"

namespace cynor::sim {

// Opens a pseudo-terminal and has the streams serve it; returns the slave path, empty on
// failure.
std::string openServedPty(StreamSet& streams, Family pollingFamily);

}  // namespace cynor::sim
