// The running gateway: the store's writer, one worker per terminal, the publisher when a broker
// is configured, and the order in which they start and stop.
#pragma once

#include "config.h"
#include "util/stop_request.h"

namespace cynor::gateway {

// Runs until the stop flag is set, then stops cleanly: every worker ends its exchange and
// commits what it fetched, the statuses go out, the broker connection closes. Returns the exit
// status (0, or 1 when the store or the credentials cannot be used; the reason is on stderr).
int runGateway(const Config& config, util::StopRequest& stop);

}  // namespace cynor::gateway
