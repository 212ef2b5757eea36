// The terminal's user list: upload a batch, delete one, query one, delete all (commands 5-8).
#include "gcu/users.h"

#include "cynor.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kUploadUsersCommand = 5;
constexpr std::uint8_t kDeleteUserCommand = 6;
constexpr std::uint8_t kQueryUserCommand = 7;
constexpr std::uint8_t kDeleteAllUsersCommand = 8;

}  // namespace

// Every user is checked before anything is packed or sent; a batch too large for one exchange
// is refused with 1009.
int uploadUsers(const Call& call, int count, UserRecords users, UserFieldWidths widths) {
    if (const int refused = checkUserFields(users, widths); refused != CYNOR_OK) {
        return refused;
    }
    const std::uint64_t entry = userEntrySize(widths);
    if (!users.empty() && (entry > kMaxSetPayload || 1 + users.size() * entry > kMaxSetPayload)) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    return runSet(call, kUploadUsersCommand, packUserUpload(count, users, widths));
}

int deleteUser(const Call& call, ConstBytes key) { return runSet(call, kDeleteUserCommand, key); }

int queryUser(const Call& call, ConstBytes key, ShortDataOutput out, IntOutput outLength) {
    return runSetForShortData(call, kQueryUserCommand, key, out, outLength);
}

int deleteAllUsers(const Call& call) { return runSet(call, kDeleteAllUsersCommand, {}); }

}  // namespace cynor::gcu
