// CYNOR for C++: a header-only layer over the C exports of cynor.h.
//
// Channels close themselves, commands return values, failures throw cynor::Error. Every member
// calls the exports; the frames, checksums and record packing stay in the library.
//
//   auto channel = cynor::Channel::tcp("192.168.1.20", 4001);
//   cynor::NodeTerminal node(channel, 1);
//   cynor::Clock clock = node.clock();
//   node.setClock(cynor::Clock::now());
//
//   cynor::GcuTerminal gcu(channel, 1, cynor::Model::QEL412);
//   for (const cynor::Event& event : gcu.pollEvents()) { ... }
//
// Threads: one channel is used by one thread at a time (the exports' rule). The GCU unit address
// is one process-wide value of the library: every GcuTerminal call sets it (vqSetGcuID) before
// its exchange, so GcuTerminals with different unit ids must not be used from different threads
// at the same time.
#ifndef CYNOR_HPP
#define CYNOR_HPP

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cynor.h"

namespace cynor {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Milliseconds = std::chrono::milliseconds;

// The per-read time-out the terminals are given unless a caller sets another.
inline constexpr Milliseconds kDefaultTimeout{1000};

// ---- Errors ---------------------------------------------------------------------------------

// A failed export: its result code, the code's meaning (CYNORResultText) and the cause the
// library recorded for the calling thread (CYNORLastErrorText), plus the GCU error detail when
// the terminal answered with status 1.
class Error : public std::runtime_error {
public:
    Error(std::string operation, int code, std::string cause,
          std::optional<int> errorDetail = std::nullopt)
        : std::runtime_error(describe(operation, code, cause, errorDetail)),
          operation_(std::move(operation)),
          code_(code),
          meaning_(CYNORResultText(code)),
          cause_(std::move(cause)),
          errorDetail_(errorDetail) {}

    int code() const noexcept { return code_; }
    // The export (or member) that failed, e.g. "qelGetDateTime".
    const std::string& operation() const noexcept { return operation_; }
    // CYNORResultText(code()).
    const std::string& meaning() const noexcept { return meaning_; }
    // CYNORLastErrorText() right after the failure; may be empty.
    const std::string& cause() const noexcept { return cause_; }
    // The terminal's 16-bit detail of a GCU status-1 reply (code 1001), if there was one.
    std::optional<int> errorDetail() const noexcept { return errorDetail_; }

private:
    static std::string describe(const std::string& operation, int code, const std::string& cause,
                                std::optional<int> errorDetail) {
        std::string text = operation + ": " + std::to_string(code) + " " + CYNORResultText(code);
        if (errorDetail) text += " (error detail " + std::to_string(*errorDetail) + ")";
        if (!cause.empty()) text += ": " + cause;
        return text;
    }

