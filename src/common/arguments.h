// How the exports turn the host's raw arguments into bounded values: input byte strings with
// their lengths, texts, fixed-size output buffers, reply buffers with the length beside them,
// and int outputs. Internal code takes only the values these produce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/last_error.h"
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

// An int that carries a value in and one back (a capacity in, a count out). One the host may
// pass as NULL reads as 0 and takes nothing.
class IntInOut {
public:
    explicit IntInOut(int* target = nullptr) : target_(target) {}
    int value() const { return target_ != nullptr ? *target_ : 0; }
    void set(int value) const {
        if (target_ != nullptr) {
            *target_ = value;
        }
    }

private:
    int* target_;
};

// 1001 for a NULL argument the export needs, and 1009 for a negative length, each with the cause
// noted for the thread's last-error text. The argument is named as the header names it, so the
// text reads "`reply` is NULL".
inline int refuseNull(const char* argument) {
    noteCause(CYNOR_E_STATUS1_OR_BAD_NAME, "`%s` is NULL", argument);
    return CYNOR_E_STATUS1_OR_BAD_NAME;
}
inline int refuseNegativeLength(int length) {
    noteCause(CYNOR_E_PAYLOAD_TOO_LONG, "a length of %d is negative", length);
    return CYNOR_E_PAYLOAD_TOO_LONG;
}

// The low 8 bits of a node number or command byte, as the frames carry them.
inline std::uint8_t lowByte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Views the host's input bytes (the argument named name). A negative length or one above longest
// is refused with 1009, a NULL pointer with a positive length with 1001; a length of 0 gives an
// empty view whatever the pointer.
inline int viewInput(const unsigned char* data, const char* name, int length, int longest,
                     ConstBytes& bytes) {
    if (length < 0) {
        return refuseNegativeLength(length);
    }
    if (length > longest) {
        noteCause(CYNOR_E_PAYLOAD_TOO_LONG, "a length of %d bytes is more than the %d accepted",
                  length, longest);
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    if (length > 0 && data == nullptr) {
        return refuseNull(name);
    }
    bytes = callerSpan(data, length);
    return CYNOR_OK;
}
inline int viewInput(const unsigned char* data, const char* name, int length, ConstBytes& bytes) {
    return viewInput(data, name, length, std::numeric_limits<int>::max(), bytes);
}

// Views a counted array of records: a NULL pointer with a positive count is refused with 1001;
// a count of 0 or less gives an empty view.
template <typename T>
int viewRecords(const T* records, const char* name, int count, std::span<const T>& view) {
    if (count > 0 && records == nullptr) {
        return refuseNull(name);
    }
    view = callerSpan(records, count);
    return CYNOR_OK;
}

// Views a NUL-terminated input text, at most max characters of it (never reading past its
// NUL); a NULL text is refused with 1001.
inline int viewText(const char* text, const char* name, std::size_t max, std::string_view& view) {
    if (text == nullptr) {
        return refuseNull(name);
    }
    view = leadingText(text, max);
    return CYNOR_OK;
}

// A text the host may leave out: nothing for NULL, otherwise as viewText.
inline std::optional<std::string_view> optionalText(const char* text, std::size_t max) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return leadingText(text, max);
}

// Views a text with a count of characters: a negative count is refused with 1009, a NULL text
// with a positive count with 1001. The view ends at the count or at the text's NUL, whichever
// comes first.
inline int viewCountedText(const char* text, const char* name, int count, std::string_view& view) {
    if (count < 0) {
        return refuseNegativeLength(count);
    }
    if (count > 0 && text == nullptr) {
        return refuseNull(name);
    }
    view = {};
    return count == 0 ? CYNOR_OK : viewText(text, name, static_cast<std::size_t>(count), view);
}

// Views an output buffer the export must fill, of the size its documentation states; a NULL
// buffer is refused with 1001.
template <typename T>
int viewOutput(T* buffer, const char* name, std::size_t size, std::span<T>& view) {
    if (buffer == nullptr) {
        return refuseNull(name);
    }
    view = std::span<T>(buffer, size);
    return CYNOR_OK;
}
// The same with the size in the view's type; the view stays empty when the buffer is refused.
template <typename T, std::size_t Size>
int viewOutput(T* buffer, const char* name, std::optional<std::span<T, Size>>& view) {
    if (buffer == nullptr) {
        return refuseNull(name);
    }
    view.emplace(buffer, Size);
    return CYNOR_OK;
}

// Views an int output the export must be able to write; NULL is refused with 1001.
inline int viewRequiredOutput(int* target, const char* name, IntOutput& output) {
    if (target == nullptr) {
        return refuseNull(name);
    }
    output = IntOutput(target);
    return CYNOR_OK;
}

// A reply buffer and the length beside it: the capacity the host states on the way in, the bytes
// received on the way out.
struct ReplyView {
    Bytes buffer;
    IntInOut length;
};

// The header's names of a reply buffer argument and of the length beside it.
struct ReplyNames {
    const char* buffer;
    const char* length;
};
inline constexpr ReplyNames kReplyNames{"reply", "replyLength"};

// Views a reply buffer and its length, both of which the host must pass (NULL: 1001). The
// buffer holds the capacity the host states in *length (defaultCapacity when it states less than
// 1) and the byte for the NUL after the data.
inline int viewReply(unsigned char* reply, int* length, ReplyNames names, int defaultCapacity,
                     ReplyView& view) {
    if (reply == nullptr) {
        return refuseNull(names.buffer);
    }
    if (length == nullptr) {
        return refuseNull(names.length);
    }
    const int capacity = *length < 1 ? defaultCapacity : *length;
    view = {callerSpan(reply, static_cast<long long>(capacity) + 1), IntInOut(length)};
    return CYNOR_OK;
}

}  // namespace cynor
