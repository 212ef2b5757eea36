// The dump loop: a start request, then next-block requests until the terminal sends its end
// block or a request fails, every block's file bytes handed to the dump's receiver.
#include "gcu/dump.h"

#include <algorithm>
#include <string>

#include "common/last_error.h"
#include "common/result_text.h"
#include "cynor.h"
#include "frame/reply_status.h"
#include "gcu/reply_check.h"

namespace cynor::gcu {
namespace {

// What one dump exchange gave: its result, and why its reply was spoiled (not exactly one
// frame with a matching CRC) when it was; a spoiled reply gives kSpoiledReply.
struct Exchanged {
    int result = CYNOR_OK;
    std::string spoiled;
};

// One dump exchange into the zeroed reply buffer; errorDetail is written for status 1 of a
// reply that is one clean frame.
Exchanged exchange(const Call& call, ConstBytes request, DumpReplyBuffer& reply, int& replyLength) {
    reply.fill(0);
    replyLength = 0;
    int detail = 0;
    const int result =
        frame::gcuDump(call.handle, request, reply, replyLength, detail, call.timeoutMs);
    if (isJudgedReply(result)) {
        const std::size_t received =
            std::min(reply.size(), static_cast<std::size_t>(std::max(replyLength, 0)));
        std::string cause = spoiledReplyCause(ConstBytes(reply).first(received));
        if (!cause.empty()) {
            return {kSpoiledReply, std::move(cause)};
        }
    }
    if (result == CYNOR_E_STATUS1_OR_BAD_NAME) {
        call.errorDetail.set(detail);
    }
    return {result, {}};
}

int cutShort(const Exchanged& failed, const BlockReceiver& receiver, std::size_t handedOver) {
    const int result = failed.result;
    noteCause(result, "%s was cut short after %s bytes: %s", receiver.destination().c_str(),
              std::to_string(handedOver).c_str(),
              failed.spoiled.empty() ? resultMeaning(result) : failed.spoiled.c_str());
    return result;
}

// The next-block requests and their blocks, until the dump ends.
int receiveBlocks(const Call& call, BlockReceiver& receiver, StatusAtBlock atStatus) {
    const std::array<std::uint8_t, 1> nextBlock{kDumpNextBlockRequest};
    DumpReplyBuffer reply{};
    std::size_t handedOver = 0;
    for (;;) {
        int replyLength = 0;
        const Exchanged block = exchange(call, nextBlock, reply, replyLength);
        // A failing status may end the dump as its last block would; a spoiled reply or a
        // channel failure cuts it short.
        if (block.result != CYNOR_OK) {
            const bool status = block.spoiled.empty() && isTerminalStatusResult(block.result);
            if (status && atStatus == StatusAtBlock::EndsDump) {
                return CYNOR_OK;
            }
            return cutShort(block, receiver, handedOver);
        }
        const DumpBlock bytes = dumpBlockOf(reply, static_cast<std::size_t>(replyLength));
        if (bytes.endsDump) {
            return CYNOR_OK;
        }
        // A block whose count names more than its frame carries may bring no byte at all: there
        // is nothing to hand over, and the dump goes on as after any block.
        if (bytes.fileBytes.empty()) {
            continue;
        }
        const BlockAnswer answer = receiver.take(bytes.fileBytes);
        if (answer.result != CYNOR_OK || answer.stop) {
            return answer.result;
        }
        handedOver += bytes.fileBytes.size();
    }
}

}  // namespace

// The file bytes returned are a view into reply, so they must be used before the next exchange
// refills it. A complete short reply with count 20 gives 17 file bytes, bytes 13 to 29; a long
// reply of 256 bytes gives 238, bytes 15 to 252.
DumpBlock dumpBlockOf(const DumpReplyBuffer& reply, std::size_t replyLength) {
    const ByteReader reader(reply);
    if (replyLength < kLongReplyMinimum) {
        const std::uint8_t count = reader.u8(kReplyCountOffset);
        if (count < kSmallestFileBlockCount) {
            return {.endsDump = true, .fileBytes = {}};
        }
        // Only the file bytes that arrived, up to the reply's CRC.
        const int received = static_cast<int>(replyLength);
        return {.endsDump = false,
                .fileBytes = ByteReader(frame::bytesBeforeTrailer(reply, received))
                                 .slice(kShortBlockFileOffset, count - kBlockHeaderSize)};
    }
    // The length is at least 256 on this path, so the subtraction below cannot wrap; the cap keeps
    // it within the buffer.
    const std::size_t length = std::min(replyLength, reply.size());
    return {.endsDump = false,
            .fileBytes = reader.slice(kLongBlockFileOffset, length - kLongBlockOverhead)};
}

int runDump(const Call& call, DumpStore store, BlockReceiver& receiver, StatusAtBlock atStatus) {
    const std::array<std::uint8_t, 2> start{kDumpStartRequest, static_cast<std::uint8_t>(store)};
    DumpReplyBuffer reply{};
    int replyLength = 0;
    if (const Exchanged started = exchange(call, start, reply, replyLength);
        started.result != CYNOR_OK) {
        if (!started.spoiled.empty()) {
            noteCause(started.result, "%s", started.spoiled.c_str());
        }
        return started.result;
    }
    if (const BlockAnswer answer = receiver.started(); answer.result != CYNOR_OK || answer.stop) {
        return answer.result;
    }
    return receiveBlocks(call, receiver, atStatus);
}

}  // namespace cynor::gcu
