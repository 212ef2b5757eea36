/*
 * Checks what the library's exports return and write, and plays the device at the other end of the
 * connection. FuzzTerminal registers itself as a peer's responder. Each request then draws a mode
 * byte from the shared FuzzInput, builds a reply from the bytes that follow it, and sends that in
 * pieces, keeping a copy. The checks compare results, error text, guard bytes and handed-out data
 * with what is allowed, and all of them except untouchedFrom, which returns its answer, end the
 * process through finding. Every draw moves the same input forward, so the order of reads is the
 * format of the seeds.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cynor.h"
#include "frame/crc.h"

namespace cynor::fuzz {
namespace {

namespace memory = platform::memory;

// Reply forms: a raw byte string as given, the same with a CRC and end byte appended, or a
// frame built around its fields.
enum class Form : std::uint8_t { Raw, RawWithTrailer, ShortFrame, LongFrame };

// Fits the one-byte count of the short form, and a length up to 242 costs one input byte; the long
// form's 1100 costs two.
constexpr std::size_t kLongestShortData = 242;
constexpr std::size_t kLongestLongData = 1100;
constexpr std::size_t kLongestRaw = 1200;
constexpr std::size_t kLongestStray = 8;
constexpr std::uint32_t kLongestDelayMs = 400;

// The CRC is taken before anything is appended, so it covers the frame without its trailer, and
// goes out low byte first.
void appendTrailer(Bytes& frame) {
    const std::uint16_t crc = frame::computeFrameCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(0x03);
}

}  // namespace

void finding(const char* what, const char* detail) {
    std::fprintf(stderr, "finding: %s %s\n", what, detail);
    std::abort();
}

// The labels must stay distinct constants: a purge error equal to one of the library's codes would
// not compile.
bool isKnownResult(int result) {
    switch (result) {
        case CYNOR_OK:
        case CYNOR_E_STATUS1_OR_BAD_NAME:
        case CYNOR_E_IO_FAILED:
        case CYNOR_E_SHORT_REPLY:
        case CYNOR_E_BAD_HANDLE:
        case CYNOR_E_NO_END_BYTE:
        case CYNOR_E_CRC_OR_STATUS2:
        case CYNOR_E_STATUS3:
        case CYNOR_E_STATUS4:
        case CYNOR_E_PAYLOAD_TOO_LONG:
        case CYNOR_E_REPLY_DATA_SHORT:
        case CYNOR_E_INPUT_FILE:
        case CYNOR_E_TIMEOUT:
        case CYNOR_E_WAIT_FAILED:
        case CYNOR_E_USER_ID_TOO_LONG:
        case CYNOR_E_USER_NAME_TOO_LONG:
        case CYNOR_E_MUTEX_TIMEOUT:
        case CYNOR_E_MUTEX_RELEASE:
        case CYNOR_E_OPEN_FAILED:
        case CYNOR_E_PEER_CLOSED:
        case CYNOR_E_BIND_FAILED:
        case CYNOR_E_NO_DATA:
        case memory::kPurgeError:
            return true;
        default:
            return false;
    }
}

void expectKnownResult(int result, const char* exportName) {
    // CYNOR_FUZZ_VERBOSE=1 names every call and its result, to see what a seed reaches.
    static const bool verbose = std::getenv("CYNOR_FUZZ_VERBOSE") != nullptr;
    if (verbose) {
        std::fprintf(stderr, "%s: %d\n", exportName, result);
    }
    if (!isKnownResult(result)) {
        finding("an unknown result code from", exportName);
    }
    // Every failure has its cause in words, and a success has none.
    const char* text = CYNORLastErrorText();
    if (text == nullptr || (result == CYNOR_OK) != (text[0] == '\0')) {
        finding("a last-error text that does not follow the result of", exportName);
    }
}

// For size 10 the storage is 74 bytes: guard 0 to 31, buffer 32 to 41, guard 42 to 73.
GuardedBuffer::GuardedBuffer(std::size_t size) : storage_(size + 2 * kGuard, kMark), size_(size) {}

void GuardedBuffer::checkGuards(const char* exportName) const {
    const auto intact = [](const std::uint8_t* from) {
        return std::all_of(from, from + kGuard, [](std::uint8_t b) { return b == kMark; });
    };
    if (!intact(storage_.data()) || !intact(storage_.data() + kGuard + size_)) {
        finding("a write outside the caller's buffer by", exportName);
    }
}

// A start at or beyond the end is clamped to an empty range, which counts as untouched.
bool GuardedBuffer::untouchedFrom(std::size_t from) const {
    return std::all_of(data() + std::min(from, size_), data() + size_,
                       [](std::uint8_t b) { return b == kMark; });
}

// The characters may include zero bytes, so a C string reader can see a shorter text than was
// drawn.
std::vector<char> textFrom(FuzzInput& in, std::size_t maxLength) {
    const std::string text = in.text(maxLength);
    std::vector<char> exact(text.begin(), text.end());
    exact.push_back('\0');
    return exact;
}

void FuzzTerminal::attach(memory::Peer peer, bool tcp) {
    tcp_ = tcp;
    // The handler keeps a bare this, so the terminal must outlive every call the peer can make to
    // it.
    peer.respond(
        [this](memory::Peer& p, std::span<const std::uint8_t> request) { answer(p, request); });
}

void FuzzTerminal::answer(memory::Peer& peer, std::span<const std::uint8_t> request) {
    if (in_.remaining() == 0) {
        return;
    }
    // Bits 0-1 choose the form, 2 spoils the CRC, 3 drops the end byte, 4-5 give the pieces less
    // one, 6 adds stray bytes, 7 scripts trouble. So 0x16 is a short frame with a bad CRC in two
    // pieces.
    const auto mode = in_.integral<std::uint8_t>();
    Bytes stray;
    if ((mode & 0x40) != 0) {
        stray = in_.bytes(in_.inRange<std::size_t>(1, kLongestStray));
    }
    Bytes whole = reply(request, mode);
    whole.insert(whole.begin(), stray.begin(), stray.end());
    // In one to four pieces, each after its own delay.
    const int pieces = 1 + ((mode >> 4) & 0x03);
    std::size_t at = 0;
    // Stops early once the bytes are used up, which also keeps the range below from being 1 to 0.
    // The last permitted piece takes all that is left, so nothing is dropped.
    for (int i = 0; i < pieces && at < whole.size(); ++i) {
        const std::size_t left = whole.size() - at;
        const std::size_t size = i + 1 == pieces ? left : in_.inRange<std::size_t>(1, left);
        const auto delay = in_.inRange<std::uint32_t>(0, kLongestDelayMs);
        const std::span<const std::uint8_t> piece(whole.data() + at, size);
        peer.send(piece, delay);
        sent_.insert(sent_.end(), piece.begin(), piece.end());
        at += size;
    }
    if ((mode & 0x80) != 0) {
        scriptTrouble(peer);
    }
}

Bytes FuzzTerminal::reply(std::span<const std::uint8_t> request, std::uint8_t mode) {
    const auto form = static_cast<Form>(mode & 0x03);
    Bytes frame;
    // Raw forms return here, so bits 2 and 3 of the mode have no effect on them.
    if (form == Form::Raw || form == Form::RawWithTrailer) {
        frame = in_.bytes(in_.inRange<std::size_t>(0, kLongestRaw));
        if (form == Form::RawWithTrailer) {
            appendTrailer(frame);
        }
        return frame;
    }
    // The request's start byte, sequence, address and frame type, then the fields.
    frame.assign(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min<std::size_t>(request.size(), 7)));
    // A request shorter than seven bytes is padded with zeros, keeping the status at offset 7.
    frame.resize(7, 0x00);
    frame.push_back(in_.integral<std::uint8_t>() % 8);  // status, mostly 0 to 4
    const bool longForm = form == Form::LongFrame;
    const std::size_t dataSize =
        in_.inRange<std::size_t>(0, longForm ? kLongestLongData : kLongestShortData);
    const Bytes data = in_.bytes(dataSize);
    if (longForm) {
        frame.push_back(0x00);
        frame.push_back(0x00);  // the long form's mark
        // The size is what was really drawn, which may be less than dataSize when the input runs
        // out. 1100 is written as 4C 04.
        frame.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
        frame.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    } else {
        // The count byte: the data's size, or whatever the input says.
        const bool own = in_.boolean();
        const auto count =
            own ? in_.integral<std::uint8_t>() : static_cast<std::uint8_t>(data.size());
        // The complement follows the count even when that is made up, so a wrong count still
        // passes a complement check.
        frame.push_back(static_cast<std::uint8_t>(~count));
        frame.push_back(count);
    }
    frame.insert(frame.end(), data.begin(), data.end());
    appendTrailer(frame);
    if ((mode & 0x04) != 0) {
        // Third from the end is the CRC's low byte only while the end byte is present, so this
        // must precede the pop_back.
        frame[frame.size() - 3] ^= 0x5A;  // a CRC that does not match
    }
    if ((mode & 0x08) != 0) {
        frame.pop_back();  // no end byte
    }
    return frame;
}

void FuzzTerminal::scriptTrouble(memory::Peer& peer) {
    // All three values are drawn whatever the case, though only the default uses times and
    // operation. Close and reset draw a delay too, but only on TCP; elsewhere they do nothing.
    const auto what = in_.inRange<int>(0, 7);
    const int times = in_.inRange<int>(1, 5);
    const auto operation = in_.boolean() ? memory::Operation::Read : memory::Operation::Write;
    switch (what) {
        case 5:
            if (tcp_) peer.close(in_.inRange<std::uint32_t>(0, kLongestDelayMs));
            break;
        case 6:
            if (tcp_) peer.reset(in_.inRange<std::uint32_t>(0, kLongestDelayMs));
            break;
        case 7:
            peer.failPurge(memory::kPurgeError);
            break;
        default:
            peer.failNext(operation, static_cast<memory::Outcome>(what), times);
            break;
    }
}

void expectSentBytes(std::span<const std::uint8_t> out, const Bytes& sent, const char* exportName) {
    // Needed when nothing was sent: searching an empty range returns its end, which would read as
    // a finding.
    if (out.empty()) {
        return;
    }
    if (std::search(sent.begin(), sent.end(), out.begin(), out.end()) == sent.end()) {
        finding("bytes that never arrived handed out by", exportName);
    }
}

}  // namespace cynor::fuzz
