#include "terminal_source.h"

#include <arpa/inet.h>
#include <json_records.h>
#include <netdb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace cynor::gateway {
namespace {

// A text field of a library record: up to its first NUL, never past the field.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}

std::optional<std::string> isoOf(const cynor::Clock& clock) {
    return isoDateTime(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second);
}

template <typename Record>
std::vector<std::uint8_t> bytesOf(const Record& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    return {bytes, bytes + sizeof record};
}

// An event as the library wrote it. One whose date and time are not real (a reply of the other
// model's layout) is kept with its raw record and the reason, since the terminal has let go
// of it.
CollectedRecord eventRecord(const CYNOREventRecord& raw, const std::string& terminal,
                            const std::string& operation, const std::string& model) {
    CollectedRecord out;
    out.kind = RecordKind::Event;
    out.raw = bytesOf(raw);
    try {
        const cynor::Event event = cynor::Event::from(raw, operation, model);
        out.dateTime = isoOf(event.time);
        out.fields = cynor::json::eventJson(event, terminal);
    } catch (const cynor::MismatchError& error) {
        out.fields = {{"terminal", terminal},     {"time", nullptr},
                      {"flagBit", raw.FlagBit},   {"flagLow", raw.FlagLow},
                      {"flagHigh", raw.FlagHigh}, {"codeA", raw.CodeA},
                      {"codeB", raw.CodeB},       {"text", fieldText(raw.Text)},
                      {"mismatch", error.cause()}};
    }
    return out;
}

// A log entry as the library wrote it; one whose time stamp is not real is kept likewise,
// its card as the record holds it.
CollectedRecord logRecord(const CYNORTextLogRecord& raw, bool compressed,
                          const std::string& terminal) {
    CollectedRecord out;
    out.kind = RecordKind::Log;
    out.raw = bytesOf(raw);
    try {
        const cynor::LogRecord record =
            cynor::LogRecord::from(raw, compressed, "qelGetLogRecordCall");
        out.dateTime = isoOf(record.time);
        out.fields = cynor::json::logRecordJson(record, compressed, terminal);
    } catch (const cynor::MismatchError& error) {
        std::size_t length = sizeof raw.Card;
        while (length > 0 && raw.Card[length - 1] == '\0') --length;
        const cynor::Bytes card(raw.Card, raw.Card + length);
        out.fields = {
            {"terminal", terminal},
            {"time", nullptr},
            {"code", raw.Code},
            {"flag", raw.Flag},
            {"card", compressed ? fieldText(raw.Card) : cynor::json::decimalOfBytes(card)},
            {"cardRaw", compressed ? fieldText(raw.Card) : cynor::json::hexOfBytes(card)},
            {"cardForm", compressed ? "digits" : "bytes"},
            {"node", std::strtol(fieldText(raw.Node).c_str(), nullptr, 16)},
            {"mismatch", error.cause()}};
    }
    return out;
}

void check(int code, const char* operation, int detail = 0) {
    if (code == 0) return;
    throw cynor::Error(
        operation, code, CYNORLastErrorText(),
        code == CYNOR_E_STATUS1_OR_BAD_NAME ? std::optional<int>(detail) : std::nullopt);
}

}  // namespace

