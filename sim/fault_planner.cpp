#include "fault_planner.h"

#include <algorithm>

#include "frame/frame_layout.h"
#include "reply_builder.h"

namespace cynor::sim {
namespace {

using std::chrono::milliseconds;

constexpr std::uint8_t kFlipAllBits = 0xFF;

void spoilBytes(std::vector<std::uint8_t>& bytes, const Fault& fault) {
    if (fault.wrongCrc && bytes.size() >= frame::kCrcFromEnd) {
        bytes[bytes.size() - frame::kCrcFromEnd] ^= kFlipAllBits;
    }
    if (fault.dropEndByte && !bytes.empty()) bytes.pop_back();
    if (fault.truncateTo && *fault.truncateTo < bytes.size()) bytes.resize(*fault.truncateTo);
    bytes.insert(bytes.begin(), fault.strayBefore.begin(), fault.strayBefore.end());
}

bool changesBytes(const Fault& fault) {
    return fault.status || fault.errorDetail || fault.rawReply || fault.wrongCrc ||
           fault.dropEndByte || fault.truncateTo || !fault.strayBefore.empty();
}

}  // namespace

bool faultMatches(const FaultMatch& match, const Request& request) {
    if (match.family != request.family) return false;
    if (match.command && *match.command != request.command) return false;
    if (match.frameType && *match.frameType != request.frameType) return false;
    return true;
}

void FaultTable::add(const FaultMatch& match, const Fault& fault) {
    std::lock_guard lock(mutex_);
    faults_.emplace_back(match, fault);
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::take(const Request& request) {
    std::lock_guard lock(mutex_);
    for (auto& [match, fault] : faults_) {
        if (fault.times == 0 || !faultMatches(match, request)) continue;
        if (fault.times > 0) --fault.times;
        return fault;
    }
    return std::nullopt;
}

StreamScript spoil(const Request& request, Reply reply, StreamScript honest, const Fault& fault) {
    // A terminal that stays silent stays so whatever the fault.
    if (reply.silent) return honest;
    if (fault.silent) return {};
    if (fault.closeConnection) {
        StreamScript closing;
        closing.end = StreamEnd::CloseSocket;
        return closing;
    }
    if (changesBytes(fault)) {
        if (fault.status) reply.status = *fault.status;
        if (fault.errorDetail) reply.errorDetail = fault.errorDetail;
        std::vector<std::uint8_t> bytes =
            fault.rawReply ? *fault.rawReply : buildReply(request, reply);
        spoilBytes(bytes, fault);
        honest.replaceBytes(std::move(bytes));
    }
    honest.delayBy(std::max(fault.firstByteDelay, milliseconds{0}));
    if (fault.pieces > 1) {
        honest.splitInto(static_cast<std::size_t>(fault.pieces),
                         std::max(fault.pieceDelay, milliseconds{0}));
    }
    return honest;
}

StreamScript FaultPlanner::plan(const Request& request, const Reply& reply, StreamScript honest) {
    const std::optional<Fault> fault = faults_.take(request);
    if (!fault) return honest;
    return spoil(request, reply, std::move(honest), *fault);
}

}  // namespace cynor::sim
