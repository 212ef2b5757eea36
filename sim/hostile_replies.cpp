#include "hostile_replies.h"

#include <algorithm>
#include <array>

#include "frame/crc.h"
#include "hostile_polling.h"
#include "reply_builder.h"

namespace cynor::sim {
namespace {

using frame::kFrameEndByte;
using frame::kFrameStartByte;
using frame::kLongFormMark;
using frame::kStatusDetailed;

constexpr std::uint8_t kWrongEndByte = 0x02;
constexpr std::uint8_t kStatusEndsDump = 3;
constexpr std::uint16_t kHostileDetail = 0xBEEF;
constexpr std::uint8_t kNoNulFiller = 'A';

// The lies.
constexpr std::size_t kLargestShortCount = 0xFF;
// Added to the true length by liedCount, which then caps the sum at what the two length bytes can
// hold.
constexpr std::size_t kLongLengthExcess = 4096;
constexpr std::size_t kLargestLongLength = 0xFFFF;
// A short GCU reply padded to this many data bytes no longer fits the short form.
constexpr std::size_t kPaddedPastShortForm = 300;
// A node reply whose data area is this large has a length byte that keeps only its low bits.
constexpr std::size_t kHugeNodeDataArea = 4000;
// Frames of 3 to 12 bytes.
constexpr std::size_t kShortestFrame = 3;
// Lengths are drawn as 3 plus 0 to 9.
constexpr std::size_t kShortFrameLengths = 10;

// Contains start and end bytes on purpose, so a receiver that looks for the next start byte meets
// false starts before the real frame.
constexpr std::array<std::uint8_t, 8> kStrayBytes{0x19, 0x03, 0x00, 0xFF, 0x19, 0x10, 0x03, 0x7E};

constexpr std::size_t kRandomPiece = 4096;
constexpr std::size_t kFramesPiece = 4096;
constexpr std::size_t kLargestEndlessData = 40;
constexpr unsigned kLongEndlessFrameOneIn = 16;

// Node and GcuShort are written alike by frameReply. They are kept apart because a count of 0 is
// plain in a node reply but marks the long form in a GCU one, which liedCount has to respect.
enum class Form { Node, GcuShort, GcuLong };

std::uint8_t lowByte(std::size_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint8_t highByte(std::size_t value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }
std::uint8_t complement(std::uint8_t value) { return static_cast<std::uint8_t>(~value); }

// Start, sequence, address, zero bytes and frame type, as the request carried them.
struct Header {
    std::uint8_t sequence = 0;
    std::uint16_t address = 0;
    std::uint8_t frameType = 0;
    bool gcu = false;
};

Header headerOf(const Request& request) {
    return {request.sequence, request.address, request.frameType, takesGcuFrames(request.family)};
}

// A reply frame with every field chosen: the count or length field need not match the data;
// the CRC always matches what is sent before it.
std::vector<std::uint8_t> frameReply(const Header& header, std::uint8_t status, Form form,
                                     std::size_t countField, const std::vector<std::uint8_t>& data,
                                     std::uint8_t endByte = kFrameEndByte) {
    std::vector<std::uint8_t> out{kFrameStartByte,
                                  header.sequence,
                                  lowByte(header.address),
                                  header.gcu ? highByte(header.address) : std::uint8_t{0},
                                  0x00,
                                  0x00,
                                  header.frameType,
                                  status};
    if (form == Form::GcuLong) {
        out.push_back(complement(lowByte(countField) ^ highByte(countField)));
        out.push_back(kLongFormMark);
        out.push_back(lowByte(countField));
        out.push_back(highByte(countField));
    } else {
        out.push_back(complement(lowByte(countField)));
        out.push_back(lowByte(countField));
    }
    out.insert(out.end(), data.begin(), data.end());
    const std::uint16_t crc = frame::computeFrameCrc(out);
    out.push_back(lowByte(crc));
    out.push_back(highByte(crc));
    out.push_back(endByte);
    return out;
}

Form naturalForm(const Request& request, std::size_t dataSize) {
    if (!takesGcuFrames(request.family)) return Form::Node;
    return dataSize + frame::kShortReplyOverhead >= frame::kGcuLongFormFromSize ? Form::GcuLong
                                                                                : Form::GcuShort;
}

// The data an honest reply carries: a GCU status-1 reply carries its detail instead.
std::vector<std::uint8_t> honestData(const Request& request, const Reply& reply) {
    if (takesGcuFrames(request.family) && reply.status == kStatusDetailed && reply.errorDetail) {
        return {lowByte(*reply.errorDetail), highByte(*reply.errorDetail)};
    }
    return reply.data;
}

std::vector<std::uint8_t> paddedTo(std::vector<std::uint8_t> data, std::size_t size) {
    // The filler counts up from 0x20 and wraps from 0xFF to 0x00, so long padding does contain
    // zero bytes. Data already at or past the size is returned unchanged.
    std::uint8_t next = 0x20;
    while (data.size() < size) data.push_back(next++);
    return data;
}

bool isPolling(const Request& request) { return request.frameType == kNodePolling; }

// The frame around the crafted data is correct, with status 0 and a true length; the lie sits
// inside the data. The honest reply plays no part.
std::vector<std::uint8_t> craftedPolling(Hostility hostility, const Request& request,
                                         std::uint32_t seed) {
    const auto data = craftedPollingData(hostility, request.family, seed);
    return frameReply(headerOf(request), 0, naturalForm(request, data.size()), data.size(), data);
}

std::vector<std::uint8_t> withoutNul(const Request& request, const Reply& reply) {
    auto data = honestData(request, reply);
    // One byte replaces one byte, so the length and the form stay those of the honest reply. Zero
    // bytes in the frame's header are left alone.
    std::replace(data.begin(), data.end(), std::uint8_t{0}, kNoNulFiller);
    return frameReply(headerOf(request), reply.status, naturalForm(request, data.size()),
                      data.size(), data);
}

// For 10 data bytes the short forms claim 255 or 5; for 300 the long form claims 4396 or 150.
std::size_t liedCount(Form form, std::size_t real, bool bigger) {
    if (form == Form::GcuLong) {
        return bigger ? std::min(real + kLongLengthExcess, kLargestLongLength) : real / 2;
    }
    if (bigger) return kLargestShortCount;
    // A short GCU reply keeps a count above 0, which would mark the long form.
    return form == Form::GcuShort ? std::max<std::size_t>(real / 2, 1) : real / 2;
}

std::vector<std::uint8_t> countLie(const Request& request, const Reply& reply, bool bigger) {
    const auto data = honestData(request, reply);
    // The form follows the real size and not the claimed one, so a false count never changes the
    // layout.
    const Form form = naturalForm(request, data.size());
    return frameReply(headerOf(request), reply.status, form, liedCount(form, data.size(), bigger),
                      data);
}

std::vector<std::uint8_t> zeroLength(const Request& request, const Reply& reply) {
    // In a short GCU reply the zero count is also the long form's mark, so a receiver may take the
    // first data bytes for a length. Node and long GCU replies simply claim to be empty.
    const auto data = honestData(request, reply);
    return frameReply(headerOf(request), reply.status, naturalForm(request, data.size()), 0, data);
}

std::vector<std::uint8_t> longForShort(const Request& request, const Reply& reply,
                                       const std::vector<std::uint8_t>& honestBytes) {
    if (!takesGcuFrames(request.family)) return honestBytes;
    const auto data = honestData(request, reply);
    return frameReply(headerOf(request), reply.status, Form::GcuLong, data.size(), data);
}

std::vector<std::uint8_t> shortForLong(const Request& request, const Reply& reply,
                                       const std::vector<std::uint8_t>& honestBytes) {
    if (!takesGcuFrames(request.family)) return honestBytes;
    auto data = paddedTo(honestData(request, reply), kPaddedPastShortForm);
    // A count byte of 0 would mark the long form after all.
    if (lowByte(data.size()) == 0) data.push_back(0x7F);
    return frameReply(headerOf(request), reply.status, Form::GcuShort, data.size(), data);
}

std::vector<std::uint8_t> hugeReply(const Request& request, const Reply& reply) {
    if (!takesGcuFrames(request.family)) {
        const auto data = paddedTo(reply.data, kHugeNodeDataArea);
        return frameReply(headerOf(request), reply.status, Form::Node, data.size(), data);
    }
    const auto data = paddedTo(honestData(request, reply), kLargestLongLength);
    return frameReply(headerOf(request), reply.status, Form::GcuLong, data.size(), data);
}

std::vector<std::uint8_t> failingStatus(const Request& request, const Reply& reply,
                                        const StreamDraw& draw) {
    Reply failing = reply;
    failing.status = static_cast<std::uint8_t>(1 + (draw.seed + draw.requests) % 4);
    if (failing.status == kStatusDetailed) failing.errorDetail = kHostileDetail;
    return buildReply(request, failing);
}

std::vector<std::uint8_t> shortFrame(const std::vector<std::uint8_t>& honestBytes,
                                     const StreamDraw& draw) {
    const std::size_t length = kShortestFrame + (draw.seed + draw.requests) % kShortFrameLengths;
    std::vector<std::uint8_t> out(
        honestBytes.begin(), honestBytes.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(length - 3, honestBytes.size())));
    const std::uint16_t crc = frame::computeFrameCrc(out);
    out.push_back(lowByte(crc));
    out.push_back(highByte(crc));
    out.push_back(kFrameEndByte);
    return out;
}

std::vector<std::uint8_t> firstHalf(const std::vector<std::uint8_t>& bytes) {
    // 21 bytes give 10. At least one byte is always taken, so the caller must pass a reply that is
    // not empty.
    const std::size_t half = std::max<std::size_t>(bytes.size() / 2, 1);
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half)};
}