    std::string operation_;
    int code_;
    std::string meaning_;
    std::string cause_;
    std::optional<int> errorDetail_;
};

namespace detail {

// Throws for a non-zero result; the last-error text is taken before anything else is called.
inline void check(int code, const char* operation, std::optional<int> errorDetail = std::nullopt) {
    if (code == CYNOR_OK) return;
    std::string cause = CYNORLastErrorText();
    if (code != CYNOR_E_STATUS1_OR_BAD_NAME) errorDetail.reset();
    throw Error(operation, code, std::move(cause), errorDetail);
}

// An error found before any export was called (an argument the C layout cannot carry).
[[noreturn]] inline void refuse(const char* operation, int code, std::string cause) {
    throw Error(operation, code, std::move(cause));
}

inline unsigned timeoutArgument(Milliseconds timeout) {
    if (timeout.count() <= 0) return 0;
    if (timeout.count() > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
    return static_cast<unsigned>(timeout.count());
}

inline int lengthArgument(std::size_t size, const char* operation) {
    if (size > 0x7FFFFFFFu) refuse(operation, CYNOR_E_PAYLOAD_TOO_LONG, "input too long");
    return static_cast<int>(size);
}

// Text up to the first NUL within the field.
inline std::string fieldText(const char* field, std::size_t size) {
    const char* end = std::find(field, field + size, '\0');
    return std::string(field, end);
}

// Copies text into a fixed field that must keep a terminating NUL.
inline bool copyText(std::string_view text, char* field, std::size_t size) {
    if (text.size() >= size || text.find('\0') != std::string_view::npos) return false;
    std::fill(field, field + size, '\0');
    std::copy(text.begin(), text.end(), field);
    return true;
}

inline int twoDigits(std::string_view text, std::size_t at) {
    if (text.size() < at + 2) return 0;
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace detail

// Short English meaning of a result code.
inline std::string resultText(int code) { return CYNORResultText(code); }
// The library's version, "MAJOR.MINOR.PATCH".
inline std::string libraryVersion() { return CYNORVersion(); }

// Linux: makes "COMn" open devicePath (e.g. /dev/ttyUSB0 or a pseudo-terminal); an empty path
// removes the mapping. The mapping is process-wide. Windows: maps nothing.
inline void mapSerialPort(int comNumber, const std::string& devicePath) {
    detail::check(CYNORMapSerialPort(comNumber, devicePath.empty() ? nullptr : devicePath.c_str()),
                  "CYNORMapSerialPort");
}

// ---- Tracing --------------------------------------------------------------------------------

enum class TraceDirection { Written = CYNOR_TRACE_WRITTEN, Read = CYNOR_TRACE_READ };

// One piece of bytes moved over a channel; bytes are valid during the call only.
struct TracePiece {
    int handle;
    TraceDirection direction;
    ByteView bytes;
    std::uint64_t timeMicroseconds;  // monotonic
};

// Receives every piece of bytes the library moves while it exists (the trace callback of the
// process; one Tracer at a time). The function runs on the thread that moves the bytes.
class Tracer {
public:
    explicit Tracer(std::function<void(const TracePiece&)> receiver)
        : receiver_(std::make_unique<std::function<void(const TracePiece&)>>(std::move(receiver))) {
        detail::check(CYNORSetTraceCallback(&Tracer::deliver, receiver_.get()),
                      "CYNORSetTraceCallback");
    }
    ~Tracer() { CYNORSetTraceCallback(nullptr, nullptr); }
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

private:
    static void CYNOR_CALL deliver(void* context, int handle, int direction,
                                   const unsigned char* bytes, int length,
                                   unsigned long long timeMicroseconds) {
        auto* receiver = static_cast<std::function<void(const TracePiece&)>*>(context);
        const TracePiece piece{handle, static_cast<TraceDirection>(direction),
                               ByteView(bytes, static_cast<std::size_t>(length)), timeMicroseconds};
        try {
            (*receiver)(piece);
        } catch (...) {
            // Nothing may unwind into the library.
        }
    }

    std::unique_ptr<std::function<void(const TracePiece&)>> receiver_;
};

// ---- Channels -------------------------------------------------------------------------------

// Settings of a TCP open beyond address and port.
struct TcpOptions {
    std::string localAddress;           // bind to this address when localPort is above 128
    int localPort = 0;                  // 128 or less: no bind
    Milliseconds connectTimeout{5000};  // how long the connection may take
};

// An open channel; closes in its destructor. Move-only.
class Channel {
public:
    Channel() = default;
    // Takes over a handle from CYNOROpenChannel and the like.
    static Channel adopt(int handle) { return Channel(handle); }

    // A TCP connection to a terminal's dotted IPv4 address (no name lookup).
    static Channel tcp(const std::string& address, std::uint16_t port) {
        int handle = 0;
        detail::check(CYNOROpenChannel(&handle, address.c_str(), port), "CYNOROpenChannel");
        return Channel(handle);
    }
    // The same with a bind address and a connect time-out (open mode 1).
    static Channel tcp(const std::string& address, std::uint16_t port, const TcpOptions& options) {
        return openEx2(address, port, 1, options);
    }
    // Mode 2: also watches the new connection for up to 1000 ms and fails with 1202 when the
    // terminal drops it.
    static Channel tcpWatched(const std::string& address, std::uint16_t port,
                              const TcpOptions& options = {}) {
        return openEx2(address, port, 2, options);
    }
    // A serial port by its name, "COM1" to "COM255" (any case), 8N1 at baud.
    static Channel serial(const std::string& name, int baud) {
        int handle = 0;
        detail::check(CYNOROpenChannel(&handle, name.c_str(), baud), "CYNOROpenChannel");
        return Channel(handle);
    }
    // Linux: maps comNumber to devicePath (process-wide, see mapSerialPort) and opens it.
    static Channel serialDevice(const std::string& devicePath, int baud, int comNumber = 255) {
        mapSerialPort(comNumber, devicePath);
        return serial("COM" + std::to_string(comNumber), baud);
    }

    Channel(Channel&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    Channel& operator=(Channel&& other) noexcept {
        if (this != &other) {
            closeQuietly();
            handle_ = std::exchange(other.handle_, 0);
        }
        return *this;
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() { closeQuietly(); }

    int handle() const noexcept { return handle_; }
    bool isOpen() const noexcept { return handle_ != 0; }
    explicit operator bool() const noexcept { return isOpen(); }

    // Gives the handle up without closing it.
    int release() noexcept { return std::exchange(handle_, 0); }
    // Closes now (after the library's 100 ms pause); throws when closing fails.
    void close() {
        if (handle_ == 0) return;
        const int handle = std::exchange(handle_, 0);
        detail::check(CYNORCloseChannel(handle), "CYNORCloseChannel");
    }

    // Raw bytes: what arrives within the time-out, at most maxBytes (0: the library's 65530,
    // of which a serial read takes at most 280). Throws 1003 when nothing arrived.
    Bytes read(std::size_t maxBytes = 0, Milliseconds timeout = kDefaultTimeout) const {
        const std::size_t capacity = maxBytes == 0 ? 65530 : std::min<std::size_t>(maxBytes, 65530);
        Bytes buffer(capacity + 1);
        int length = static_cast<int>(capacity);
        detail::check(
            CYNORReadData(handle_, buffer.data(), &length, detail::timeoutArgument(timeout)),
            "CYNORReadData");
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }
    std::size_t write(ByteView bytes) const {
        int written = 0;
        detail::check(
            CYNORWriteData(handle_, bytes.data(),
                           detail::lengthArgument(bytes.size(), "CYNORWriteData"), &written, 0),
            "CYNORWriteData");
        return static_cast<std::size_t>(written);
    }
    // Discards a serial port's pending bytes; on TCP drops the bytes already waiting.
    void clear() const { detail::check(CYNORClearBuffer(handle_), "CYNORClearBuffer"); }

private:
    explicit Channel(int handle) : handle_(handle) {}

    static Channel openEx2(const std::string& address, std::uint16_t port, int mode,
                           const TcpOptions& options) {
        int handle = 0;
        const std::string& local = options.localAddress.empty() ? address : options.localAddress;
        detail::check(
            vqOpenChannelEX2(&handle, address.c_str(), port, mode, local.c_str(), options.localPort,
                             detail::timeoutArgument(options.connectTimeout)),
            "vqOpenChannelEX2");
        return Channel(handle);
    }

    void closeQuietly() noexcept {
        if (handle_ != 0) CYNORCloseChannel(std::exchange(handle_, 0));
    }

    int handle_ = 0;
};

// ---- Clock ------------------------------------------------------------------------------------

// A terminal's clock: a local date and time without a time zone, as the terminal keeps it.
struct Clock {
    int year = 2000;  // 2000 to 2099
    int month = 1;
    int day = 1;
    int weekday = 0;  // as the terminal counts; fromLocal and now give 0 = Sunday to 6
    int hour = 0;
    int minute = 0;
    int second = 0;

    // The texts the exports exchange: "20YYMMDDW" and "hhmmss".
    std::string dateText() const {
        char text[24];
        std::snprintf(text, sizeof text, "20%02d%02d%02d%X", year % 100, month, day,
                      static_cast<unsigned>(weekday & 0xFF));
        return text;
    }
    std::string timeText() const {
        char text[16];
        std::snprintf(text, sizeof text, "%02d%02d%02d", hour, minute, second);
        return text;
    }
    // "YYYY-MM-DD hh:mm:ss".
    std::string text() const {
        char out[40];
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                      minute, second);
        return out;
    }

    // Reads the exports' texts; fields that are not decimal digits (a terminal clock that is
    // not valid BCD) read as -1.
    static Clock fromTexts(std::string_view date, std::string_view time) {
        Clock clock;
        const int yy = detail::twoDigits(date, 2);
        clock.year = yy < 0 ? -1 : 2000 + yy;
        clock.month = detail::twoDigits(date, 4);
        clock.day = detail::twoDigits(date, 6);
        clock.weekday = -1;
        if (date.size() > 8 && date[8] != ' ') {
            clock.weekday =
                static_cast<int>(std::strtol(std::string(date.substr(8)).c_str(), nullptr, 16));
        }
        clock.hour = detail::twoDigits(time, 0);
        clock.minute = detail::twoDigits(time, 2);
        clock.second = detail::twoDigits(time, 4);
        return clock;
    }

    bool valid() const {
        using namespace std::chrono;
        const year_month_day date{std::chrono::year{year}, std::chrono::month(month),
                                  std::chrono::day(day)};
        return year >= 2000 && year <= 2099 && date.ok() && hour >= 0 && hour < 24 && minute >= 0 &&
               minute < 60 && second >= 0 && second < 60;
    }

    std::chrono::local_seconds localTime() const {
        using namespace std::chrono;
        const local_days date{std::chrono::year{year} / month / day};
        return date + hours{hour} + minutes{minute} + seconds{second};
    }

    static Clock fromLocal(std::chrono::local_seconds time) {
        using namespace std::chrono;
        const local_days date = floor<days>(time);
        const year_month_day ymd{date};
        const hh_mm_ss<seconds> clockTime{time - date};
        Clock clock;
        clock.year = static_cast<int>(ymd.year());
        clock.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
        clock.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
        clock.weekday = static_cast<int>(std::chrono::weekday{date}.c_encoding());
        clock.hour = static_cast<int>(clockTime.hours().count());
        clock.minute = static_cast<int>(clockTime.minutes().count());
        clock.second = static_cast<int>(clockTime.seconds().count());
        return clock;
    }

    // The host's local time now.
    static Clock now() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
#if defined(_WIN32)
        localtime_s(&local, &now);
#else
        localtime_r(&now, &local);
#endif
        Clock clock;
        clock.year = local.tm_year + 1900;
        clock.month = local.tm_mon + 1;
        clock.day = local.tm_mday;
        clock.weekday = local.tm_wday;
        clock.hour = local.tm_hour;
        clock.minute = local.tm_min;
        clock.second = local.tm_sec;
        return clock;
    }

    friend bool operator==(const Clock&, const Clock&) = default;
};

// ---- Node-addressed terminals ----------------------------------------------------------------

// One transaction-log entry as text.
struct LogRecord {
    int code = 0;          // 1 to 4
    int flag = 0;          // 0 or 1
    std::string dateTime;  // "20YY/MM/DD hh:mm:ss"
    // Compressed mode: the card number as digits. Uncompressed mode: empty.
    std::string card;
    // Uncompressed mode: the raw card bytes, without the record's trailing zero bytes.
    // Compressed mode: empty.
    Bytes cardBytes;
    std::string node;  // four hexadecimal digits
    CYNORTextLogRecord raw{};

    static LogRecord from(const CYNORTextLogRecord& record, bool compressed) {
        LogRecord out;
        out.raw = record;
        out.code = record.Code;
        out.flag = record.Flag;
        out.dateTime = detail::fieldText(record.DateTime, sizeof record.DateTime);
        out.node = detail::fieldText(record.Node, sizeof record.Node);
        if (compressed) {
            out.card = detail::fieldText(record.Card, sizeof record.Card);
        } else {
            std::size_t length = sizeof record.Card;
            while (length > 0 && record.Card[length - 1] == '\0') --length;
            out.cardBytes.assign(record.Card, record.Card + length);
        }
        return out;
    }
};

// The node-addressed terminal with node number `node` on a channel. The channel must outlive
// it.
class NodeTerminal {
public:
    // The command byte of a log poll unless a caller gives another.
    static constexpr std::uint8_t kDefaultPollCommand = 1;

    NodeTerminal(const Channel& channel, int node, Milliseconds timeout = kDefaultTimeout)
        : channel_(&channel), node_(node), timeout_(timeout) {}

    int node() const noexcept { return node_; }
    Milliseconds timeout() const noexcept { return timeout_; }
    void setTimeout(Milliseconds timeout) noexcept { timeout_ = timeout; }

    // ---- raw transactions: the whole reply frame
    Bytes transactRead(std::uint8_t command) const {
        return transaction("qelHWReadCommand", &qelHWReadCommand, command, {});
    }
    Bytes transactWrite(std::uint8_t command, ByteView payload) const {
        return transaction("qelHWWriteCommand", &qelHWWriteCommand, command, payload);
    }
    Bytes transactPoll(std::uint8_t command) const {
        Bytes reply(kPollReplyCapacity + 1);
        int length = static_cast<int>(kPollReplyCapacity);
        detail::check(qelPollingCommand(h(), node_, command, reply.data(), &length, t()),
                      "qelPollingCommand");
        reply.resize(static_cast<std::size_t>(length));
        return reply;
    }
    void restart() const { detail::check(qelRestart(h(), node_, t()), "qelRestart"); }

    // ---- clock, memory, version, maintenance
    Clock clock() const {
        char date[16] = {};
        char time[8] = {};
        detail::check(qelGetDateTime(h(), node_, date, time, t()), "qelGetDateTime");
        return Clock::fromTexts(date, time);
    }
    void setClock(const Clock& clock) const { setClockText(clock.dateText(), clock.timeText()); }
    void setClock(std::chrono::local_seconds time) const { setClock(Clock::fromLocal(time)); }
    void setClockText(const std::string& date, const std::string& time) const {
        detail::check(qelSetDateTime(h(), node_, date.c_str(), time.c_str(), t()),
                      "qelSetDateTime");
    }

    // count: 1 to 256.
    Bytes readMemory(int address, int count) const {
        Bytes out(kMemoryOutputSize);
        int length = 0;
        detail::check(qelGetMemoryData(h(), node_, out.data(), &length, address, count, t()),
                      "qelGetMemoryData");
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kMemoryOutputSize)));
        return out;
    }
    // 1 to 256 bytes.
    void writeMemory(int address, ByteView data) const {
        detail::check(
            qelSetMemoryData(h(), node_, data.data(), address,
                             detail::lengthArgument(data.size(), "qelSetMemoryData"), t()),
            "qelSetMemoryData");
    }
    // The 10-character version record, e.g. "QEL4S0 V12". Uses the library's fixed 1000 ms.
    std::string version() const {
        char version[10] = {};
        detail::check(qelGetVersion(h(), node_, version, 0), "qelGetVersion");
        return std::string(version, sizeof version);
    }
    void eraseFlash() const { detail::check(qelEraseFlash(h(), node_, t()), "qelEraseFlash"); }
    void clearLogs() const { detail::check(qelDeleteAllLog(h(), node_, t()), "qelDeleteAllLog"); }
    void clearCards() const {
        detail::check(qelDeleteAllCard(h(), node_, t()), "qelDeleteAllCard");
    }
    void restartSet() const { detail::check(qelRestartSet(h(), node_, t()), "qelRestartSet"); }

