// The gateway's own events on stderr: one line each, with the time, so that a service manager's
// journal shows start and stop, terminals and the broker going up and down, and the backlog.
// Secrets never reach these lines.
#pragma once

#include <string>

namespace cynor::gateway {

// Writes "YYYY-MM-DDThh:mm:ss.mmmZ cynor-gateway: TEXT" as one write, from any thread.
void note(const std::string& text);

// Time texts: the host's UTC time now, and a count of milliseconds since the epoch as UTC, both
// "YYYY-MM-DDThh:mm:ss.mmmZ".
std::string utcNow();
std::string utcText(long long epochMs);
long long epochMsNow();

}  // namespace cynor::gateway
