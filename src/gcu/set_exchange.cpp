#include "gcu/set_exchange.h"

#include <algorithm>

#include "common/last_error.h"
#include "cynor.h"
#include "frame/gcu_engine.h"
#include "frame/reply_status.h"
#include "gcu/reply_check.h"

namespace cynor::gcu {
namespace {

// The exchange into the zeroed reply; the terminal's error detail comes back in detail.
int exchange(const Call& call, std::uint8_t command, ConstBytes payload, Bytes reply, int capacity,
             int& replyLength, int& detail) {
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    const int largest = reply.empty() ? 0 : static_cast<int>(reply.size() - 1);
    replyLength = std::min(capacity, largest);
    return frame::gcuSet(call.handle, command, payload, reply, replyLength, detail, call.timeoutMs);
}

int reportDetail(const Call& call, int result, int detail) {
    if (result == CYNOR_E_STATUS1_OR_BAD_NAME) {
        call.errorDetail.set(detail);
    }
    return result;
}

}  // namespace

int runSet(const Call& call, std::uint8_t command, ConstBytes payload, Bytes reply, int capacity,
           int& replyLength) {
    int detail = 0;
    const int result = exchange(call, command, payload, reply, capacity, replyLength, detail);
    return reportDetail(call, result, detail);
}

int runSetForData(const Call& call, std::uint8_t command, ConstBytes payload, Bytes reply,
                  int capacity, int& replyLength) {
    int detail = 0;
    const int result = exchange(call, command, payload, reply, capacity, replyLength, detail);
    if (isJudgedReply(result)) {
        const std::size_t received =
            std::min(reply.size(), static_cast<std::size_t>(std::max(replyLength, 0)));
        if (const std::string cause = spoiledReplyCause(reply.first(received)); !cause.empty()) {
            noteCause(kSpoiledReply, "%s", cause.c_str());
            return kSpoiledReply;
        }
    }
    return reportDetail(call, result, detail);
}

int runSet(const Call& call, std::uint8_t command, ConstBytes payload) {
    std::array<std::uint8_t, kReplyCapacity + 1> reply{};
    int replyLength = 0;
    return runSet(call, command, payload, reply, kReplyCapacity, replyLength);
}

// The announced count is only an upper bound: a 20-byte reply with count 12 yields the 7 bytes 10
// to 16, as its last 3 are the trailer.
ConstBytes shortReplyData(ConstBytes reply, int replyLength) {
    return ByteReader(frame::bytesBeforeTrailer(reply, replyLength))
        .slice(kReplyDataOffset, ByteReader(reply).u8(kReplyCountOffset));
}

void copyReplyData(ConstBytes reply, int replyLength, std::size_t offset, Bytes out) {
    const std::size_t copied = copyBounded(
        out, ByteReader(frame::bytesBeforeTrailer(reply, replyLength)).slice(offset, out.size()));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(copied), out.end(), std::uint8_t{0});
}

int shortReplyCount(ConstBytes reply, int replyLength) {
    return static_cast<int>(shortReplyData(reply, replyLength).size());
}

int runSetForShortData(const Call& call, std::uint8_t command, ConstBytes payload,
                       ShortDataOutput out, IntOutput outLength) {
    ShortReplyBuffer reply{};
    int replyLength = 0;
    const int result = runSetForData(call, command, payload, reply, kReplyCapacity, replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    outLength.set(static_cast<int>(copyBounded(out, shortReplyData(reply, replyLength))));
    return CYNOR_OK;
}

}  // namespace cynor::gcu
