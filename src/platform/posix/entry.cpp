// The shared object's load and unload: the constructor and destructor run the registry's
// attach and detach, each at most once per process whatever loads the objects.
#include <mutex>

#include "platform/platform.h"

namespace cynor::platform {
namespace {

std::once_flag attachOnce;
std::once_flag detachOnce;

__attribute__((constructor)) void libraryLoaded() {
    std::call_once(attachOnce, [] { onProcessAttach(); });
}

__attribute__((destructor)) void libraryUnloaded() {
    std::call_once(detachOnce, [] { onProcessDetach(); });
}

}  // namespace

// POSIX sockets need no start-up.
bool startSocketLayer() { return true; }
void stopSocketLayer() {}

}  // namespace cynor::platform