// The honest reply with one to four random bytes from the status byte on changed, the data cut
// by up to 4 bytes or lengthened by up to 32, and the CRC computed again; the end byte stays.
std::vector<std::uint8_t> mutated(const std::vector<std::uint8_t>& honestBytes,
                                  std::mt19937& random) {
    constexpr std::size_t kStatusOffset = frame::kReplyStatusOffset;
    constexpr std::size_t kTrailer = frame::kFrameTrailerSize;
    constexpr unsigned kMostChanges = 4;
    constexpr int kMostCut = 4;
    constexpr int kMostGrowth = 32;
    if (honestBytes.size() < kStatusOffset + kTrailer) return honestBytes;
    std::vector<std::uint8_t> body(honestBytes.begin(), honestBytes.end() - kTrailer);
    const int resize = static_cast<int>(random() % (kMostCut + kMostGrowth + 1)) - kMostCut;
    const std::size_t size = static_cast<std::size_t>(
        std::max<int>(static_cast<int>(kStatusOffset) + 1, static_cast<int>(body.size()) + resize));
    while (body.size() < size) body.push_back(lowByte(random()));
    body.resize(size);
    const unsigned changes = 1 + random() % kMostChanges;
    for (unsigned i = 0; i < changes; ++i) {
        body[kStatusOffset + random() % (body.size() - kStatusOffset)] = lowByte(random());
    }
    const std::uint16_t crc = frame::computeFrameCrc(body);
    body.push_back(lowByte(crc));
    body.push_back(highByte(crc));
    body.push_back(kFrameEndByte);
    return body;
}

