#include "node_terminal.h"

#include <algorithm>
#include <span>

#include "request_bytes.h"
#include "wrapped_memory.h"

namespace cynor::sim {
namespace {

constexpr std::uint8_t kClock = 1;
constexpr std::uint8_t kAddCard = 4;
constexpr std::uint8_t kDeleteCard = 6;
constexpr std::uint8_t kDeleteAllCards = 7;
constexpr std::uint8_t kDeleteAllLog = 8;
constexpr std::uint8_t kRestartSet = 9;
constexpr std::uint8_t kMemoryRequest = 11;
constexpr std::uint8_t kMemoryWrite = 12;
constexpr std::uint8_t kCardMemory = 15;
constexpr std::uint8_t kLogData = 16;
constexpr std::uint8_t kEraseFlash = 20;

constexpr std::uint8_t kStatusRefused = 1;
constexpr std::uint8_t kStatusUnknown = NodeTerminal::kStatusUnknownCommand;
constexpr std::uint8_t kStatusFull = 3;

// Memory request: address low, address high, 0x00, count (0 for 256).
constexpr std::size_t kMemoryRequestSize = 4;
constexpr std::size_t kMemoryCountOffset = 3;
// The count byte cannot hold 256, so 0 stands for it, and a request for no bytes at all cannot be
// expressed.
constexpr std::size_t kFullMemoryCount = 256;
constexpr std::size_t kPageRequestSize = 2;

// A card swipe's log entry: the flag set and code 1.
constexpr std::uint8_t kSwipeLogFlags = 0x01;
constexpr unsigned kDigitFiller = 0xF;

// The card number as packed decimal digits, two to a byte, high digit first; an odd count of
// digits ends in the filler half-byte 0xF.
std::vector<std::uint8_t> packedDigits(const std::string& digits) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const unsigned high = static_cast<unsigned>(digits[i] - '0');
        const unsigned low =
            i + 1 < digits.size() ? static_cast<unsigned>(digits[i + 1] - '0') : kDigitFiller;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// The data area every reply begins with: the command byte, then what follows.
Reply echo(const Request& request, const std::vector<std::uint8_t>& data = {}) {
    Reply reply;
    // The command byte goes in even without data, so the reply to an accepted write has a data
    // area of one byte.
    reply.data.push_back(request.command);
    reply.data.insert(reply.data.end(), data.begin(), data.end());
    return reply;
}

Reply refused(const Request& request, std::uint8_t status = kStatusRefused) {
    Reply reply = echo(request);
    reply.status = status;
    return reply;
}

// Only Done and Full are told apart; any further outcome, including one added to NodeCardList
// later, falls to the default and is answered with status 1.
Reply ofOutcome(const Request& request, NodeCardList::Outcome outcome) {
    switch (outcome) {
        case NodeCardList::Outcome::Done:
            return echo(request);
        case NodeCardList::Outcome::Full:
            return refused(request, kStatusFull);
        default:
            return refused(request);
    }
}

}  // namespace

NodeTerminal::NodeTerminal(std::uint8_t number)
    : Terminal(Family::Node, number), number_(number), memory_(kMemorySize, 0) {
    std::copy(kDefaultVersionBytes.begin(), kDefaultVersionBytes.end(), memory_.begin());
}

// The lock lasts for the whole request, so requests that reach the same terminal over different
// streams are carried out one after the other.
Reply NodeTerminal::handle(const Request& request) {
    std::lock_guard lock(mutex_);
    return answer(request);
}

std::string NodeTerminal::describe() const { return "node " + std::to_string(number_); }

void NodeTerminal::swipeCard(std::uint32_t timestamp, const std::string& cardNumber,
                             std::size_t mostWaiting) {
    std::lock_guard lock(mutex_);
    if (log_.pendingPolls() >= mostWaiting) return;
    // A full log takes no more entries; the swipe is then lost, as on a terminal.
    log_.record(kSwipeLogFlags, timestamp, packedDigits(cardNumber));
}

Reply NodeTerminal::answer(const Request& request) {
    // Polling and restart frames are settled before the command byte is looked at: a polling frame
    // carrying command 8 is answered with log entries and does not empty the log.
    if (request.frameType == kNodePolling) {
        Reply reply;
        // The log's data area is used as it is, without echo, so its first byte is the entry
        // count. The entries leave the queue here, so a reply lost on its way is not repeated by
        // the next poll.
        reply.data = log_.poll();
        return reply;
    }
    if (request.frameType == kNodeRestart) {
        // A restart is only counted; the clock, memory, cards and log keep their contents.
        ++restarts_;
        return echo(request);
    }
    switch (request.command) {
        case kClock:
            return clockCommand(request);
        case kMemoryRequest:
            return memoryCommand(request);
        case kMemoryWrite:
            return memoryWrite(request);
        case kAddCard:
        case kDeleteCard:
            return cardCommand(request);
        case kDeleteAllCards:
            cards_.clear();
            return echo(request);
        case kDeleteAllLog:
            log_.clear();
            return echo(request);
        case kRestartSet:
            ++restartSets_;
            return echo(request);
        case kCardMemory:
        case kLogData:
            return pageCommand(request);
        case kEraseFlash:
            return erase(request);
        case kEchoCommand:
            return echo(request, request.payload);
        default:
            return refused(request, kStatusUnknown);
    }
}

// A frame of any type but write reads the clock, and its payload is ignored.
Reply NodeTerminal::clockCommand(const Request& request) {
    if (request.frameType != kNodeWrite) {
        const NodeClock::Bytes now = clock_.now();
        return echo(request, {now.begin(), now.end()});
    }
    // The size must be checked before the copy, since bytes has a fixed size and a longer payload
    // would run past its end. A refused request leaves the clock as it was.
    if (request.payload.size() != NodeClock::kSize) return refused(request);
    NodeClock::Bytes bytes{};
    std::copy(request.payload.begin(), request.payload.end(), bytes.begin());
    clock_.set(bytes);
    return echo(request);
}

// Reading memory takes two frames: a write names the range, then a read fetches it. The range
// stays until the next accepted write, so repeated reads return the same addresses with their
// contents at that moment. For example, the payload 10 00 00 00 names 256 bytes from address 16.
Reply NodeTerminal::memoryCommand(const Request& request) {
    if (request.frameType == kNodeWrite) {
        if (request.payload.size() != kMemoryRequestSize) return refused(request);
        const std::uint8_t count = request.payload[kMemoryCountOffset];
        lastMemoryRequest_ = MemoryRange{le16(request.payload, 0),
                                         count == 0 ? kFullMemoryCount : std::size_t{count}};
        return echo(request);
    }
    // Before any range has been named the read still succeeds, with the command byte alone as
    // data.
    if (!lastMemoryRequest_) return echo(request);
    return echo(request,
                readWrapped(memory_, lastMemoryRequest_->address, lastMemoryRequest_->count));
}

Reply NodeTerminal::memoryWrite(const Request& request) {
    // This check makes the count byte readable; the one below then demands exactly count bytes
    // after the four request bytes. A count byte of 2 needs a payload of 6 bytes, a count byte of
    // 0 one of 260. The range kept for command 11 is not touched.
    if (request.payload.size() < kMemoryRequestSize) return refused(request);
    const std::uint8_t countByte = request.payload[kMemoryCountOffset];
    const std::size_t count = countByte == 0 ? kFullMemoryCount : std::size_t{countByte};
    if (request.payload.size() != kMemoryRequestSize + count) return refused(request);
    writeWrapped(memory_, le16(request.payload, 0),
                 std::span<const std::uint8_t>(request.payload).subspan(kMemoryRequestSize, count));
    return echo(request);
}

// The payload goes on unchecked: the card list judges its length and form, and ofOutcome turns the
// verdict into a status.
Reply NodeTerminal::cardCommand(const Request& request) {
    return ofOutcome(request, request.command == kAddCard ? cards_.add(request.payload)
                                                          : cards_.remove(request.payload));
}

Reply NodeTerminal::pageCommand(const Request& request) {
    if (request.payload.size() != kPageRequestSize) return refused(request);
    const std::uint16_t address = le16(request.payload, 0);
    // The reply repeats the two address bytes as received, ahead of the page. A log address of 256
    // or more lies past the log memory and adds no bytes, so the reply then succeeds with only the
    // command byte and the address.
    std::vector<std::uint8_t> data = request.payload;
    const std::vector<std::uint8_t> page =
        request.command == kCardMemory ? cards_.page(address) : log_.page(address);
    data.insert(data.end(), page.begin(), page.end());
    return echo(request, data);
}

Reply NodeTerminal::erase(const Request& request) {
    // The form of std::equal with both ends given also compares lengths, so a code that is cut
    // short or has extra bytes is refused.
    if (!std::equal(request.payload.begin(), request.payload.end(), kEraseFlashCode.begin(),
                    kEraseFlashCode.end())) {
        return refused(request);
    }
    ++erases_;
    cards_.clear();
    // This empties the polling queue as well as the stored entries. Clock, memory and the range
    // named for command 11 survive an erase.
    log_.clear();
    return echo(request);
}

NodeClock::Bytes NodeTerminal::clock() const {
    std::lock_guard lock(mutex_);
    return clock_.now();
}

void NodeTerminal::setClock(const NodeClock::Bytes& bytes) {
    std::lock_guard lock(mutex_);
    clock_.set(bytes);
}

void NodeTerminal::setClock(const NodeClock::Bytes& bytes, NodeClock::Mode mode) {
    std::lock_guard lock(mutex_);
    clock_.set(bytes, mode);
}

NodeClock::Mode NodeTerminal::clockMode() const {
    std::lock_guard lock(mutex_);
    return clock_.mode();
}

std::vector<std::uint8_t> NodeTerminal::memory(std::uint16_t address, std::size_t count) const {
    std::lock_guard lock(mutex_);
    return readWrapped(memory_, address, count);
}

void NodeTerminal::setMemory(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    writeWrapped(memory_, address, bytes);
}

std::vector<std::vector<std::uint8_t>> NodeTerminal::cards() const {
    // The list is copied while the lock is held, so the caller can go through it while requests
    // change the terminal.
    std::lock_guard lock(mutex_);
    return cards_.cards();
}

bool NodeTerminal::addCard(const std::vector<std::uint8_t>& card) {
    if (card.empty() || card.size() > NodeCardList::kRawPayloadSize) return false;
    std::vector<std::uint8_t> payload = card;
    // Padding to the raw size makes the list read the bytes as a raw card: 4 card bytes get 10
    // filler bytes. Without it, a card of 7 bytes would have the length of the packed form.
    payload.resize(NodeCardList::kRawPayloadSize, NodeCardList::kFiller);
    std::lock_guard lock(mutex_);
    return cards_.add(payload) == NodeCardList::Outcome::Done;
}

std::vector<std::uint8_t> NodeTerminal::cardMemoryPage(std::uint16_t address) const {
    std::lock_guard lock(mutex_);
    return cards_.page(address);
}

void NodeTerminal::setLogMode(NodeLog::Mode mode) {
    std::lock_guard lock(mutex_);
    log_.setMode(mode);
}

NodeLog::Mode NodeTerminal::logMode() const {
    std::lock_guard lock(mutex_);
    return log_.mode();
}

bool NodeTerminal::recordTransaction(std::uint8_t flags, std::uint32_t timestamp,
                                     const std::vector<std::uint8_t>& card) {
    std::lock_guard lock(mutex_);
    return log_.record(flags, timestamp, card);
}

std::vector<std::vector<std::uint8_t>> NodeTerminal::storedLogEntries() const {
    std::lock_guard lock(mutex_);
    return log_.entries();
}

std::size_t NodeTerminal::pendingPollEntries() const {
    std::lock_guard lock(mutex_);
    return log_.pendingPolls();
}

// Older entries leave only the polling queue; they stay in the stored log and still appear in its
// pages.
void NodeTerminal::keepPendingPolls(std::size_t count) {
    std::lock_guard lock(mutex_);
    log_.keepPending(count);
}

// The three counters only go up, and erases_ counts accepted erases alone. A test that wants the
// effect of one step must compare the count before and after it.
int NodeTerminal::eraseCount() const {
    std::lock_guard lock(mutex_);
    return erases_;
}

int NodeTerminal::restartSetCount() const {
    std::lock_guard lock(mutex_);
    return restartSets_;
}

int NodeTerminal::restartCount() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

}  // namespace cynor::sim
