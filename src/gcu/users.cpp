// The terminal's user list: upload a batch, delete one, query one, delete all (commands 5-8).
#include "gcu/users.h"

#include "cynor.h"
#include "common/arguments.h"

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
    const std::uint64_t entry =
        static_cast<std::uint64_t>(widths.id) + 2 + static_cast<std::uint64_t>(widths.name);
    if (!users.empty() && (entry > kMaxSetPayload || 1 + users.size() * entry > kMaxSetPayload)) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    return runSet(call, kUploadUsersCommand, packUserUpload(count, users, widths));
}

int deleteUser(const Call& call, ConstBytes key) { return runSet(call, kDeleteUserCommand, key); }

int queryUser(const Call& call, ConstBytes key, ShortDataOutput out, int& outLength) {
    return runSetForShortData(call, kQueryUserCommand, key, out, outLength);
}

int deleteAllUsers(const Call& call) { return runSet(call, kDeleteAllUsersCommand, {}); }

}  // namespace cynor::gcu

using cynor::gcu::Call;
using cynor::IntOutput;

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserRecord(int handle, int idFieldLength,
                                                       int nameFieldLength, int count,
                                                       const CYNORUserInputRecord* users,
                                                       int* errorDetail, unsigned int timeoutMs) noexcept {
    if (count > 0 && users == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    return cynor::gcu::uploadUsers(Call{handle, IntOutput(errorDetail), timeoutMs}, count,
                                   cynor::callerSpan(users, count),
                                   {idFieldLength, nameFieldLength});
}

CYNOR_API int CYNOR_CALL vqQEL412DeleteUserRecord(int handle, int dataLength,
                                                  const unsigned char* data, int* errorDetail,
                                                  unsigned int timeoutMs) noexcept {
    cynor::ConstBytes key;
    if (const int refused = cynor::viewInput(data, dataLength, key); refused != 0) {
        return refused;
    }
    return cynor::gcu::deleteUser(Call{handle, IntOutput(errorDetail), timeoutMs}, key);
}

CYNOR_API int CYNOR_CALL vqQEL412QueryUserRecord(int handle, int dataLength,
                                                 const unsigned char* data, unsigned char* out,
                                                 int* outLength, int* errorDetail,
                                                 unsigned int timeoutMs) noexcept {
    cynor::ConstBytes key;
    if (const int refused = cynor::viewInput(data, dataLength, key); refused != 0) {
        return refused;
    }
    std::span<unsigned char> outBytes;
    if (const int refused = cynor::viewOutput(out, cynor::gcu::kShortDataOutputSize, outBytes);
        refused != 0) {
        return refused;
    }
    int count = 0;
    const int result =
        cynor::gcu::queryUser(Call{handle, IntOutput(errorDetail), timeoutMs}, key,
                              outBytes.first<cynor::gcu::kShortDataOutputSize>(), count);
    if (result == CYNOR_OK) {
        IntOutput(outLength).set(count);
    }
    return result;
}

CYNOR_API int CYNOR_CALL vqQEL412DeleteAllUserRecord(int handle, int* errorDetail,
                                                     unsigned int timeoutMs) noexcept {
    return cynor::gcu::deleteAllUsers(Call{handle, IntOutput(errorDetail), timeoutMs});
}

}  // extern "C"