// A valid reply frame of either family with random fields.
std::vector<std::uint8_t> randomFrame(std::mt19937& random) {
    static constexpr std::array<std::uint8_t, 6> kTypes{0x00, 0x01, 0x02, 0x10, 0x11, 0x14};
    // Repeated zeros are weights: half of the frames report status 0.
    static constexpr std::array<std::uint8_t, 8> kStatuses{0, 0, 0, 0, 5, 1, 2, 3};
    const auto draw = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
    Header header;
    header.sequence = lowByte(random());
    header.address = 1;
    header.frameType = kTypes[draw(kTypes.size())];
    // These two types go out as GCU frames, the others as node frames; the header flag and the
    // form chosen below both depend on this.
    header.gcu = header.frameType == 0x02 || header.frameType == 0x14;
    const bool longFrame = header.gcu && random() % kLongEndlessFrameOneIn == 0;
    // Long frames carry 256 to 655 data bytes, the others 0 to 40.
    const std::size_t size = longFrame ? 256 + draw(400) : draw(kLargestEndlessData + 1);
    std::vector<std::uint8_t> data(size);
    for (auto& byte : data) byte = lowByte(random());
    const Form form = header.gcu ? (longFrame ? Form::GcuLong : Form::GcuShort) : Form::Node;
    return frameReply(header, kStatuses[draw(kStatuses.size())], form, size, data);
}

}  // namespace

