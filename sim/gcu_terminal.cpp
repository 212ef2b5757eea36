#include "gcu_terminal.h"

namespace cynor::sim {

// Every command succeeds; the data echoes the payload.
Reply GcuTerminal::handle(const Request& request) {
    std::lock_guard lock(mutex_);
    Reply reply;
    reply.data = request.payload;
    return reply;
}

}  // namespace cynor::sim
