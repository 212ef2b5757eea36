/*
 * Keeps the contents of the terminal's stores as plain bytes and hands one store at a time to the
 * host in numbered blocks. A start request chooses the store and resets the progress; each
 * following request takes the next piece from where the last one ended. That progress lives in
 * dump_, so block requests depend on the start before them. The rest fills the stores, packing
 * event records to a fixed width.
 */
#include "gcu_stores.h"

#include <algorithm>

namespace cynor::sim {
namespace {

constexpr std::uint8_t kStartRequest = 0x01;
constexpr std::uint8_t kNextBlockRequest = 0x02;
constexpr std::size_t kStartRequestSize = 2;
constexpr std::size_t kNextBlockRequestSize = 1;

constexpr std::uint8_t kFirstStore = 0x01;
constexpr std::uint8_t kLastStore = 0x03;

void appendLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

// Every record takes 6 + nameWidth bytes. A longer name is cut and a shorter one filled with
// zeros, so a name that uses the full width has no zero byte after it.
std::vector<std::uint8_t> packEventRecord(const GcuEventRecord& record, std::size_t nameWidth) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(6 + nameWidth);
    // Writing the low half first puts all four bytes in low-to-high order: 0x12345678 becomes 78
    // 56 34 12.
    appendLe16(bytes, static_cast<std::uint16_t>(record.timestamp & 0xFFFF));
    appendLe16(bytes, static_cast<std::uint16_t>(record.timestamp >> 16));
    bytes.push_back(record.firstValue);
    bytes.push_back(record.secondValue);
    const std::size_t nameBytes = std::min(record.name.size(), nameWidth);
    bytes.insert(bytes.end(), record.name.begin(),
                 record.name.begin() + static_cast<std::ptrdiff_t>(nameBytes));
    bytes.resize(6 + nameWidth, 0);
    return bytes;
}

// Replaces all three stores. The cards take 40 * 8 = 320 bytes and the file 1000, so both need
// more than one block of the size set at the end.
void fillDemoStores(GcuStores& stores, std::size_t nameWidth) {
    constexpr std::size_t kDemoBlockSize = 300;
    constexpr std::uint32_t kFirstCard = 100001;
    constexpr std::size_t kCards = 40;
    constexpr std::size_t kDoorGroups = 4;
    constexpr std::size_t kFileSize = 1000;
    constexpr std::size_t kFilePattern = 251;

    std::vector<std::uint8_t> cards;
    for (std::size_t k = 0; k < kCards; ++k) {
        // Each card takes 8 bytes: the number, a group and three zeros. For k = 5 the number
        // 100006 gives A6 86 01 00, followed by group 1.
        const auto number = static_cast<std::uint32_t>(kFirstCard + k);
        appendLe16(cards, static_cast<std::uint16_t>(number & 0xFFFF));
        appendLe16(cards, static_cast<std::uint16_t>(number >> 16));
        cards.push_back(static_cast<std::uint8_t>(k % kDoorGroups));
        cards.insert(cards.end(), 3, 0);
    }
    std::vector<std::uint8_t> file(kFileSize);
    for (std::size_t i = 0; i < file.size(); ++i) {
        // The values run from 0 to 250 and start again, so offset 251 holds 0.
        file[i] = static_cast<std::uint8_t>(i % kFilePattern);
    }
    stores.setContents(GcuStore::LegalCards, std::move(cards));
    stores.setContents(GcuStore::File, std::move(file));
    // The log must be emptied first because appendEvent only adds; without this a second call
    // would double the events.
    stores.setContents(GcuStore::EventLog, {});
    // The explicit length keeps the zero bytes and the two bytes after them; without it the string
    // would end after EVE.
    const std::string eveWithValue("EVE\0\0\0\x39\x30", 8);
    const GcuEventRecord events[] = {
        {packTimestamp(2024, 3, 15, 8, 30, 0), 1, 0, "ALICE"},
        {packTimestamp(2024, 3, 15, 12, 5, 9), 2, 1, "BOB"},
        {packTimestamp(2024, 12, 31, 23, 59, 59), 7, 123, "CAROLINE"},
        {packTimestamp(2025, 1, 1, 0, 0, 0), 255, 99, ""},
        {packTimestamp(2025, 6, 30, 17, 45, 30), 12, 34, eveWithValue},
    };
    for (const GcuEventRecord& event : events) {
        stores.appendEvent(event, nameWidth);
    }
    stores.setBlockSize(kDemoBlockSize);
}

// Both the first byte and the exact size must match. Anything else gives no reply value and leaves
// a dump under way untouched.
std::optional<Reply> GcuStores::answerDump(const std::vector<std::uint8_t>& payload) {
    if (payload.size() == kStartRequestSize && payload[0] == kStartRequest) {
        return startDump(payload);
    }
    if (payload.size() == kNextBlockRequestSize && payload[0] == kNextBlockRequest) {
        return nextBlock();
    }
    return std::nullopt;
}

Reply GcuStores::startDump(const std::vector<std::uint8_t>& payload) {
    const std::uint8_t store = payload[1];
    // This comes before the check, so a refused start also ends the previous dump, and block
    // requests after it find none.
    dump_.reset();
    if (store < kFirstStore || store > kLastStore) {
        Reply refused;
        refused.status = 1;
        refused.errorDetail = kDetailNoSuchStore;
        return refused;
    }
    const auto which = static_cast<GcuStore>(store);
    // The number starts at 0 because nextBlock raises it before use; the first block is number 1.
    dump_ = DumpUnderWay{.store = which, .bytes = bytesOf(which), .sent = 0, .blockNumber = 0};
    Reply accepted;
    // Acceptance is shown by sending both request bytes back, with the status left at 0.
    accepted.data = payload;
    return accepted;
}

// The block size, except where that would leave 1 to 5 bytes for the last block.
std::size_t GcuStores::nextBlockLength() const {
    // Needs a dump under way. Once everything is sent, left is 0 and so is the length.
    const std::size_t left = dump_->bytes.size() - dump_->sent;
    const std::size_t length = std::min(left, blockSize_);
    const std::size_t after = left - length;
    if (after == 0 || after >= kSmallestBlock) {
        return length;
    }
    // Shortens this block so that the last one gets the smallest allowed size. With a smallest
    // block of 6, a block size of 300 and 303 bytes left, 297 go now and 6 later. If shortening
    // would make this block too small, all that is left goes at once, even above the block size:
    // with a block size of 6 and 8 bytes left, 8 are sent.
    return left - kSmallestBlock >= kSmallestBlock ? left - kSmallestBlock : left;
}

// Every block starts with its number and the store. After the end of the store the reply holds
// only these three bytes, while the number keeps rising; without a dump all three are zero.
Reply GcuStores::nextBlock() {
    Reply block;
    const std::uint8_t store = dump_ ? static_cast<std::uint8_t>(dump_->store) : std::uint8_t{0};
    const std::size_t length = dump_ ? nextBlockLength() : 0;
    const std::uint16_t number = dump_ ? ++dump_->blockNumber : std::uint16_t{0};
    appendLe16(block.data, number);
    block.data.push_back(store);
    if (length > 0) {
        const auto first = dump_->bytes.begin() + static_cast<std::ptrdiff_t>(dump_->sent);
        block.data.insert(block.data.end(), first, first + static_cast<std::ptrdiff_t>(length));
        dump_->sent += length;
    }
    return block;
}

std::vector<std::uint8_t> GcuStores::contents(GcuStore store) const { return bytesOf(store); }

void GcuStores::setContents(GcuStore store, std::vector<std::uint8_t> bytes) {
    bytesOf(store) = std::move(bytes);
}

// The width is not stored with the log, so all records of one log need the same nameWidth to stay
// evenly spaced.
void GcuStores::appendEvent(const GcuEventRecord& record, std::size_t nameWidth) {
    const std::vector<std::uint8_t> packed = packEventRecord(record, nameWidth);
    auto& log = bytesOf(GcuStore::EventLog);
    log.insert(log.end(), packed.begin(), packed.end());
}

void GcuStores::setBlockSize(std::size_t size) {
    blockSize_ = std::clamp(size, kSmallestBlock, kLargestBlock);
}

std::vector<std::uint8_t>& GcuStores::bytesOf(GcuStore store) {
    // Store numbers begin at 1 and indexes at 0, so store 3 is at index 2. There is no range check
    // here; startDump makes its own before it converts the host's byte.
    return stores_[static_cast<std::size_t>(store) - kFirstStore];
}

const std::vector<std::uint8_t>& GcuStores::bytesOf(GcuStore store) const {
    return stores_[static_cast<std::size_t>(store) - kFirstStore];
}

}  // namespace cynor::sim