StreamScript planReply(Hostility hostility, const Request& request, const HonestAnswers& honest,
                       StreamDraw& draw, const HostileOptions& options) {
    const Reply& reply = honest.reply;
    StreamScript script;
    const auto send = [&](std::vector<std::uint8_t> bytes) {
        script = StreamScript::of(std::move(bytes));
    };
    switch (hostility) {
        case Hostility::Honest:
            script = honest.script;
            break;
        case Hostility::RandomBytes:
        case Hostility::EndlessFrames:
        case Hostility::Silence:
            break;
        case Hostility::CountTooBig:
            send(countLie(request, reply, true));
            break;
        case Hostility::CountTooSmall:
            send(countLie(request, reply, false));
            break;
        case Hostility::ZeroLength:
            send(zeroLength(request, reply));
            break;
        case Hostility::EntryCountsLie:
        case Hostility::OversizedEvents:
            send(isPolling(request) ? craftedPolling(hostility, request, draw.seed) : honest.bytes);
            break;
        case Hostility::TextsWithoutNul:
            send(isPolling(request) ? craftedPolling(hostility, request, draw.seed)
                                    : withoutNul(request, reply));
            break;
        case Hostility::LongFormForShort:
            send(longForShort(request, reply, honest.bytes));
            break;
        case Hostility::ShortFormForLong:
            send(shortForLong(request, reply, honest.bytes));
            break;
        case Hostility::OneBytePieces:
            send(honest.bytes);
            script.splitEvery(1, options.pieceInterval);
            break;
        case Hostility::ReplyThenReset:
            send(honest.bytes);
            script.end = StreamEnd::Reset;
            break;
        case Hostility::Slowloris:
            // Everything but the end byte, slowly; the drip then goes on with filler bytes.
            if (!honest.bytes.empty()) send({honest.bytes.begin(), honest.bytes.end() - 1});
            script.drip = true;
            script.dripInterval = options.slowlorisInterval;
            break;
        case Hostility::StaleReply:
            send(honest.earlierBytes);
            break;
        case Hostility::LateReply:
            send(honest.bytes);
            script.delayBy(options.lateDelay);
            break;
        case Hostility::WrongEndByte: {
            const auto data = honestData(request, reply);
            send(frameReply(headerOf(request), reply.status, naturalForm(request, data.size()),
                            data.size(), data, kWrongEndByte));
            break;
        }
        case Hostility::StrayBeforeReply: {
            std::vector<std::uint8_t> bytes(kStrayBytes.begin(), kStrayBytes.end());
            bytes.insert(bytes.end(), honest.bytes.begin(), honest.bytes.end());
            send(std::move(bytes));
            break;
        }
        case Hostility::PartialThenSilence:
            send(firstHalf(honest.bytes));
            break;
        case Hostility::DisconnectMidReply:
            send(firstHalf(honest.bytes));
            script.end = StreamEnd::Close;
            break;
        case Hostility::HangUp:
            script.end = StreamEnd::Close;
            break;
        case Hostility::ShortFrames:
            send(shortFrame(honest.bytes, draw));
            break;
        case Hostility::HugeReply:
            send(hugeReply(request, reply));
            break;
        case Hostility::FailingStatus:
            send(failingStatus(request, reply, draw));
            break;
        case Hostility::MutatedReplies:
            send(mutated(honest.bytes, draw.random));
            break;
    }
    ++draw.requests;
    return script;
}

// Repeats the request's header with status 3 and no data, whatever the behaviour.
std::vector<std::uint8_t> dumpEndingReply(const Request& request) {
    return frameReply(headerOf(request), kStatusEndsDump, naturalForm(request, 0), 0, {});
}

// For these two the caller has to use endlessPiece, since planReply returns an empty plan.
bool isEndlessStream(Hostility hostility) {
    return hostility == Hostility::RandomBytes || hostility == Hostility::EndlessFrames;
}

std::vector<std::uint8_t> endlessPiece(Hostility hostility, std::mt19937& random) {
    std::vector<std::uint8_t> piece;
    if (hostility == Hostility::RandomBytes) {
        piece.resize(kRandomPiece);
        for (auto& byte : piece) byte = lowByte(random());
        return piece;
    }
    // Adds whole frames until the piece is large enough, so it may run past 4096 bytes but never
    // ends inside a frame, and pieces can be sent one after another.
    while (piece.size() < kFramesPiece) {
        const auto frame = randomFrame(random);
        piece.insert(piece.end(), frame.begin(), frame.end());
    }
    return piece;
}

}  // namespace cynor::sim
