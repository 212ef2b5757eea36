#include "terminal_source.h"

#include <arpa/inet.h>
#include <json_records.h>
#include <netdb.h>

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

cynor::Model modelOf(const TerminalConfig& config) {
    return config.model == 437 ? cynor::Model::QEL437 : cynor::Model::QEL412;
}

// An event as the library wrote it. One whose date and time are not real (a reply of the other
// model's layout) is kept with its raw record and the reason, since the terminal has let go
// of it.
CollectedRecord eventRecord(const cynor::CheckedEvent& event, const std::string& terminal) {
    CollectedRecord out;
    out.kind = RecordKind::Event;
    const cynor::ByteView bytes = event.bytes();
    out.raw.assign(bytes.begin(), bytes.end());
    if (event.ok()) {
        out.dateTime = isoOf(event.value->time);
        out.fields = cynor::json::eventJson(*event.value, terminal);
        return out;
    }
    const CYNOREventRecord& raw = event.raw;
    out.fields = {{"terminal", terminal},
                  {"time", nullptr},
                  {"flagBit", raw.FlagBit},
                  {"flagLow", raw.FlagLow},
                  {"flagHigh", raw.FlagHigh},
                  {"codeA", raw.CodeA},
                  {"codeB", raw.CodeB},
                  {"text", fieldText(raw.Text)},
                  {"mismatch", event.mismatch->cause()}};
    return out;
}

// A log entry as the library wrote it; one whose time stamp is not real is kept likewise,
// its card as the record holds it.
CollectedRecord logRecord(const cynor::CheckedLogRecord& entry, bool compressed,
                          const std::string& terminal) {
    CollectedRecord out;
    out.kind = RecordKind::Log;
    const cynor::ByteView bytes = entry.bytes();
    out.raw.assign(bytes.begin(), bytes.end());
    if (entry.ok()) {
        out.dateTime = isoOf(entry.value->time);
        out.fields = cynor::json::logRecordJson(*entry.value, compressed, terminal);
        return out;
    }
    const CYNORTextLogRecord& raw = entry.raw;
    std::size_t length = sizeof raw.Card;
    while (length > 0 && raw.Card[length - 1] == '\0') --length;
    const cynor::Bytes card(raw.Card, raw.Card + length);
    out.fields = {{"terminal", terminal},
                  {"time", nullptr},
                  {"code", raw.Code},
                  {"flag", raw.Flag},
                  {"card", compressed ? fieldText(raw.Card) : cynor::json::decimalOfBytes(card)},
                  {"cardRaw", compressed ? fieldText(raw.Card) : cynor::json::hexOfBytes(card)},
                  {"cardForm", compressed ? "digits" : "bytes"},
                  {"node", std::strtol(fieldText(raw.Node).c_str(), nullptr, 16)},
                  {"mismatch", entry.mismatch->cause()}};
    return out;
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

// Every event of the reply, one whose date is not real among them: the terminal has handed
// them over, so the gateway keeps them, raw bytes and all, marked with the reason.
std::vector<CollectedRecord> TerminalSource::pollEvents() {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        const cynor::GcuTerminal gcu(*channel_, config_.unit, modelOf(config_), config_.timeout);
        std::vector<CollectedRecord> out;
        for (const cynor::CheckedEvent& event : gcu.pollEventRecords()) {
            out.push_back(eventRecord(event, config_.name));
        }
        return out;
    } catch (const std::exception& error) {
        fail(error);
    }
}

std::optional<std::vector<CollectedRecord>> TerminalSource::readLogRecords(
    int address, std::vector<std::uint8_t>& carry) {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        const cynor::NodeTerminal node(*channel_, config_.node, config_.timeout);
        std::vector<CollectedRecord> out;
        for (const cynor::CheckedLogRecord& entry :
             node.readLogEntries(address, config_.compressedLog, carry)) {
            out.push_back(logRecord(entry, config_.compressedLog, config_.name));
        }
        return out;
    } catch (const cynor::Error& error) {
        // Past the end of the log memory the terminal hands over fewer bytes than an entry.
        if (error.code() == CYNOR_E_REPLY_DATA_SHORT) return std::nullopt;
        fail(error);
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
