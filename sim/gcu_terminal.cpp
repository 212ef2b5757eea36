#include "gcu_terminal.h"

#include <algorithm>

#include "event_model.h"
#include "request_bytes.h"
#include "wrapped_memory.h"

namespace cynor::sim {
namespace {

// Set commands.
constexpr std::uint8_t kReadParameter = 1;
constexpr std::uint8_t kWriteParameter = 2;
constexpr std::uint8_t kInitial = 3;
constexpr std::uint8_t kGetInfo = 4;
constexpr std::uint8_t kUploadUsers = 5;
constexpr std::uint8_t kDeleteUser = 6;
constexpr std::uint8_t kQueryUser = 7;
constexpr std::uint8_t kDeleteAllUsers = 8;
constexpr std::uint8_t kWriteTable = 9;
constexpr std::uint8_t kReadTable = 10;
constexpr std::uint8_t kWriteEeprom = 13;
constexpr std::uint8_t kReadEeprom = 14;
constexpr std::uint8_t kWriteClock = 21;
constexpr std::uint8_t kReadClock = 22;
constexpr std::uint8_t kSetCardReader = 30;
constexpr std::uint8_t kUploadFingerprints = 31;
constexpr std::uint8_t kQueryFingerprints = 32;
constexpr std::uint8_t kFingerprintInfo = 34;
constexpr std::uint8_t kMasterFingerprint = 35;
constexpr std::uint8_t kFingerprintModule = 36;
constexpr std::uint8_t kDoorOrSram = 37;

// Command 37 sub-codes and the SRAM chunk: sub-code, address (32 bits), count (16 bits), data.
constexpr std::uint8_t kOpenDoor = 0;
constexpr std::uint8_t kWriteSram = 2;
constexpr std::size_t kSramAddressOffset = 1;
constexpr std::size_t kSramCountOffset = 5;
// Doubles as the shortest SRAM write accepted: 1 sub-code byte, 4 address bytes and 2 count bytes,
// with no data.
constexpr std::size_t kSramDataOffset = 7;

// EEPROM requests: address (16 bits), then data (write) or a count byte (read).
constexpr std::size_t kEepromAddressBytes = 2;
// The exact size of a read request: 2 address bytes and 1 count byte.
constexpr std::size_t kEepromReadRequest = 3;

// Table requests: offset (16 bits), length (16 bits), then the data of a write.
constexpr std::size_t kTableLengthOffset = 2;
// Doubles as the exact size of a table read, which is an offset and a length with nothing after
// them.
constexpr std::size_t kTableDataOffset = 4;

// A new terminal's clock: 2026-01-01, a Thursday, midnight.
constexpr GcuTerminal::Clock kNewClock{0x26, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00};

// A card swipe: status byte bit 0 set, both codes 0.
constexpr std::uint8_t kSwipeStatus = 0x01;

// Builds a status-1 reply. The detail tells the host whether the payload had the wrong shape or
// the user was not found.
Reply failure(std::uint16_t detail) {
    Reply reply;
    reply.status = 1;
    reply.errorDetail = detail;
    return reply;
}

Reply withData(std::vector<std::uint8_t> data) {
    Reply reply;
    reply.data = std::move(data);
    return reply;
}

// Copies a fixed-size block into a vector, so the parameter, information and clock blocks can be
// sent like other data.
template <std::size_t Size>
Reply withData(const std::array<std::uint8_t, Size>& data) {
    return withData(std::vector<std::uint8_t>(data.begin(), data.end()));
}

Reply bad() { return failure(GcuTerminal::kDetailBadRequest); }

// Uses status 2, not status 1 with a detail, so a host can tell an unknown command from a known
// one with a bad payload.
Reply unknownCommand() {
    Reply reply;
    reply.status = GcuTerminal::kStatusUnknownCommand;
    return reply;
}

// Turns an absent result into a bad-request reply. A present but empty vector still counts as
// success and gives a reply without data.
Reply dataOrBad(std::optional<std::vector<std::uint8_t>> data) {
    return data ? withData(std::move(*data)) : bad();
}

// Memory whose accesses are cut at its end.
std::vector<std::uint8_t> readCut(const std::vector<std::uint8_t>& memory, std::size_t offset,
                                  std::size_t count) {
    // This test must come first: past the end, the subtraction below would wrap around to a huge
    // count. Such a read gives no bytes and is not an error.
    if (offset >= memory.size()) {
        return {};
    }
    const std::size_t n = std::min(count, memory.size() - offset);
    const auto first = memory.begin() + static_cast<std::ptrdiff_t>(offset);
    return {first, first + static_cast<std::ptrdiff_t>(n)};
}

// Drops whatever would run past the end. With 1024 bytes of memory, 10 bytes at offset 1020 store
// the first 4 and lose 6; the caller is not told.
void writeCut(std::vector<std::uint8_t>& memory, std::size_t offset,
              std::span<const std::uint8_t> bytes) {
    if (offset >= memory.size()) {
        return;
    }
    // Comparing with the room left, instead of adding offset and size, cannot overflow.
    const std::size_t n = std::min(bytes.size(), memory.size() - offset);
    std::copy_n(bytes.begin(), n, memory.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

GcuTerminal::GcuTerminal(std::uint16_t id)
    : Terminal(Family::Gcu, id),
      id_(id),
      parameters_{0x01, 0x00, static_cast<std::uint8_t>(kDefaultNameWidth)},
      info_{'C', 'Y', 'N', 'O', 'R', ' ', 'G', 'C', 'U', ' ', 'S', 'I', 'M', 0x01, 0x00, 0x00},
      eeprom_(kMemorySize),
      sram_(kMemorySize),
      tables_(kTableMemorySize),
      users_(kDefaultIdWidth, kDefaultNameWidth) {
    clock_.set(kNewClock, NodeClock::Mode::Fixed);
}

std::string GcuTerminal::describe() const {
    std::lock_guard lock(mutex_);
    return "gcu " + std::to_string(id_) + " (" +
           std::to_string(eventModel(events_.model()).number()) + ")";
}

void GcuTerminal::swipeCard(std::uint32_t timestamp, const std::string& cardNumber,
                            std::size_t mostWaiting) {
    std::lock_guard lock(mutex_);
    if (events_.pending() >= mostWaiting) return;
    events_.inject({.timestamp = timestamp, .status = kSwipeStatus, .text = cardNumber});
}

Reply GcuTerminal::handle(const Request& request) {
    // Held for the whole request, so a reply reflects one consistent state and an accessor on
    // another thread cannot change it halfway.
    std::lock_guard lock(mutex_);
    switch (request.frameType) {
        case kGcuDump:
            return answerDump(request);
        case kGcuPolling:
            // Neither the command byte nor the payload is looked at.
            return withData(events_.takePollingData());
        default:
            // Any frame type other than dump and polling is treated as a Set frame.
            return answerSet(request);
    }
}

Reply GcuTerminal::answerDump(const Request& request) {
    // The stores get the first look. They return nothing for a payload that is not a dump request,
    // and that lets the echo and unknown-command answers below apply.
    if (auto dumped = stores_.answerDump(request.payload)) {
        return *dumped;
    }
    if (!request.payload.empty() && request.payload[0] == kEchoCommand) {
        return withData(request.payload);
    }
    return unknownCommand();
}

Reply GcuTerminal::answerSet(const Request& request) {
    const auto& payload = request.payload;
    switch (request.command) {
        case kReadParameter:
            return withData(parameters_);
        case kWriteParameter:
            return writeParameter(payload);
        case kInitial:
            return initial(payload);
        case kGetInfo:
            return withData(info_);
        case kUploadUsers:
            return uploadUsers(payload);
        case kDeleteUser:
            return deleteUser(payload);
        case kQueryUser:
            return queryUser(payload);
        case kDeleteAllUsers:
            users_.clear();
            return {};
        case kWriteTable:
            return writeTable(payload);
        case kReadTable:
            return readTable(payload);
        case kWriteEeprom:
            return writeEeprom(payload);
        case kReadEeprom:
            return readEeprom(payload);
        case kWriteClock:
            return writeClock(payload);
        case kReadClock:
            return withData(clock_.now());
        case kSetCardReader:
            cardReader_ = payload;
            return {};
        case kDoorOrSram:
            return doorOrSram(payload);
        case kUploadFingerprints:
        case kQueryFingerprints:
        case kFingerprintInfo:
        case kMasterFingerprint:
        case kFingerprintModule:
            return answerFingerprint(request);
        case kEventControlCommand:
            return events_.control(payload) ? Reply{} : bad();
        case kEchoCommand:
            return withData(payload);
        default:
            return unknownCommand();
    }
}

// Overwrites as many leading bytes as the payload brings and ignores any beyond the tenth. A
// 3-byte payload changes bytes 0 to 2 and keeps 3 to 9; an empty one changes nothing and still
// succeeds. A new byte 2 affects events appended later, not the user list's widths.
Reply GcuTerminal::writeParameter(const std::vector<std::uint8_t>& payload) {
    std::copy_n(payload.begin(), std::min(payload.size(), parameters_.size()), parameters_.begin());
    return {};
}

// Records the first payload byte and ignores the rest. No other state is reset.
Reply GcuTerminal::initial(const std::vector<std::uint8_t>& payload) {
    if (payload.empty()) return bad();
    initialValue_ = payload[0];
    return {};
}

Reply GcuTerminal::writeEeprom(const std::vector<std::uint8_t>& payload) {
    // An address without data passes this check and is answered as a success.
    if (payload.size() < kEepromAddressBytes) return bad();
    writeWrapped(eeprom_, le16(payload, 0),
                 std::span<const std::uint8_t>(payload).subspan(kEepromAddressBytes));
    return {};
}

Reply GcuTerminal::readEeprom(const std::vector<std::uint8_t>& payload) const {
    if (payload.size() != kEepromReadRequest) return bad();
    // The count is one byte, so a read returns at most 255 bytes. Payload FE FF 04 reads 4 bytes
    // from 0xFFFE: the last two of the memory, then addresses 0 and 1.
    return withData(readWrapped(eeprom_, le16(payload, 0), payload[kEepromAddressBytes]));
}

Reply GcuTerminal::writeClock(const std::vector<std::uint8_t>& payload) {
    if (payload.size() != kClockSize) return bad();
    Clock bytes{};
    std::copy(payload.begin(), payload.end(), bytes.begin());
    clock_.set(bytes);
    return {};
}

Reply GcuTerminal::doorOrSram(const std::vector<std::uint8_t>& payload) {
    if (payload.empty()) return bad();
    if (payload[0] == kOpenDoor) {
        // Opening the door is just counted, for remoteOpenings to report; bytes after the sub-code
        // are ignored.
        ++remoteOpenings_;
        return {};
    }
    if (payload[0] != kWriteSram || payload.size() < kSramDataOffset) return bad();
    const std::uint16_t address = le16(payload, kSramAddressOffset);  // the low 16 bits
    // The stated count is limited to the data present, as subspan must not reach past the payload.
    // A count of 16 in a 17-byte payload writes 10 bytes.
    const std::size_t count =
        std::min<std::size_t>(le16(payload, kSramCountOffset), payload.size() - kSramDataOffset);
    writeWrapped(sram_, address,
                 std::span<const std::uint8_t>(payload).subspan(kSramDataOffset, count));
    return {};
}

Reply GcuTerminal::writeTable(const std::vector<std::uint8_t>& payload) {
    if (payload.size() < kTableDataOffset) return bad();
    // The stated length is limited to the data that came; writeCut then limits it again to the
    // table memory.
    const std::size_t count =
        std::min<std::size_t>(le16(payload, kTableLengthOffset), payload.size() - kTableDataOffset);
    writeCut(tables_, le16(payload, 0),
             std::span<const std::uint8_t>(payload).subspan(kTableDataOffset, count));
    return {};
}

Reply GcuTerminal::readTable(const std::vector<std::uint8_t>& payload) const {
    if (payload.size() != kTableDataOffset) return bad();
    // A range partly or wholly past the end gives a short or empty reply with status 0, so the
    // host must look at the length it gets.
    return withData(readCut(tables_, le16(payload, 0), le16(payload, kTableLengthOffset)));
}

// A rejected upload leaves the list unchanged, since its size is checked before any entry is
// stored.
Reply GcuTerminal::uploadUsers(const std::vector<std::uint8_t>& payload) {
    return users_.upload(payload) ? Reply{} : bad();
}

// The whole payload is the identifier to look for.
Reply GcuTerminal::deleteUser(const std::vector<std::uint8_t>& payload) {
    return users_.erase(payload) ? Reply{} : failure(kDetailNoSuchUser);
}

Reply GcuTerminal::queryUser(const std::vector<std::uint8_t>& payload) const {
    const auto user = users_.find(payload);
    return user ? withData(user->packed()) : failure(kDetailNoSuchUser);
}

Reply GcuTerminal::answerFingerprint(const Request& request) {
    const auto& payload = request.payload;
    switch (request.command) {
        case kUploadFingerprints:
            // Takes the user list's widths at the moment of the upload, so setUserFieldWidths also
            // changes how later fingerprint uploads are parsed.
            return fingerprints_.upload(payload, users_.idWidth(), users_.nameWidth()) ? Reply{}
                                                                                       : bad();
        case kQueryFingerprints: {
            auto record = fingerprints_.query(payload);
            return record ? withData(std::move(*record)) : failure(kDetailNoSuchUser);
        }
        case kFingerprintInfo:
            return withData(fingerprints_.infoBlock());
        case kMasterFingerprint:
            return dataOrBad(fingerprints_.master(payload));
        // Reached for the fingerprint module command, the one left of the five that answerSet
        // passes on.
        default:
            return dataOrBad(fingerprints_.module(payload));
    }
}

// Returned by value, as in the other getters, because a reference would outlive the lock.
GcuTerminal::ParameterBlock GcuTerminal::parameterBlock() const {
    std::lock_guard lock(mutex_);
    return parameters_;
}

void GcuTerminal::setParameterBlock(const ParameterBlock& block) {
    std::lock_guard lock(mutex_);
    parameters_ = block;
}

GcuTerminal::InfoBlock GcuTerminal::infoBlock() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void GcuTerminal::setInfoBlock(const InfoBlock& block) {
    std::lock_guard lock(mutex_);
    info_ = block;
}

GcuTerminal::Clock GcuTerminal::clock() const {
    std::lock_guard lock(mutex_);
    return clock_.now();
}

void GcuTerminal::setClock(const Clock& clock) {
    std::lock_guard lock(mutex_);
    clock_.set(clock);
}

void GcuTerminal::setClock(const Clock& clock, NodeClock::Mode mode) {
    std::lock_guard lock(mutex_);
    clock_.set(clock, mode);
}

NodeClock::Mode GcuTerminal::clockMode() const {
    std::lock_guard lock(mutex_);
    return clock_.mode();
}

std::vector<std::uint8_t> GcuTerminal::eeprom(std::uint16_t address, std::size_t count) const {
    std::lock_guard lock(mutex_);
    return readWrapped(eeprom_, address, count);
}

void GcuTerminal::setEeprom(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    writeWrapped(eeprom_, address, bytes);
}

std::vector<std::uint8_t> GcuTerminal::sram(std::uint16_t address, std::size_t count) const {
    std::lock_guard lock(mutex_);
    return readWrapped(sram_, address, count);
}

void GcuTerminal::setSram(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    writeWrapped(sram_, address, bytes);
}

std::vector<std::uint8_t> GcuTerminal::cardReaderSetting() const {
    std::lock_guard lock(mutex_);
    return cardReader_;
}

void GcuTerminal::setCardReaderSetting(const std::vector<std::uint8_t>& setting) {
    std::lock_guard lock(mutex_);
    cardReader_ = setting;
}

std::vector<std::uint8_t> GcuTerminal::tableMemory(std::size_t offset, std::size_t count) const {
    std::lock_guard lock(mutex_);
    return readCut(tables_, offset, count);
}

void GcuTerminal::setTableMemory(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    writeCut(tables_, offset, bytes);
}

int GcuTerminal::remoteOpenings() const {
    std::lock_guard lock(mutex_);
    return remoteOpenings_;
}

std::optional<std::uint8_t> GcuTerminal::initialValue() const {
    std::lock_guard lock(mutex_);
    return initialValue_;
}

// Applies to later uploads; users already listed keep their fields as they are.
void GcuTerminal::setUserFieldWidths(std::size_t idWidth, std::size_t nameWidth) {
    std::lock_guard lock(mutex_);
    users_.setFieldWidths(idWidth, nameWidth);
}

std::size_t GcuTerminal::userIdWidth() const {
    std::lock_guard lock(mutex_);
    return users_.idWidth();
}

std::size_t GcuTerminal::userNameWidth() const {
    std::lock_guard lock(mutex_);
    return users_.nameWidth();
}

std::vector<GcuUserEntry> GcuTerminal::users() const {
    std::lock_guard lock(mutex_);
    return users_.entries();
}

// Bypasses the width checks of an upload, so an entry may have fields of other lengths and is
// returned that way by a query.
void GcuTerminal::addUser(const GcuUserEntry& entry) {
    std::lock_guard lock(mutex_);
    users_.insert(entry);
}

std::vector<std::uint8_t> GcuTerminal::store(GcuStore which) const {
    std::lock_guard lock(mutex_);
    return stores_.contents(which);
}

void GcuTerminal::setStore(GcuStore which, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    stores_.setContents(which, std::move(bytes));
}

void GcuTerminal::appendEvent(const GcuEventRecord& record) {
    std::lock_guard lock(mutex_);
    // The width is read under the same lock as the append, so a parameter write cannot slip in
    // between.
    stores_.appendEvent(record, parameters_[kParameterNameLengthOffset]);
}

void GcuTerminal::setDumpBlockSize(std::size_t fileBytes) {
    std::lock_guard lock(mutex_);
    stores_.setBlockSize(fileBytes);
}

std::size_t GcuTerminal::dumpBlockSize() const {
    std::lock_guard lock(mutex_);
    return stores_.blockSize();
}

void GcuTerminal::fillDemoStores() {
    std::lock_guard lock(mutex_);
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    cynor::sim::fillDemoStores(stores_, parameters_[kParameterNameLengthOffset]);
}

GcuModel GcuTerminal::model() const {
    std::lock_guard lock(mutex_);
    return events_.model();
}

void GcuTerminal::setModel(GcuModel model) {
    std::lock_guard lock(mutex_);
    events_.setModel(model);
}

void GcuTerminal::injectEvent(const GcuEvent& event) {
    std::lock_guard lock(mutex_);
    events_.inject(event);
}

std::size_t GcuTerminal::pendingEvents() const {
    std::lock_guard lock(mutex_);
    return events_.pending();
}

std::vector<GcuEvent> GcuTerminal::queuedEvents() const {
    std::lock_guard lock(mutex_);
    return events_.queued();
}

std::vector<GcuFingerprintUser> GcuTerminal::fingerprintUsers() const {
    std::lock_guard lock(mutex_);
    return fingerprints_.users();
}

void GcuTerminal::addFingerprintUser(const GcuFingerprintUser& user) {
    std::lock_guard lock(mutex_);
    fingerprints_.store(user);
}

GcuFingerprints::MasterFingerprint GcuTerminal::masterFingerprint() const {
    std::lock_guard lock(mutex_);
    return fingerprints_.masterFingerprint();
}

void GcuTerminal::setMasterFingerprint(const GcuFingerprints::MasterFingerprint& master) {
    std::lock_guard lock(mutex_);
    fingerprints_.setMasterFingerprint(master);
}

GcuFingerprints::InfoBlock GcuTerminal::fingerprintInfo() const {
    std::lock_guard lock(mutex_);
    return fingerprints_.infoBlock();
}

void GcuTerminal::setFingerprintInfo(const GcuFingerprints::InfoBlock& info) {
    std::lock_guard lock(mutex_);
    fingerprints_.setInfoBlock(info);
}

void GcuTerminal::setFingerprint527(bool terminal527) {
    std::lock_guard lock(mutex_);
    fingerprints_.setTerminal527(terminal527);
}

bool GcuTerminal::fingerprint527() const {
    std::lock_guard lock(mutex_);
    return fingerprints_.terminal527();
}

}  // namespace cynor::sim