    // ---- cards
    // Raw card bytes, at most 14.
    void addCard(ByteView card) const {
        if (card.size() > kMaxCardBytes) {
            detail::refuse("qelAddCard", CYNOR_E_PAYLOAD_TOO_LONG, "a card has at most 14 bytes");
        }
        detail::check(qelAddCard(h(), node_, card.data(), static_cast<int>(card.size()), t()),
                      "qelAddCard");
    }
    void deleteCard(ByteView card) const {
        detail::check(qelDelCard(h(), node_, card.data(),
                                 detail::lengthArgument(card.size(), "qelDelCard"), t()),
                      "qelDelCard");
    }
    // A card number as digits, at most 14, packed two to a byte by the library.
    void addCardDigits(const std::string& digits) const {
        checkDigits(digits, "qelAddZCard");
        detail::check(qelAddZCard(h(), node_, digits.c_str(), static_cast<int>(digits.size()), t()),
                      "qelAddZCard");
    }
    void deleteCardDigits(const std::string& digits) const {
        checkDigits(digits, "qelDelZCard");
        detail::check(qelDelZCard(h(), node_, digits.c_str(), static_cast<int>(digits.size()), t()),
                      "qelDelZCard");
    }
    Bytes readCardMemory(int address) const {
        Bytes out(kCardOutputSize);
        int length = 0;
        detail::check(qelGetCardData(h(), node_, out.data(), &length, address, 0, t()),
                      "qelGetCardData");
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kCardOutputSize)));
        return out;
    }

    // ---- transaction log
    // The newest entries, each returned once by the terminal.
    std::vector<LogRecord> pollLogs(bool compressed,
                                    std::uint8_t command = kDefaultPollCommand) const {
        std::vector<CYNORTextLogRecord> records(kMaxPollRecords);
        int count = 0;
        detail::check(
            qelPolling(h(), node_, command, records.data(), &count, compressed ? 1 : 0, t()),
            "qelPolling");
        return convert(records, count, compressed);
    }
    // The raw log bytes at one log address.
    Bytes readLogData(int address) const {
        Bytes out(kLogOutputSize);
        int length = 0;
        detail::check(qelGetLogData(h(), node_, out.data(), &length, address, 0, t()),
                      "qelGetLogData");
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kLogOutputSize)));
        return out;
    }
    // The records of one log address; carry holds the bytes of an entry cut off at the end of
    // the previous address on the way in, and those of this address on the way out.
    std::vector<LogRecord> readLogRecords(int address, bool compressed, Bytes& carry) const {
        std::vector<CYNORTextLogRecord> records(kMaxLogRecords);
        int count = 0;
        std::array<std::uint8_t, kCarrySize> carryOut{};
        int carryOutLength = 0;
        detail::check(
            qelGetLogRecordCall(h(), node_, address, records.data(), &count, compressed ? 1 : 0,
                                carry.data(), static_cast<int>(carry.size()), carryOut.data(),
                                &carryOutLength, t()),
            "qelGetLogRecordCall");
        carry.assign(carryOut.begin(),
                     carryOut.begin() + std::clamp<int>(carryOutLength, 0, kCarrySize));
        return convert(records, count, compressed);
    }
    // The whole stored log: log addresses 0, 1, 2, ... with the carry passed on, until an
    // address yields no record (the terminal's end marker fills the log after its last entry)
    // or carries fewer bytes than one entry (1010, past the log memory).
    std::vector<LogRecord> readWholeLog(bool compressed) const {
        std::vector<LogRecord> all;
        Bytes carry;
        for (int address = 0; address <= 0xFFFF; ++address) {
            std::vector<LogRecord> records;
            try {
                records = readLogRecords(address, compressed, carry);
            } catch (const Error& error) {
                if (error.code() == CYNOR_E_REPLY_DATA_SHORT) break;
                throw;
            }
            if (records.empty()) break;
            all.insert(all.end(), records.begin(), records.end());
        }
        return all;
    }

