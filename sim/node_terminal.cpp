#include "node_terminal.h"

namespace cynor::sim {

// Every command succeeds; the data area echoes the command byte and the payload.
Reply NodeTerminal::handle(const Request& request) {
    std::lock_guard lock(mutex_);
    Reply reply;
    reply.data.push_back(request.command);
    reply.data.insert(reply.data.end(), request.payload.begin(), request.payload.end());
    return reply;
}

}  // namespace cynor::sim
