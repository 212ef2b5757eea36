/*
 * Keeps a mutex-guarded list of faults and turns a reply, with an optional fault, into the bytes
 * and timing to send. The fault that take hands out is a copy, so planDelivery works without the
 * lock and later changes to the table do not reach a delivery already planned.
 */
#include "fault_table.h"

#include <algorithm>

#include "reply_builder.h"

namespace cynor::sim {
namespace {

constexpr std::size_t kCrcLowFromEnd = 3;
constexpr std::uint8_t kFlipAllBits = 0xFF;

// The order matters: the CRC position counts back from the end, so the flip comes before the end
// byte goes, and stray bytes go in last so that truncation counts reply bytes only.
void applyBytes(std::vector<std::uint8_t>& bytes, const Fault& fault) {
    if (fault.wrongCrc && bytes.size() >= kCrcLowFromEnd) {
        bytes[bytes.size() - kCrcLowFromEnd] ^= kFlipAllBits;
    }
    if (fault.dropEndByte && !bytes.empty()) bytes.pop_back();
    if (fault.truncateTo && *fault.truncateTo < bytes.size()) bytes.resize(*fault.truncateTo);
    bytes.insert(bytes.begin(), fault.strayBefore.begin(), fault.strayBefore.end());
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
        // A negative count is never lowered, so that fault keeps applying. One that has reached 0
        // stays listed but is skipped, which lets a later match take over.
        if (fault.times > 0) --fault.times;
        return fault;
    }
    return std::nullopt;
}

Delivery planDelivery(const Request& request, Reply reply, const std::optional<Fault>& fault) {
    Delivery delivery;
    if (fault) {
        if (fault->status) reply.status = *fault->status;
        if (fault->errorDetail) reply.errorDetail = fault->errorDetail;
    }
    // Raw bytes bypass buildReply, so the status and detail set above do not show in them, while
    // applyBytes still alters them.
    delivery.bytes = fault && fault->rawReply ? *fault->rawReply : buildReply(request, reply);
    delivery.silent = reply.silent;
    if (!fault) return delivery;
    applyBytes(delivery.bytes, *fault);
    delivery.silent = delivery.silent || fault->silent;
    delivery.closeConnection = fault->closeConnection;
    delivery.firstByteDelay = std::max(fault->firstByteDelay, std::chrono::milliseconds{0});
    delivery.pieces = std::max(fault->pieces, 1);
    delivery.pieceDelay = std::max(fault->pieceDelay, std::chrono::milliseconds{0});
    return delivery;
}

}  // namespace cynor::sim