private:
    using TransactionExport = int(CYNOR_CALL*)(int, int, int, const unsigned char*, int,
                                               unsigned char*, int*, unsigned int);

    static constexpr std::size_t kReplyCapacity = 276;
    static constexpr std::size_t kPollReplyCapacity = 256;
    static constexpr int kMemoryOutputSize = 254;
    static constexpr int kCardOutputSize = 304;
    static constexpr int kLogOutputSize = 704;
    static constexpr std::size_t kMaxCardBytes = 14;
    static constexpr std::size_t kMaxPollRecords = 255;
    static constexpr std::size_t kMaxLogRecords = 59;
    static constexpr int kCarrySize = 18;

    int h() const noexcept { return channel_->handle(); }
    unsigned t() const noexcept { return detail::timeoutArgument(timeout_); }

    Bytes transaction(const char* name, TransactionExport call, std::uint8_t command,
                      ByteView payload) const {
        Bytes reply(kReplyCapacity + 1);
        int length = static_cast<int>(kReplyCapacity);
        detail::check(
            call(h(), node_, command, payload.data(), detail::lengthArgument(payload.size(), name),
                 reply.data(), &length, t()),
            name);
        reply.resize(static_cast<std::size_t>(length));
        return reply;
    }

    static void checkDigits(const std::string& digits, const char* operation) {
        if (digits.size() > kMaxCardBytes) {
            detail::refuse(operation, CYNOR_E_PAYLOAD_TOO_LONG, "a card has at most 14 digits");
        }
    }

    static std::vector<LogRecord> convert(const std::vector<CYNORTextLogRecord>& records, int count,
                                          bool compressed) {
        std::vector<LogRecord> out;
        const auto n = static_cast<std::size_t>(std::clamp<int>(count, 0, int(records.size())));
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(LogRecord::from(records[i], compressed));
        return out;
    }

    const Channel* channel_;
    int node_;
    Milliseconds timeout_;
};

