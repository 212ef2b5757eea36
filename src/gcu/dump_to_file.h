// The dumps into binary files on the host: every block's file bytes appended to the file, which
// is created (replacing a file of that name) once the terminal has accepted the start request.
#pragma once

#include "gcu/dump.h"

namespace cynor::gcu {

// Runs the dump of one store into the file at path. 0 (a failing status at a block ends the
// dump as its last block would), the start request's failure (no file is created then), a
// channel failure or a spoiled block that cut the dump short (the file keeps the blocks written
// so far), or 1023 when the file cannot be created or written.
int dumpToFile(const Call& call, DumpStore store, const char* path);

}  // namespace cynor::gcu
