#include "terminal_source.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>
#include <cstdio>

namespace cynor::gateway {
namespace {

int twoDigits(const std::string& text, std::size_t at) {
    if (text.size() < at + 2) return -1;
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

CollectedRecord eventRecord(const cynor::Event& event) {
    CollectedRecord out;
    out.kind = RecordKind::Event;
    // "20yymmdd" and "hhmmss"
    out.dateTime = isoDateTime(2000 + twoDigits(event.date, 2), twoDigits(event.date, 4),
                               twoDigits(event.date, 6), twoDigits(event.time, 0),
                               twoDigits(event.time, 2), twoDigits(event.time, 4));
    out.fields = {{"flagBit", event.flagBit},   {"flagLow", event.flagLow},
                  {"flagHigh", event.flagHigh}, {"codeA", event.codeA},
                  {"codeB", event.codeB},       {"text", event.text}};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&event.raw);
    out.raw.assign(bytes, bytes + sizeof event.raw);
    return out;
}

std::string hexText(const cynor::Bytes& bytes) {
    std::string out;
    char pair[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        out += pair;
    }
    return out;
}

CollectedRecord logRecord(const cynor::LogRecord& record, bool compressed) {
    CollectedRecord out;
    out.kind = RecordKind::Log;
    // "20YY/MM/DD hh:mm:ss"
    const std::string& t = record.dateTime;
    out.dateTime = isoDateTime(2000 + twoDigits(t, 2), twoDigits(t, 5), twoDigits(t, 8),
                               twoDigits(t, 11), twoDigits(t, 14), twoDigits(t, 17));
    out.fields = {{"code", record.code},
                  {"flag", record.flag},
                  {"card", compressed ? record.card : hexText(record.cardBytes)},
                  {"node", std::stoi(record.node.empty() ? "0" : record.node, nullptr, 16)}};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record.raw);
    out.raw.assign(bytes, bytes + sizeof record.raw);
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
        const int handle = channel->handle();
        auto option = [&](int which, int value, const char* name) {
            const int rc = CYNORSetChannelOption(handle, which, value);
            if (rc != 0) throw cynor::Error(name, rc, CYNORLastErrorText());
        };
        if (config_.family == Family::Gcu) {
            option(CYNOR_OPTION_UNIT_ADDRESS, config_.unit, "unit address");
        }
        option(CYNOR_OPTION_PACING,
               config_.pacing == Pacing::Reply ? CYNOR_PACING_REPLY : CYNOR_PACING_PRESCRIBED,
               "pacing");
        option(CYNOR_OPTION_GAP_MS, config_.gapMs, "gap");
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

std::vector<CollectedRecord> TerminalSource::pollEvents() {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        const cynor::GcuTerminal terminal(
            *channel_, config_.unit,
            config_.model == 437 ? cynor::Model::QEL437 : cynor::Model::QEL412, config_.timeout);
        std::vector<CollectedRecord> out;
        for (const cynor::Event& event : terminal.pollEvents()) out.push_back(eventRecord(event));
        return out;
    } catch (const std::exception& error) {
        fail(error);
    }
}

std::optional<std::vector<CollectedRecord>> TerminalSource::readLogRecords(
    int address, std::vector<std::uint8_t>& carry) {
    if (!isOpen()) throw SourceError("channel not open");
    try {
        const cynor::NodeTerminal terminal(*channel_, config_.node, config_.timeout);
        std::vector<CollectedRecord> out;
        for (const cynor::LogRecord& record :
             terminal.readLogRecords(address, config_.compressedLog, carry)) {
            out.push_back(logRecord(record, config_.compressedLog));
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
            const auto time = isoDateTime(clock.year, clock.month, clock.day, clock.hour,
                                          clock.minute, clock.second);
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
        return {{"info", hexText(bytes)},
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
