// Channel option exports: the settings that live with one open channel.
#include "api/boundary.h"
#include "channel/options.h"
#include "common/arguments.h"
#include "cynor.h"

extern "C" {

CYNOR_API int CYNOR_CALL CYNORSetChannelOption(int handle, int option, int value) noexcept {
    return cynor::api::guarded(
        [&] { return cynor::channel::setChannelOption(handle, option, value); });
}

CYNOR_API int CYNOR_CALL CYNORGetChannelOption(int handle, int option, int* value) noexcept {
    return cynor::api::guarded([&] {
        cynor::IntOutput output;
        if (const int refused = cynor::viewRequiredOutput(value, "value", output);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::channel::getChannelOption(handle, option, output);
    });
}

}  // extern "C"