// ---- GCU-addressed terminals ------------------------------------------------------------------

enum class Model { QEL412 = 412, QEL437 = 437 };

// A user for the upload; the value goes out low byte first.
struct User {
    std::string id;  // at most 15 characters (and at most the id field width)
    std::uint16_t value = 0;
    std::string name;  // at most 15 characters (and at most the name field width)
};

// Field widths of the terminal's user entries.
struct UserFields {
    int idWidth = 8;
    int nameWidth = 8;
};

// One decoded event.
struct Event {
    std::string date;  // "20yymmdd"
    std::string time;  // "hhmmss"
    int flagBit = 0;
    int flagLow = 0;
    int flagHigh = 0;
    int codeA = 0;
    int codeB = 0;
    std::string text;
    CYNOREventRecord raw{};

    static Event from(const CYNOREventRecord& record) {
        Event event;
        event.raw = record;
        event.date = detail::fieldText(record.Date, sizeof record.Date);
        event.time = detail::fieldText(record.Time, sizeof record.Time);
        event.flagBit = record.FlagBit;
        event.flagLow = record.FlagLow;
        event.flagHigh = record.FlagHigh;
        event.codeA = record.CodeA;
        event.codeB = record.CodeB;
        event.text = detail::fieldText(record.Text, sizeof record.Text);
        return event;
    }
};

// A block the terminal returns with its data count (reply byte 9).
template <std::size_t N>
struct DataBlock {
    std::array<std::uint8_t, N> bytes{};
    int dataCount = 0;
};
using ParameterBlock = DataBlock<10>;
using InfoBlock = DataBlock<16>;

template <typename Template>
struct TemplatePair {
    Template first{};
    Template second{};
};
using FingerprintPair = TemplatePair<CYNORFingerprintTemplate>;
using FingerprintPair2 = TemplatePair<CYNORFingerprintTemplate2>;

// Table banks: the plain one and the Ex one 256 bytes higher.
enum class TableBank { Plain, Ex };

// The GCU-addressed terminal with unit address unitId on a channel. The channel must outlive
// it. Every call sets the process-wide unit address first (see the top of this header).
class GcuTerminal {
public:
    static constexpr std::uint8_t kDefaultPollCommand = 1;
    // A user upload carries at most this many payload bytes per request (the terminal's staging
    // size) and at most 255 users (its count byte).
    static constexpr std::size_t kUserBatchPayload = 512;
    static constexpr std::size_t kMaxUsersPerBatch = 255;

    GcuTerminal(const Channel& channel, int unitId, Model model = Model::QEL412,
                Milliseconds timeout = kDefaultTimeout)
        : channel_(&channel), unitId_(unitId), model_(model), timeout_(timeout) {}

