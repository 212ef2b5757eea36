// The dump into a host's function: the host is told when the terminal has accepted the start
// request and is handed every block's file bytes as it arrives, and may stop the dump after any
// of them.
#pragma once

#include "cynor.h"
#include "gcu/dump.h"

namespace cynor::gcu {

// The host's function and the context it is called with.
struct BlockCallback {
    CYNORDumpBlockCallback function = nullptr;
    void* context = nullptr;
};

// Runs the dump of one store into callback: called once with no bytes when the start request
// has succeeded, then once per block. 0 when the terminal sent its end block or the callback
// returned 0; the start request's failure (the callback is not called then); the result of a
// failing block request, a terminal's failing status included (the blocks before it were
// handed over); 1002 when the callback throws.
int dumpToCallback(const Call& call, DumpStore store, BlockCallback callback);

}  // namespace cynor::gcu