std::optional<std::string> isoDateTime(int year, int month, int day, int hour, int minute,
                                       int second) {
    using namespace std::chrono;
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const year_month_day date{std::chrono::year{year}, std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    if (year < 2000 || year > 2099 || !date.ok() || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return text;
}

TerminalSource::TerminalSource(const TerminalConfig& config, int comNumber)
    : config_(config), comNumber_(comNumber) {}

TerminalSource::~TerminalSource() = default;

void TerminalSource::fail(const std::exception& error) const { throw SourceError(error.what()); }

// The library takes dotted IPv4 addresses only; names are looked up here.
std::string TerminalSource::dottedAddress() const {
    in_addr parsed{};
    if (inet_pton(AF_INET, config_.host.c_str(), &parsed) == 1) return config_.host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(config_.host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        throw SourceError("host " + config_.host + " not found: " + gai_strerror(rc));
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    return text;
}

void TerminalSource::open() {
    close();
    try {
        auto channel = std::make_unique<cynor::Channel>(
            config_.isSerial() ? cynor::Channel::serialDevice(config_.serialDevice,
                                                              config_.serialSpeed, comNumber_)
                               : cynor::Channel::tcp(dottedAddress(), config_.port));
        // Frames on this channel carry this terminal's unit address whatever other threads
        // send, so every worker runs its exchanges on its own.
        if (config_.family == Family::Gcu) channel->setUnitAddress(config_.unit);
        channel->setPacing(config_.pacing == Pacing::Reply ? cynor::Pacing::Reply
                                                           : cynor::Pacing::Prescribed);
        channel->setGap(Milliseconds(config_.gapMs));
        channel_ = std::move(channel);
    } catch (const SourceError&) {
        throw;
    } catch (const std::exception& error) {
        fail(error);
    }
}

void TerminalSource::close() {
    if (!channel_) return;
    try {
        channel_->close();
    } catch (const std::exception&) {
        // The slot is free all the same; the next open starts afresh.
    }
    channel_.reset();
}

// The export is called here rather than GcuTerminal::pollEvents(), which refuses a whole
// reply when one event's date is not real: the terminal has handed those events over, so the
// gateway keeps them, raw bytes and all, marked with the reason.
std::vector<CollectedRecord> TerminalSource::pollEvents() {
    if (!isOpen()) throw SourceError("channel not open");
    const bool qel437 = config_.model == 437;
    const char* operation = qel437 ? "vqQEL437PollingData" : "vqQEL412PollingData";
    const std::string model = qel437 ? "QEL437" : "QEL412";
    try {
        std::vector<CYNOREventRecord> records(CYNOR_EVENT_RECORDS_SIZE);
        int count = 0;
        int detail = 0;
        const unsigned timeout = static_cast<unsigned>(config_.timeout.count());
        const int handle = channel_->handle();
        check(qel437 ? vqQEL437PollingData(handle, cynor::GcuTerminal::kDefaultPollCommand,
                                           records.data(), &count, &detail, timeout)
                     : vqQEL412PollingData(handle, cynor::GcuTerminal::kDefaultPollCommand,
                                           records.data(), &count, &detail, timeout),
              operation, detail);
        const auto n = static_cast<std::size_t>(std::clamp(count, 0, CYNOR_EVENT_RECORDS_SIZE));
        std::vector<CollectedRecord> out;
        for (std::size_t i = 0; i < n; ++i) {
            // A reply whose events would be shorter than a byte announces events and writes
            // none: there is nothing of them to keep.
            if (records[i].Date[0] == '\0') {
                throw SourceError(std::string(operation) + ": the reply announces " +
                                  std::to_string(n) + " events but carries bytes for " +
                                  std::to_string(i) + " (is the model " + model + " right?)");
            }
            out.push_back(eventRecord(records[i], config_.name, operation, model));
        }
        return out;
    } catch (const SourceError&) {
        throw;
    } catch (const std::exception& error) {
        fail(error);
    }
}

std::optional<std::vector<CollectedRecord>> TerminalSource::readLogRecords(
    int address, std::vector<std::uint8_t>& carry) {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        std::vector<CYNORTextLogRecord> records(CYNOR_LOG_READ_RECORDS_SIZE);
        int count = 0;
        std::array<std::uint8_t, CYNOR_LOG_CARRY_SIZE> carryOut{};
        int carryOutLength = 0;
        const int rc = qelGetLogRecordCall(
            channel_->handle(), config_.node, address, records.data(), &count,
            config_.compressedLog ? 1 : 0, carry.data(), static_cast<int>(carry.size()),
            carryOut.data(), &carryOutLength, static_cast<unsigned>(config_.timeout.count()));
        // Past the end of the log memory the terminal hands over fewer bytes than an entry.
        if (rc == CYNOR_E_REPLY_DATA_SHORT) return std::nullopt;
        check(rc, "qelGetLogRecordCall");
        carry.assign(carryOut.begin(),
                     carryOut.begin() + std::clamp(carryOutLength, 0, CYNOR_LOG_CARRY_SIZE));
        std::vector<CollectedRecord> out;
        const auto n = static_cast<std::size_t>(std::clamp(count, 0, CYNOR_LOG_READ_RECORDS_SIZE));
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(logRecord(records[i], config_.compressedLog, config_.name));
        }
        return out;
    } catch (const std::exception& error) {
        fail(error);
    }
}

void TerminalSource::setClock(const cynor::Clock& clock) {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        if (config_.family == Family::Node) {
            cynor::NodeTerminal(*channel_, config_.node, config_.timeout)
                .setClockText(clock.dateText(), clock.timeText());
        } else {
            cynor::GcuTerminal(*channel_, config_.unit, cynor::Model::QEL412, config_.timeout)
                .setTimeText(clock.dateText(), clock.timeText());
        }
    } catch (const std::exception& error) {
        fail(error);
    }
}

nlohmann::json TerminalSource::readInfo() {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        if (config_.family == Family::Node) {
            const cynor::NodeTerminal node(*channel_, config_.node, config_.timeout);
            const cynor::Clock clock = node.clock();
            const auto time = isoOf(clock);
            return {{"version", node.version()},
                    {"clock", time ? nlohmann::json(*time) : nlohmann::json(nullptr)}};
        }
        const cynor::GcuTerminal gcu(*channel_, config_.unit, cynor::Model::QEL412,
                                     config_.timeout);
        const cynor::InfoBlock info = gcu.info();
        const cynor::Clock clock = gcu.time();
        const auto time =
            isoDateTime(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second);
        const cynor::Bytes bytes(info.bytes.begin(), info.bytes.end());
        return {{"info", cynor::json::hexOfBytes(bytes)},
                {"count", info.dataCount},
                {"clock", time ? nlohmann::json(*time) : nlohmann::json(nullptr)}};
    } catch (const std::exception& error) {
        fail(error);
    }
}

void TerminalSource::openDoor() {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        cynor::GcuTerminal(*channel_, config_.unit, cynor::Model::QEL412, config_.timeout)
            .openDoor();
    } catch (const std::exception& error) {
        fail(error);
    }
}

std::size_t TerminalSource::uploadUsers(const std::vector<UploadUser>& users, int idWidth,
                                        int nameWidth) {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        std::vector<cynor::User> list;
        list.reserve(users.size());
        for (const auto& user : users) list.push_back({user.id, user.value, user.name});
        return cynor::GcuTerminal(*channel_, config_.unit, cynor::Model::QEL412, config_.timeout)
            .uploadUsers(list, cynor::UserFields{idWidth, nameWidth});
    } catch (const std::exception& error) {
        fail(error);
    }
}

}  // namespace cynor::gateway