    int unitId() const noexcept { return unitId_; }
    Model model() const noexcept { return model_; }
    Milliseconds timeout() const noexcept { return timeout_; }
    void setTimeout(Milliseconds timeout) noexcept { timeout_ = timeout; }

    // ---- raw transactions: the whole reply frame
    Bytes transact(std::uint8_t command, ByteView payload = {}) const {
        Bytes reply(kSetReplyCapacity + 1);
        int length = static_cast<int>(kSetReplyCapacity);
        call("vqQEL412Set", [&](int* detail) {
            return vqQEL412Set(h(), command, payload.data(),
                               detail::lengthArgument(payload.size(), "vqQEL412Set"), reply.data(),
                               &length, detail, t());
        });
        reply.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kSetReplyCapacity)));
        return reply;
    }
    Bytes transactPoll(std::uint8_t command) const {
        Bytes reply(kSetReplyCapacity + 1);
        int length = static_cast<int>(kSetReplyCapacity);
        call("vqQEL412PollingCommand", [&](int* detail) {
            return vqQEL412PollingCommand(h(), command, reply.data(), &length, detail, t());
        });
        reply.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kSetReplyCapacity)));
        return reply;
    }
    Bytes transactDump(ByteView payload) const {
        Bytes reply(kDumpReplySize);
        int length = 0;
        call("vqQEL412Dump", [&](int* detail) {
            return vqQEL412Dump(h(), payload.data(),
                                detail::lengthArgument(payload.size(), "vqQEL412Dump"),
                                reply.data(), &length, detail, t());
        });
        reply.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kDumpReplySize - 1)));
        return reply;
    }

    // ---- configuration
    ParameterBlock readParameters() const {
        ParameterBlock block;
        call("vqQEL412ReadParameter", [&](int* detail) {
            return vqQEL412ReadParameter(h(), block.bytes.data(), &block.dataCount, detail, t());
        });
        return block;
    }
    void writeParameters(ByteView data) const {
        call("vqQEL412WriteParameter", [&](int* detail) {
            return vqQEL412WriteParameter(
                h(), data.data(), detail::lengthArgument(data.size(), "vqQEL412WriteParameter"),
                detail, t());
        });
    }
    // Sends the low byte of value.
    void initialize(int value) const {
        call("vqQEL412Initial",
             [&](int* detail) { return vqQEL412Initial(h(), value, detail, t()); });
    }
    InfoBlock info() const {
        InfoBlock block;
        call("vqQEL412GetInfo", [&](int* detail) {
            return vqQEL412GetInfo(h(), block.bytes.data(), &block.dataCount, detail, t());
        });
        return block;
    }
    void writeEeprom(ByteView data) const {
        call("vqQEL412SetEEPROM", [&](int* detail) {
            return vqQEL412SetEEPROM(h(), data.data(),
                                     detail::lengthArgument(data.size(), "vqQEL412SetEEPROM"),
                                     detail, t());
        });
    }
    // The request bytes are the terminal's (for example an address and a count).
    Bytes readEeprom(ByteView request) const {
        Bytes out(kShortDataSize);
        int length = 0;
        call("vqQEL412ReadEEPROM", [&](int* detail) {
            return vqQEL412ReadEEPROM(h(), request.data(),
                                      detail::lengthArgument(request.size(), "vqQEL412ReadEEPROM"),
                                      out.data(), &length, detail, t());
        });
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kShortDataSize)));
        return out;
    }
    Clock time() const {
        char date[16] = {};
        char clockTime[8] = {};
        call("vqQEL412ReadTime",
             [&](int* detail) { return vqQEL412ReadTime(h(), date, clockTime, detail, t()); });
        return Clock::fromTexts(date, clockTime);
    }
    void setTime(const Clock& clock) const { setTimeText(clock.dateText(), clock.timeText()); }
    void setTime(std::chrono::local_seconds time) const { setTime(Clock::fromLocal(time)); }
    void setTimeText(const std::string& date, const std::string& clockTime) const {
        call("vqQEL412WriteTime", [&](int* detail) {
            return vqQEL412WriteTime(h(), date.c_str(), clockTime.c_str(), detail, t());
        });
    }
    void setCardReader(ByteView data) const {
        call("vqQEL412SetMifareReader", [&](int* detail) {
            return vqQEL412SetMifareReader(
                h(), data.data(), detail::lengthArgument(data.size(), "vqQEL412SetMifareReader"),
                detail, t());
        });
    }
    void writeSram(int address, ByteView data) const {
        call("vqQEL412WriteSRAM", [&](int* detail) {
            return vqQEL412WriteSRAM(h(), address, data.data(),
                                     detail::lengthArgument(data.size(), "vqQEL412WriteSRAM"),
                                     detail, t());
        });
    }
    void openDoor() const {
        call("vqQEL412RemoteOpen",
             [&](int* detail) { return vqQEL412RemoteOpen(h(), 0, detail, t()); });
    }

    // ---- tables (types 1 to 3)
    Bytes readTable(int tableType, TableBank bank = TableBank::Plain) const {
        Bytes out(kTableOutputSize);
        int length = 0;
        const bool ex = bank == TableBank::Ex;
        call(ex ? "vqQEL412ReadTableEx" : "vqQEL412ReadTable", [&](int* detail) {
            return ex ? vqQEL412ReadTableEx(h(), tableType, out.data(), &length, detail, t())
                      : vqQEL412ReadTable(h(), tableType, out.data(), &length, detail, t());
        });
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kTableOutputSize)));
        return out;
    }
    void writeTable(int tableType, ByteView data, TableBank bank = TableBank::Plain) const {
        const bool ex = bank == TableBank::Ex;
        const char* name = ex ? "vqQEL412WriteTableEx" : "vqQEL412WriteTable";
        const int length = detail::lengthArgument(data.size(), name);
        call(name, [&](int* detail) {
            return ex ? vqQEL412WriteTableEx(h(), tableType, data.data(), length, detail, t())
                      : vqQEL412WriteTable(h(), tableType, data.data(), length, detail, t());
        });
    }

    // ---- users
    // Uploads in batches that each fit one request (kUserBatchPayload, kMaxUsersPerBatch);
    // returns the number of requests sent. Every user is checked against the field widths
    // first, so a user that does not fit (1101, 1102) fails the call before anything is sent.
    std::size_t uploadUsers(std::span<const User> users, UserFields fields = {}) const {
        std::vector<CYNORUserInputRecord> records;
        records.reserve(users.size());
        for (const User& user : users) {
            records.push_back(toRecord(user));
            if (static_cast<long long>(user.id.size()) > fields.idWidth) {
                detail::refuse("vqQEL412InsertMultiUserRecord", CYNOR_E_USER_ID_TOO_LONG,
                               "user id '" + user.id + "' is longer than its field (" +
                                   std::to_string(fields.idWidth) + ")");
            }
            if (static_cast<long long>(user.name.size()) > fields.nameWidth) {
                detail::refuse("vqQEL412InsertMultiUserRecord", CYNOR_E_USER_NAME_TOO_LONG,
                               "user name '" + user.name + "' is longer than its field (" +
                                   std::to_string(fields.nameWidth) + ")");
            }
        }
        const std::size_t entry = static_cast<std::size_t>(std::max(0, fields.idWidth)) + 2 +
                                  static_cast<std::size_t>(std::max(0, fields.nameWidth));
        const std::size_t perBatch =
            std::clamp<std::size_t>((kUserBatchPayload - 1) / entry, 1, kMaxUsersPerBatch);
        std::size_t requests = 0;
        for (std::size_t first = 0; first < records.size(); first += perBatch) {
            const std::size_t n = std::min(perBatch, records.size() - first);
            call("vqQEL412InsertMultiUserRecord", [&](int* detail) {
                return vqQEL412InsertMultiUserRecord(h(), fields.idWidth, fields.nameWidth,
                                                     static_cast<int>(n), records.data() + first,
                                                     detail, t());
            });
            ++requests;
        }
        return requests;
    }
    // The key bytes are the terminal's (normally the user's identifier).
    Bytes queryUser(ByteView key) const {
        Bytes out(kShortDataSize);
        int length = 0;
        call("vqQEL412QueryUserRecord", [&](int* detail) {
            return vqQEL412QueryUserRecord(
                h(), detail::lengthArgument(key.size(), "vqQEL412QueryUserRecord"), key.data(),
                out.data(), &length, detail, t());
        });
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kShortDataSize)));
        return out;
    }
    Bytes queryUser(std::string_view id) const { return queryUser(textBytes(id)); }
    void deleteUser(ByteView key) const {
        call("vqQEL412DeleteUserRecord", [&](int* detail) {
            return vqQEL412DeleteUserRecord(
                h(), detail::lengthArgument(key.size(), "vqQEL412DeleteUserRecord"), key.data(),
                detail, t());
        });
    }
    void deleteUser(std::string_view id) const { deleteUser(textBytes(id)); }
    void clearUsers() const {
        call("vqQEL412DeleteAllUserRecord",
             [&](int* detail) { return vqQEL412DeleteAllUserRecord(h(), detail, t()); });
    }

    // ---- events: one poll, decoded by the model's layout
    std::vector<Event> pollEvents(std::uint8_t command = kDefaultPollCommand) const {
        std::vector<CYNOREventRecord> records(kMaxEvents);
        int count = 0;
        const bool qel437 = model_ == Model::QEL437;
        call(qel437 ? "vqQEL437PollingData" : "vqQEL412PollingData", [&](int* detail) {
            return qel437 ? vqQEL437PollingData(h(), command, records.data(), &count, detail, t())
                          : vqQEL412PollingData(h(), command, records.data(), &count, detail, t());
        });
        std::vector<Event> events;
        const auto n = static_cast<std::size_t>(std::clamp<int>(count, 0, int(kMaxEvents)));
        for (std::size_t i = 0; i < n; ++i) events.push_back(Event::from(records[i]));
        return events;
    }

    // ---- fingerprints
    void uploadFingerprints(std::span<const CYNORFingerprintUserRecord> records,
                            UserFields fields = {16, 16}) const {
        call("vqQEL412InsertMultiUserFingerPrinter", [&](int* detail) {
            return vqQEL412InsertMultiUserFingerPrinter(h(), fields.idWidth, fields.nameWidth,
                                                        countOf(records.size()), records.data(),
                                                        detail, t());
        });
    }
    void uploadFingerprints2(std::span<const CYNORFingerprintUserRecord2> records,
                             UserFields fields = {16, 16}) const {
        call("vqQEL412InsertMultiUserFingerPrinter2", [&](int* detail) {
            return vqQEL412InsertMultiUserFingerPrinter2(h(), fields.idWidth, fields.nameWidth,
                                                         countOf(records.size()), records.data(),
                                                         detail, t());
        });
    }
    void uploadFingerprints527(std::span<const CYNORFingerprintUserRecord2> records,
                               UserFields fields = {14, 16}) const {
        call("vqQEL412InsertMultiUserFingerPrinter527", [&](int* detail) {
            return vqQEL412InsertMultiUserFingerPrinter527(h(), fields.idWidth, fields.nameWidth,
                                                           countOf(records.size()), records.data(),
                                                           detail, t());
        });
    }
    FingerprintPair queryFingerprints(ByteView key) const {
        FingerprintPair pair;
        int size = 0;
        call("vqQEL412QueryUserFingerPrinter", [&](int* detail) {
            return vqQEL412QueryUserFingerPrinter(
                h(), detail::lengthArgument(key.size(), "vqQEL412QueryUserFingerPrinter"),
                key.data(), &pair.first, &pair.second, &size, detail, t());
        });
        return pair;
    }
    FingerprintPair2 queryFingerprints2(ByteView key) const {
        FingerprintPair2 pair;
        int size = 0;
        call("vqQEL412QueryUserFingerPrinter2", [&](int* detail) {
            return vqQEL412QueryUserFingerPrinter2(
                h(), detail::lengthArgument(key.size(), "vqQEL412QueryUserFingerPrinter2"),
                key.data(), &pair.first, &pair.second, &size, detail, t());
        });
        return pair;
    }
    FingerprintPair2 masterFingerprint() const {
        FingerprintPair2 pair;
        call("vqQEL412QueryMasterFP", [&](int* detail) {
            return vqQEL412QueryMasterFP(h(), &pair.first, &pair.second, detail, t());
        });
        return pair;
    }
    void setMasterFingerprint(const FingerprintPair2& pair) const {
        call("vqQEL412UpdateMasterFP", [&](int* detail) {
            return vqQEL412UpdateMasterFP(h(), &pair.first, &pair.second, detail, t());
        });
    }
    InfoBlock fingerprintInfo() const {
        InfoBlock block;
        call("vqQEL412GetFPInfo", [&](int* detail) {
            return vqQEL412GetFPInfo(h(), block.bytes.data(), &block.dataCount, detail, t());
        });
        return block;
    }
    // Passes the bytes to the terminal's fingerprint module; returns the module's reply data.
    Bytes fingerprintModule(ByteView command) const {
        Bytes out(kShortDataSize);
        int length = 0;
        call("vqQEL412FPCMD", [&](int* detail) {
            return vqQEL412FPCMD(h(), command.data(),
                                 detail::lengthArgument(command.size(), "vqQEL412FPCMD"),
                                 out.data(), &length, detail, t());
        });
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kShortDataSize)));
        return out;
    }

    // ---- dumps to files and text conversion
    void dumpLegalCards(const std::string& path) const {
        call("vqQEL412DumpLegalCard",
             [&](int* detail) { return vqQEL412DumpLegalCard(h(), path.c_str(), detail, t()); });
    }
    void dumpFile(const std::string& path) const {
        call("vqQEL412DumpFile",
             [&](int* detail) { return vqQEL412DumpFile(h(), path.c_str(), detail, t()); });
    }
    void dumpEventLog(const std::string& path) const {
        call("vqQEL412DumpEventLog",
             [&](int* detail) { return vqQEL412DumpEventLog(h(), path.c_str(), detail, t()); });
    }
    // Converts a dumped binary record file into text; withValue adds each record's 16-bit
    // value (the second text form). Asks the terminal for the record size.
    void binToText(const std::string& in, const std::string& out, bool withValue = false) const {
        call(withValue ? "vqQEL412BinToTxt2" : "vqQEL412BinToTxt", [&](int* detail) {
            return withValue ? vqQEL412BinToTxt2(h(), in.c_str(), out.c_str(), detail, t())
                             : vqQEL412BinToTxt(h(), in.c_str(), out.c_str(), detail, t());
        });
    }

