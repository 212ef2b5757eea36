/*
 * Checks the host's user records against the field widths and packs them into one upload payload.
 * checkUserFields has to pass before the size and packing functions are used on a non-empty batch,
 * since they convert the widths to unsigned and subtract text lengths from them. Size and packing
 * must agree byte for byte, because the payload is allocated once from the computed size.
 */
#include "gcu/user_upload.h"

#include <span>

#include "common/bytes.h"
#include "common/last_error.h"

namespace cynor::gcu {
namespace {

constexpr std::size_t kUserValueBytes = 2;

// Compares as signed values: converted to unsigned, a width of -1 would become huge and accept any
// text.
bool longerThan(std::size_t length, int width) {
    return static_cast<long long>(length) > static_cast<long long>(width);
}

void putPaddedField(ByteWriter& writer, std::span<const char> text, std::size_t width,
                    std::uint8_t padding) {
    writer.put(ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Needs text no longer than width, or the unsigned difference wraps. A 4-character id in a
    // 6-byte field gets 2 padding bytes.
    writer.fill(padding, width - text.size());
}

}  // namespace

std::size_t userIdLength(const CYNORUserInputRecord& user) { return boundedTextLength(user.Id); }

std::size_t userNameLength(const CYNORUserInputRecord& user) {
    return boundedTextLength(user.Name);
}

// Stops at the first misfit, id before name within a user. An empty batch passes whatever the
// widths are.
int checkUserFields(UserRecords users, UserFieldWidths widths) {
    for (std::size_t i = 0; i < users.size(); ++i) {
        const CYNORUserInputRecord& user = users[i];
        if (longerThan(userIdLength(user), widths.id)) {
            noteCause(CYNOR_E_USER_ID_TOO_LONG, "user %u: the id has %u characters, more than %d",
                      static_cast<unsigned>(i), static_cast<unsigned>(userIdLength(user)),
                      widths.id);
            return CYNOR_E_USER_ID_TOO_LONG;
        }
        if (longerThan(userNameLength(user), widths.name)) {
            noteCause(CYNOR_E_USER_NAME_TOO_LONG,
                      "user %u: the name has %u characters, more than %d", static_cast<unsigned>(i),
                      static_cast<unsigned>(userNameLength(user)), widths.name);
            return CYNOR_E_USER_NAME_TOO_LONG;
        }
    }
    return CYNOR_OK;
}

std::uint64_t userEntrySize(UserFieldWidths widths) {
    return static_cast<std::uint64_t>(widths.id) + kUserValueBytes +
           static_cast<std::uint64_t>(widths.name);
}

// Widths 5 and 10 give 17 bytes per user, so 3 users take 1 + 51 = 52. With no users the result is
// 1, even for unchecked widths.
std::size_t userUploadSize(std::size_t userCount, UserFieldWidths widths) {
    return static_cast<std::size_t>(1 + userCount * userEntrySize(widths));
}

std::vector<std::uint8_t> packUserUpload(int count, UserRecords users, UserFieldWidths widths) {
    std::vector<std::uint8_t> payload(userUploadSize(users.size(), widths));
    ByteWriter writer(payload);
    // Taken from count, not from users.size(), and cut to 8 bits: 300 is sent as 44.
    writer.put(static_cast<std::uint8_t>(count & 0xFF));
    for (const CYNORUserInputRecord& user : users) {
        putPaddedField(writer, std::span<const char>(user.Id).first(userIdLength(user)),
                       static_cast<std::size_t>(widths.id), kIdPadding);
        writer.put(ConstBytes(user.UserValue));
        putPaddedField(writer, std::span<const char>(user.Name).first(userNameLength(user)),
                       static_cast<std::size_t>(widths.name), kNamePadding);
    }
    return payload;
}

}  // namespace cynor::gcu
