// How the command exports turn the host's raw arguments into bounded values: input byte strings
// with their lengths, fixed-size output buffers and optional int outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"
#include "cynor.h"

namespace cynor {

// An int output the host may pass as NULL; then nothing is written.
class IntOutput {
public:
    explicit IntOutput(int* target = nullptr) : target_(target) {}
    void set(int value) const {
        if (target_ != nullptr) {
            *target_ = value;
        }
    }

private:
    int* target_;
};

// Views the host's input bytes. A negative length is refused with 1009, a NULL pointer with
// a positive length with 1001; a length of 0 gives an empty view whatever the pointer.
inline int viewInput(const unsigned char* data, int length, ConstBytes& bytes) {
    if (length < 0) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    if (length > 0 && data == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    bytes = callerSpan(data, length);
    return CYNOR_OK;
}

// Views an output buffer the export must fill, of the size its documentation states; a NULL
// buffer is refused with 1001.
template <typename T>
int viewOutput(T* buffer, std::size_t size, std::span<T>& view) {
    if (buffer == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    view = std::span<T>(buffer, size);
    return CYNOR_OK;
}

}  // namespace cynor