private:
    static constexpr int kSetReplyCapacity = 65535;
    static constexpr int kDumpReplySize = 2049;
    static constexpr int kShortDataSize = 255;
    static constexpr int kTableOutputSize = 265;
    static constexpr std::size_t kMaxEvents = 255;
    static constexpr int kNoDetail = -1;

    int h() const noexcept { return channel_->handle(); }
    unsigned t() const noexcept { return detail::timeoutArgument(timeout_); }

    // Sets the unit address, runs the export and throws with the error detail on failure.
    template <typename Export>
    void call(const char* operation, Export&& run) const {
        vqSetGcuID(unitId_);
        int errorDetail = kNoDetail;
        const int code = run(&errorDetail);
        detail::check(code, operation,
                      errorDetail == kNoDetail ? std::nullopt : std::optional<int>(errorDetail));
    }

    static int countOf(std::size_t size) {
        if (size > 255) {
            detail::refuse("fingerprint upload", CYNOR_E_PAYLOAD_TOO_LONG,
                           "at most 255 records per upload");
        }
        return static_cast<int>(size);
    }

    static ByteView textBytes(std::string_view text) {
        return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    static CYNORUserInputRecord toRecord(const User& user) {
        CYNORUserInputRecord record{};
        if (!detail::copyText(user.id, record.Id, sizeof record.Id)) {
            detail::refuse("vqQEL412InsertMultiUserRecord", CYNOR_E_USER_ID_TOO_LONG,
                           "user id '" + user.id + "' is longer than 15 characters");
        }
        if (!detail::copyText(user.name, record.Name, sizeof record.Name)) {
            detail::refuse("vqQEL412InsertMultiUserRecord", CYNOR_E_USER_NAME_TOO_LONG,
                           "user name '" + user.name + "' is longer than 15 characters");
        }
        record.UserValue[0] = static_cast<unsigned char>(user.value & 0xFF);
        record.UserValue[1] = static_cast<unsigned char>(user.value >> 8);
        return record;
    }

    const Channel* channel_;
    int unitId_;
    Model model_;
    Milliseconds timeout_;
};

}  // namespace cynor

#endif  // CYNOR_HPP
