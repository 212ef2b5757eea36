/**
 * @file cynor.hpp
 * @brief CYNOR for C++: a header-only C++20 layer over the C exports of cynor.h.
 *
 * Channels close themselves, commands return values, failures throw cynor::Error. Every member
 * calls the exports; the frames, checksums and record packing stay in the library. See
 * @ref cpp_api for an overview and an example.
 */

/**
 * @page cpp_api C++ layer
 *
 * cynor.hpp is a header-only C++20 layer over the exports of cynor.h. It adds no protocol of
 * its own: each member calls one export (a few members loop over one) and turns its result into
 * a return value, or into a thrown cynor::Error when the result is not 0. Everything the C
 * reference says about an export (what it sends, its pauses, its limits, its result codes)
 * holds for the member that calls it; each member's documentation names that export.
 *
 * - cynor::Channel: a serial port or TCP connection, opened by a static member and closed by
 *   the destructor; move-only. Its raw members read, write and purge bytes.
 * - cynor::NodeTerminal: the `qel` commands of the node-addressed terminal with a given 8-bit
 *   node number on a channel.
 * - cynor::GcuTerminal: the `vq` commands of the GCU-addressed terminal with a given 16-bit unit
 *   address on a channel.
 * - cynor::Error: the export that failed, its result code, the code's meaning, the cause the
 *   library recorded and, for a GCU status-1 answer, the terminal's error detail.
 * - cynor::Tracer: receives every piece of bytes moved over any channel while it exists.
 * - Values: cynor::Clock (a terminal's clock, convertible to and from `std::chrono`),
 *   cynor::LogRecord, cynor::Event, cynor::User and the blocks and template pairs the GCU
 *   commands return.
 *
 * Time-outs are `std::chrono::milliseconds` (cynor::Milliseconds). A terminal's time-out is the
 * wait of **each read** of a reply, the `timeoutMs` of the exports (see @ref conv_timeouts), so
 * a call lasts longer than it; cynor::kDefaultTimeout is 1000 ms. Zero or negative passes 0,
 * which the exports raise to 10 ms.
 *
 * @section cpp_threads Threads
 *
 * One channel is used by one thread at a time, as for the exports (@ref threads_rules); so are
 * the terminal objects that use it. Every cynor::GcuTerminal call first gives its channel the
 * terminal's unit address (Channel::setUnitAddress(), a setting of that channel alone), so
 * GcuTerminals on different channels may be used from different threads at once, whatever
 * their unit ids, and several GcuTerminals of different ids may share one channel (a serial bus)
 * from one thread. The process-wide address of vqSetGcuID() is never touched.
 *
 * @section cpp_example Example
 *
 * @code
 * #include <cstdio>
 * #include <cynor.hpp>
 *
 * int main() {
 *     try {
 *         auto channel = cynor::Channel::tcp("192.168.1.20", 4001);  // or serial("COM3", 9600)
 *         cynor::NodeTerminal node(channel, 1);                      // node 1, 1000 ms a read
 *         std::printf("terminal clock %s\n", node.clock().text().c_str());
 *         node.setClock(cynor::Clock::now());
 *         for (const cynor::LogRecord& record : node.pollLogs(true))
 *             std::printf("%s %s\n", record.dateTime.c_str(), record.card.c_str());
 *
 *         auto gcuChannel = cynor::Channel::tcp("192.168.1.21", 4001);
 *         cynor::GcuTerminal gcu(gcuChannel, 3, cynor::Model::QEL437);  // unit address 3
 *         for (const cynor::Event& event : gcu.pollEvents())
 *             std::printf("%s %s\n", event.time.text().c_str(), event.text.c_str());
 *     } catch (const cynor::Error& error) {
 *         // For example "qelGetDateTime: 1025 <meaning>: <cause>".
 *         std::fprintf(stderr, "%s\n", error.what());
 *         return 1;
 *     }
 *     return 0;  // both channels closed by their destructors
 * }
 * @endcode
 */
#ifndef CYNOR_HPP
#define CYNOR_HPP

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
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

/**
 * @brief The C++ layer over the exports of cynor.h (see @ref cpp_api).
 */
namespace cynor {

/// Bytes a member returns: a reply frame, reply data, memory contents.
using Bytes = std::vector<std::uint8_t>;
/// Bytes a member sends; the caller's memory, read during the call only.
using ByteView = std::span<const std::uint8_t>;
/// Every time-out of this layer, in milliseconds.
using Milliseconds = std::chrono::milliseconds;

/// The per-read time-out the terminals are given unless a caller sets another: 1000 ms.
inline constexpr Milliseconds kDefaultTimeout{1000};

// ---- Errors ---------------------------------------------------------------------------------

/**
 * A failed export: its result code, the code's meaning (CYNORResultText()) and the cause the
 * library recorded for the calling thread (CYNORLastErrorText()), plus the GCU error detail when
 * the terminal answered with status 1.
 *
 * Every member of this layer throws it for a non-zero result, and also for an argument it
 * refuses before calling any export (a card longer than 14 bytes, a user that does not fit its
 * field, ...); then code() is the library's code for that kind of failure (1009, 1101, 1102)
 * and cause() says why.
 * what() reads `"operation: code meaning (error detail N): cause"`, the bracket only with an
 * error detail and the cause only when there is one.
 */
class Error : public std::runtime_error {
public:
    /**
     * Builds the error and its what() text.
     *
     * @param operation The export (or member) that failed, such as `"qelGetDateTime"`.
     * @param code Its result code (see @ref results).
     * @param cause Why it failed in words, normally CYNORLastErrorText() taken right after the
     *        failure; may be empty.
     * @param errorDetail The terminal's 16-bit detail of a status-1 answer, if there was one.
     */
    Error(std::string operation, int code, std::string cause,
          std::optional<int> errorDetail = std::nullopt)
        : std::runtime_error(describe(operation, code, cause, errorDetail)),
          operation_(std::move(operation)),
          code_(code),
          meaning_(CYNORResultText(code)),
          cause_(std::move(cause)),
          errorDetail_(errorDetail) {}

    /**
     * The result code: one of #CYNORResultCode, or the operating system's error number from a
     * failed serial purge (see @ref threads_purge).
     * @return The code, never 0.
     */
    int code() const noexcept { return code_; }
    /**
     * The export (or member) that failed.
     * @return Its name, e.g. `"qelGetDateTime"`.
     */
    const std::string& operation() const noexcept { return operation_; }
    /**
     * The code's short English meaning.
     * @return CYNORResultText(code()).
     */
    const std::string& meaning() const noexcept { return meaning_; }
    /**
     * The cause of the failure in words.
     * @return CYNORLastErrorText() as it was right after the failure, or the reason this layer
     *         refused an argument; may be empty.
     */
    const std::string& cause() const noexcept { return cause_; }
    /**
     * The terminal's detail of a GCU-addressed status-1 answer (code 1001): reply byte 10 plus
     * 256 times reply byte 11.
     * @return The detail, 0 to 65535; empty for every other failure, 1001 refused before any
     *         traffic included.
     */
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

/**
 * A terminal's answer that the exports accepted but that cannot be right for the model asked
 * for: an event whose date or time is not a real one (month 13, day 0, hour 25), or a reply that
 * announces events it carries no bytes for. This is what polling a terminal with the other
 * model's layout, or a port that is not a GCU terminal's, gives. The records of that answer are
 * not returned: printing them would show invented data. A terminal hands its events over with
 * the reply, so they are gone from the terminal by then; the message says so.
 *
 * Not a cynor::Error: the library reported success. what() reads `"operation: cause"`.
 */
class MismatchError : public std::runtime_error {
public:
    /**
     * @param operation The export whose output was refused, such as `"vqQEL412PollingData"`.
     * @param model The model the records were decoded for, such as `"QEL412"`.
     * @param cause What does not fit, in words.
     */
    MismatchError(std::string operation, std::string model, std::string cause)
        : std::runtime_error(operation + ": " + cause),
          operation_(std::move(operation)),
          model_(std::move(model)),
          cause_(std::move(cause)) {}
    /** @return The export whose output was refused. */
    const std::string& operation() const noexcept { return operation_; }
    /** @return The model the records were decoded for: `"QEL412"` or `"QEL437"`. */
    const std::string& model() const noexcept { return model_; }
    /** @return What does not fit, in words. */
    const std::string& cause() const noexcept { return cause_; }

private:
    std::string operation_;
    std::string model_;
    std::string cause_;
};

/**
 * A record as an export wrote it, with its checked value or the reason it has none: what the
 * forms that keep every record return (GcuTerminal::pollEventRecords(),
 * NodeTerminal::pollLogRecords(), NodeTerminal::readLogEntries(),
 * NodeTerminal::readWholeLogEntries()). A terminal hands its records over with the reply, so a
 * host that stores them keeps this one too, raw bytes and all, rather than lose it.
 *
 * @tparam Value The checked value: cynor::Event or cynor::LogRecord.
 * @tparam Raw The record the export wrote: #CYNOREventRecord or #CYNORTextLogRecord.
 */
template <typename Value, typename Raw>
struct Checked {
    Raw raw{};                   ///< The record as the export wrote it.
    std::optional<Value> value;  ///< The record as a C++ value, when its time is real.
    /// Otherwise what does not fit (a time that is not real), naming the export and the model.
    std::optional<MismatchError> mismatch;

    /**
     * Whether the record checked out.
     * @return `true` when value holds the record.
     */
    bool ok() const noexcept { return value.has_value(); }
    /**
     * The raw record's bytes, as the export wrote them.
     * @return A view of raw, valid as long as this object.
     */
    ByteView bytes() const noexcept {
        return ByteView(reinterpret_cast<const std::uint8_t*>(&raw), sizeof raw);
    }
};

/** @cond */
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

// True when the text is exactly `count` decimal digits.
inline bool decimalDigits(std::string_view text, std::size_t count) {
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

inline int twoDigits(std::string_view text, std::size_t at) {
    if (text.size() < at + 2) return 0;
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace detail
/** @endcond */

/**
 * A short English meaning of a result code.
 * @param code Any result code of the library.
 * @return CYNORResultText(code); codes outside #CYNORResultCode are described as
 *         operating-system error numbers.
 */
inline std::string resultText(int code) { return CYNORResultText(code); }
/**
 * The version of the library loaded.
 * @return CYNORVersion(): `"MAJOR.MINOR.PATCH"`; compare with #CYNOR_VERSION_STRING.
 */
inline std::string libraryVersion() { return CYNORVersion(); }

/**
 * Converts a dumped binary record file into a text file, one line per record, with a record
 * length the host knows: no terminal is asked (see @ref gcu_dumps). Calls CYNORBinToText().
 *
 * @param in The binary record file to read.
 * @param out The text file to create; a file of that name is replaced. It may not name `in`
 *        (through any path or link): that is refused before anything is written.
 * @param nameLength L, the length of the records' name field, 0 to #CYNOR_NAME_FIELD_SIZE
 *        (255): each record is L + 6 bytes. A terminal's parameter block holds it in byte 2
 *        (GcuTerminal::readParameters()).
 * @param withValue `true` adds each record's 16-bit value to its line (the second text form).
 * @throws cynor::Error 1001 for a name length outside 0 to 255, 1023 (a file cannot be opened,
 *         read, created or written, or the output names the input).
 */
inline void binToText(const std::string& in, const std::string& out, int nameLength,
                      bool withValue = false) {
    detail::check(CYNORBinToText(in.c_str(), out.c_str(), nameLength, withValue ? 1 : 0),
                  "CYNORBinToText");
}

/**
 * Names the device a COM port opens. Calls CYNORMapSerialPort().
 *
 * Linux: makes `"COMn"` open `devicePath` (e.g. `/dev/ttyUSB0` or a pseudo-terminal); an empty
 * path removes the mapping, and COMn opens `/dev/ttyS(n-1)` again. The mapping is process-wide
 * and applies to opens that start afterwards. Windows: maps nothing.
 *
 * @param comNumber The port number n, 1 to 255.
 * @param devicePath The device path, at most 4095 characters; empty removes the mapping.
 * @throws cynor::Error 1001 for a number outside 1 to 255 or (Linux) a path that is too long.
 */
inline void mapSerialPort(int comNumber, const std::string& devicePath) {
    detail::check(CYNORMapSerialPort(comNumber, devicePath.empty() ? nullptr : devicePath.c_str()),
                  "CYNORMapSerialPort");
}

// ---- Tracing --------------------------------------------------------------------------------

/// Which way a traced piece of bytes moved.
enum class TraceDirection {
    Written = CYNOR_TRACE_WRITTEN,  ///< A frame (or raw bytes) written to the channel.
    Read = CYNOR_TRACE_READ         ///< A piece of a reply (or raw bytes) read from the channel.
};

/// One piece of bytes moved over a channel, as a Tracer's function receives it.
struct TracePiece {
    int handle;                ///< The handle of the channel the bytes moved on.
    TraceDirection direction;  ///< Written or read.
    /// The bytes, at least one; **valid during the call only**: copy what must be kept.
    ByteView bytes;
    /// A monotonic time in microseconds; only the difference between two pieces means something.
    std::uint64_t timeMicroseconds;
};

/**
 * Receives every piece of bytes the library moves while it exists: the trace callback of the
 * process (CYNORSetTraceCallback()).
 *
 * There is one trace callback per process, so only one Tracer may exist at a time: a second
 * one replaces the first one's function, and destroying either removes tracing altogether. The
 * function runs on the thread that moves the bytes, in the middle of its exchange, so it should
 * return quickly; it sees the bytes of every channel of every thread. An exception it throws is
 * caught and dropped, so nothing unwinds into the library. Neither copyable nor movable.
 */
class Tracer {
public:
    /**
     * Installs `receiver` as the process's trace callback. Calls CYNORSetTraceCallback().
     *
     * @param receiver Called once for every piece of bytes written to or read from any channel.
     * @throws cynor::Error 1001 when constructed inside a trace callback (nothing changes then).
     */
    explicit Tracer(std::function<void(const TracePiece&)> receiver)
        : receiver_(std::make_unique<std::function<void(const TracePiece&)>>(std::move(receiver))) {
        detail::check(CYNORSetTraceCallback(&Tracer::deliver, receiver_.get()),
                      "CYNORSetTraceCallback");
    }
    /// Removes the trace callback (CYNORSetTraceCallback() with NULL); once it returns, the
    /// function is no longer running and is not called again. A Tracer must not be destroyed
    /// inside a trace callback: the library refuses the removal there.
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

/// How a channel's exchanges wait for replies (Channel::setPacing()).
enum class Pacing {
    /// Every exchange waits the pauses it prescribes, whatever the terminal does (the default).
    Prescribed = CYNOR_PACING_PRESCRIBED,
    /// Every wait for a reply ends as soon as a whole reply frame has arrived, and lasts no
    /// longer than prescribed pacing would have waited in all.
    Reply = CYNOR_PACING_REPLY
};

/// Settings of a TCP open beyond address and port (Channel::tcp(), Channel::tcpWatched()).
struct TcpOptions {
    /**
     * The dotted IPv4 address to bind the socket to when `localPort` is above 128; not used
     * otherwise. Empty passes the terminal's own address as the local address, which binds only
     * when the terminal is on this host (1203 otherwise).
     */
    std::string localAddress;
    /// The local port to bind to (low 16 bits); 128 or less: no bind.
    int localPort = 0;
    /// How long the connection may take, used as given (no 10 ms floor; zero or negative is 0).
    Milliseconds connectTimeout{5000};
};

/**
 * An open channel, a serial port or a TCP connection; closes itself in its destructor.
 * Move-only.
 *
 * The static members open a channel and throw when the open fails, so a Channel they return is
 * always open. A default-constructed or moved-from Channel holds handle 0 and is closed; the
 * exports refuse it with 1004. Handles name channels as described in @ref threads_handles. One
 * channel is used by one thread at a time, its close included.
 */
class Channel {
public:
    /// A closed channel (handle 0).
    Channel() = default;
    /**
     * Takes over a handle opened elsewhere, for example by CYNOROpenChannel(); the Channel
     * closes it from then on.
     * @param handle The handle of an open channel (0 gives a closed Channel).
     * @return The Channel that owns `handle`.
     */
    static Channel adopt(int handle) { return Channel(handle); }

    /**
     * Opens a TCP connection to a terminal, waiting at most 5000 ms for it. Calls
     * CYNOROpenChannel().
     *
     * @param address The terminal's dotted IPv4 address, such as `"192.168.1.50"`, at most 19
     *        characters; host names are never looked up. (A text beginning with `COM` opens that
     *        serial port at `port` bits per second instead, as CYNOROpenChannel() does.)
     * @param port The terminal's TCP port.
     * @return The open channel.
     * @throws cynor::Error with the result of CYNOROpenChannel(): 1002 (no dotted IPv4 address,
     *         or the connection was refused or failed), 1025 (no connection within 5000 ms),
     *         1201 (no socket, or 1023 TCP channels already open), among others.
     */
    static Channel tcp(const std::string& address, std::uint16_t port) {
        int handle = 0;
        detail::check(CYNOROpenChannel(&handle, address.c_str(), port), "CYNOROpenChannel");
        return Channel(handle);
    }
    /**
     * Opens a TCP connection with a local bind and a connect time-out (open mode 1, no close
     * probe). Calls vqOpenChannelEX2().
     *
     * @param address The terminal's dotted IPv4 address.
     * @param port The terminal's TCP port.
     * @param options The local address and port to bind to, and the connect time-out.
     * @return The open channel.
     * @throws cynor::Error with the result of vqOpenChannelEX2(): those of tcp(), with 1025
     *         after `options.connectTimeout`, and 1203 when the bind fails.
     */
    static Channel tcp(const std::string& address, std::uint16_t port, const TcpOptions& options) {
        return openEx2(address, port, 1, options);
    }
    /**
     * Opens a TCP connection as tcp() with options does, then watches it for up to 1000 ms
     * (open mode 2 of vqOpenChannelEX2()), for terminals that drop new connections. The open
     * lasts about 1000 ms longer whenever the connection stays up.
     *
     * @param address The terminal's dotted IPv4 address.
     * @param port The terminal's TCP port.
     * @param options The local bind and the connect time-out; by default no bind and 5000 ms.
     * @return The open channel.
     * @throws cynor::Error 1202 when the terminal closed the new connection within the 1000 ms,
     *         or any other result of vqOpenChannelEX2().
     */
    static Channel tcpWatched(const std::string& address, std::uint16_t port,
                              const TcpOptions& options = {}) {
        return openEx2(address, port, 2, options);
    }
    /**
     * Opens a serial port for exclusive use, 8 data bits, no parity, one stop bit. Calls
     * CYNOROpenChannel(). The open takes at least 100 ms.
     *
     * @param name `"COMn"`, letters in any case, at most 15 characters: COM1 to COM255 on Linux
     *        (`/dev/ttyS0` to `/dev/ttyS254`, or the device mapped with mapSerialPort()),
     *        `\\.\COMn` on Windows.
     * @param baud The line speed in bits per second; not validated (a speed the port refuses
     *        leaves the port's own).
     * @return The open channel.
     * @throws cynor::Error 1001 (a name whose fourth character is not a digit, or too long) or
     *         1201 (the port does not exist or is already open), among the results of
     *         CYNOROpenChannel().
     */
    static Channel serial(const std::string& name, int baud) {
        int handle = 0;
        detail::check(CYNOROpenChannel(&handle, name.c_str(), baud), "CYNOROpenChannel");
        return Channel(handle);
    }
    /**
     * Opens a serial device by its path: maps COM`comNumber` to `devicePath` with
     * mapSerialPort() and opens that COM port with serial().
     *
     * The mapping is process-wide and stays after the channel is closed, so the COM number
     * should be one the host uses for nothing else. Windows maps nothing: there this opens the
     * port COM`comNumber` itself.
     *
     * @param devicePath The device path, such as `/dev/ttyUSB0`.
     * @param baud The line speed in bits per second.
     * @param comNumber The COM number that carries the mapping, 1 to 255.
     * @return The open channel.
     * @throws cynor::Error as mapSerialPort() and serial() do.
     */
    static Channel serialDevice(const std::string& devicePath, int baud, int comNumber = 255) {
        mapSerialPort(comNumber, devicePath);
        return serial("COM" + std::to_string(comNumber), baud);
    }

    /**
     * Takes over another channel's handle; `other` is left closed.
     * @param other The channel moved from.
     */
    Channel(Channel&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    /**
     * Closes this channel (ignoring a failure, as the destructor does), then takes over
     * `other`'s handle; `other` is left closed.
     * @param other The channel moved from.
     * @return This channel.
     */
    Channel& operator=(Channel&& other) noexcept {
        if (this != &other) {
            closeQuietly();
            handle_ = std::exchange(other.handle_, 0);
        }
        return *this;
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    /// Closes the channel if it is open (CYNORCloseChannel(), 100 ms); a failure is ignored.
    ~Channel() { closeQuietly(); }

    /**
     * The channel handle, for calling the exports directly.
     * @return The handle (serial 1 to 127, TCP 257 to 1279), or 0 when closed.
     */
    int handle() const noexcept { return handle_; }
    /**
     * Whether the Channel holds a handle.
     * @return `true` unless it is default-constructed, moved from, released or closed.
     */
    bool isOpen() const noexcept { return handle_ != 0; }
    /**
     * Same as isOpen().
     * @return isOpen().
     */
    explicit operator bool() const noexcept { return isOpen(); }

    /**
     * Gives the handle up without closing it; the caller closes it (CYNORCloseChannel()).
     * @return The handle, or 0 when the Channel was closed. The Channel is closed afterwards.
     */
    int release() noexcept { return std::exchange(handle_, 0); }
    /**
     * Closes the channel now, after the library's 100 ms pause. Calls CYNORCloseChannel(). Does
     * nothing when the Channel is already closed.
     *
     * The Channel forgets its handle before the close, so it is closed afterwards also when
     * closing failed.
     *
     * @throws cynor::Error 1002 when closing the port or socket failed (a serial port's slot is
     *         freed all the same), 1004 when the handle names no open channel.
     */
    void close() {
        if (handle_ == 0) return;
        const int handle = std::exchange(handle_, 0);
        detail::check(CYNORCloseChannel(handle), "CYNORCloseChannel");
    }

    /**
     * Reads the bytes that arrive first, up to a maximum. Calls CYNORReadData().
     *
     * A TCP read returns what one receive delivers; a serial read asks for at most 280 bytes
     * and is tried three more times, 100 ms apart, when it brings none.
     *
     * @param maxBytes The most bytes to return; 0 (and anything above) means the library's
     *        65530.
     * @param timeout How long the read may wait; below 10 ms means 10 ms.
     * @return The bytes read, at least one.
     * @throws cynor::Error 1003 (the read moved no byte, as on a TCP connection the terminal
     *         closed), 1025 (no byte within the time-out), 2225 (a serial read brought no byte
     *         in four attempts), 1004 (the Channel is closed), or another result of
     *         CYNORReadData().
     */
    Bytes read(std::size_t maxBytes = 0, Milliseconds timeout = kDefaultTimeout) const {
        const std::size_t capacity = maxBytes == 0
                                         ? CYNOR_RAW_READ_CAPACITY
                                         : std::min<std::size_t>(maxBytes, CYNOR_RAW_READ_CAPACITY);
        Bytes buffer(capacity + 1);
        int length = static_cast<int>(capacity);
        detail::check(
            CYNORReadData(handle_, buffer.data(), &length, detail::timeoutArgument(timeout)),
            "CYNORReadData");
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }
    /**
     * Writes bytes, waiting up to 3000 ms. Calls CYNORWriteData().
     *
     * @param bytes The bytes to write.
     * @return The number of bytes written (on TCP always all of them).
     * @throws cynor::Error 1003 (no byte was written, as for empty `bytes` on TCP), 1025 (the
     *         write timed out), 2225 (a serial write pass sent no byte), 1004 (the Channel is
     *         closed), 1009 (more than 2^31 - 1 bytes, before any traffic), or another result
     *         of CYNORWriteData().
     */
    std::size_t write(ByteView bytes) const {
        int written = 0;
        detail::check(
            CYNORWriteData(handle_, bytes.data(),
                           detail::lengthArgument(bytes.size(), "CYNORWriteData"), &written, 0),
            "CYNORWriteData");
        return static_cast<std::size_t>(written);
    }
    /**
     * Discards a serial port's pending input and output; on TCP drops the bytes already waiting
     * on the socket (without waiting for more). Calls CYNORClearBuffer().
     * @throws cynor::Error 1004 (the Channel is closed), or the operating system's error number
     *         when purging the port failed.
     */
    void clear() const { detail::check(CYNORClearBuffer(handle_), "CYNORClearBuffer"); }

    // ---- options of this channel (see @ref channel_options)

    /**
     * Makes every later GCU-addressed frame on this channel carry `unitAddress`, whatever the
     * process-wide address of vqSetGcuID() is. Calls CYNORSetChannelOption() with
     * #CYNOR_OPTION_UNIT_ADDRESS; sends nothing. Node-addressed frames are not affected.
     *
     * Like every use of a channel, this must not overlap an exchange on the same channel;
     * different channels may be set and used from different threads at once.
     *
     * @param unitAddress 0 to 65535, or #CYNOR_UNIT_ADDRESS_PROCESS_WIDE (-1) to return to the
     *        process-wide address.
     * @throws cynor::Error 1001 for a value outside that range, 1004 when the Channel is closed.
     */
    void setUnitAddress(int unitAddress) const {
        setOption(CYNOR_OPTION_UNIT_ADDRESS, unitAddress);
    }
    /**
     * The unit address this channel's GCU-addressed frames carry. Calls CYNORGetChannelOption().
     * @return 0 to 65535, or #CYNOR_UNIT_ADDRESS_PROCESS_WIDE (-1) when the channel uses the
     *         process-wide address (the default).
     * @throws cynor::Error 1004 when the Channel is closed.
     */
    int unitAddress() const { return option(CYNOR_OPTION_UNIT_ADDRESS); }
    /**
     * Chooses how this channel's exchanges wait for replies. Calls CYNORSetChannelOption() with
     * #CYNOR_OPTION_PACING. Pacing::Reply ends each wait as soon as a whole reply frame has
     * arrived and never waits longer than Pacing::Prescribed would; frames and results stay the
     * same. The raw read(), write() and clear() keep their timing under either pacing.
     * @param pacing The pacing; a channel opens with Pacing::Prescribed.
     * @throws cynor::Error 1004 when the Channel is closed.
     */
    void setPacing(Pacing pacing) const {
        setOption(CYNOR_OPTION_PACING, static_cast<int>(pacing));
    }
    /**
     * The pacing of this channel's exchanges. Calls CYNORGetChannelOption().
     * @return The pacing.
     * @throws cynor::Error 1004 when the Channel is closed.
     */
    Pacing pacing() const { return static_cast<Pacing>(option(CYNOR_OPTION_PACING)); }
    /**
     * Under reply pacing, the least time from the purge (or the end of the channel's previous
     * exchange) to the first byte of the next request: a half-duplex line shared by several
     * terminals keeps its turnaround with it. Prescribed pacing ignores it. Calls
     * CYNORSetChannelOption() with #CYNOR_OPTION_GAP_MS.
     * @param gap 0 to #CYNOR_MAX_GAP_MS (1000) ms; a channel opens with #CYNOR_DEFAULT_GAP_MS
     *        (10 ms).
     * @throws cynor::Error 1001 for a gap outside that range, 1004 when the Channel is closed.
     */
    void setGap(Milliseconds gap) const {
        if (gap.count() < 0 || gap.count() > CYNOR_MAX_GAP_MS) {
            detail::refuse("CYNORSetChannelOption", CYNOR_E_STATUS1_OR_BAD_NAME,
                           "a gap is 0 to " + std::to_string(CYNOR_MAX_GAP_MS) + " ms, not " +
                               std::to_string(gap.count()));
        }
        setOption(CYNOR_OPTION_GAP_MS, static_cast<int>(gap.count()));
    }
    /**
     * The reply-pacing gap of this channel. Calls CYNORGetChannelOption().
     * @return The gap.
     * @throws cynor::Error 1004 when the Channel is closed.
     */
    Milliseconds gap() const { return Milliseconds(option(CYNOR_OPTION_GAP_MS)); }

private:
    explicit Channel(int handle) : handle_(handle) {}

    void setOption(int option, int value) const {
        detail::check(CYNORSetChannelOption(handle_, option, value), "CYNORSetChannelOption");
    }
    int option(int option) const {
        int value = 0;
        detail::check(CYNORGetChannelOption(handle_, option, &value), "CYNORGetChannelOption");
        return value;
    }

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

/**
 * A terminal's clock: a local date and time without a time zone, as the terminal keeps it.
 *
 * The exports carry the clock as seven BCD bytes, seen by the host as a date text `"20YYMMDDW"`
 * and a time text `"hhmmss"` of hexadecimal digits; dateText(), timeText() and fromTexts()
 * convert between those texts and the fields. Nothing here checks the fields unless valid() is
 * asked.
 */
struct Clock {
    int year = 2000;  ///< 2000 to 2099; -1 when the terminal's year is not two decimal digits.
    int month = 1;    ///< 1 to 12.
    int day = 1;      ///< 1 to 31.
    /// The weekday as the terminal counts it; fromLocal() and now() give 0 = Sunday to 6.
    int weekday = 0;
    int hour = 0;    ///< 0 to 23.
    int minute = 0;  ///< 0 to 59.
    int second = 0;  ///< 0 to 59.

    /**
     * The date text the clock-setting exports take (qelSetDateTime(), vqQEL412WriteTime()).
     *
     * `"20"`, the year's last two digits, the month and the day as two decimal digits each, and
     * the weekday as one upper-case hexadecimal digit (two from 16 on): `"202403155"`. The
     * exports read each digit pair as hexadecimal, so decimal fields become BCD bytes. The
     * fields are not checked: a year outside 2000 to 2099 loses its century, and a negative
     * field gives a text the exports misread.
     *
     * @return The date text, normally 9 characters.
     */
    std::string dateText() const {
        char text[24];
        std::snprintf(text, sizeof text, "20%02d%02d%02d%X", year % 100, month, day,
                      static_cast<unsigned>(weekday & 0xFF));
        return text;
    }
    /**
     * The time text the clock-setting exports take: hour, minute and second as two decimal
     * digits each, `"134509"`. Not checked.
     * @return The time text, normally 6 characters.
     */
    std::string timeText() const {
        char text[16];
        std::snprintf(text, sizeof text, "%02d%02d%02d", hour, minute, second);
        return text;
    }
    /**
     * The clock for people to read; the weekday is left out.
     * @return `"YYYY-MM-DD hh:mm:ss"`.
     */
    std::string text() const {
        char out[40];
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                      minute, second);
        return out;
    }

    /**
     * The clock in ISO 8601 form, without a time zone (the terminal keeps local time).
     * @return `"YYYY-MM-DDThh:mm:ss"`.
     */
    std::string isoText() const {
        char out[40];
        std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                      minute, second);
        return out;
    }

    /**
     * Reads the texts the clock-reading exports write (qelGetDateTime(), vqQEL412ReadTime()).
     *
     * Year, month and day come from characters 2-3, 4-5 and 6-7 of `date`, hour, minute and
     * second from characters 0-1, 2-3 and 4-5 of `time`. A field whose two characters are not
     * both decimal digits (a terminal clock that is not valid BCD) reads as -1, the year too; a
     * field the text is too short for reads as 0 (the year as 2000). The weekday is the
     * hexadecimal number that starts at character 8 of `date` (the blank vqQEL412ReadTime()
     * writes after it ends it), or -1 when there is none or it is a blank.
     *
     * @param date The date text, such as `"202403155"` or `"202603152 "`.
     * @param time The time text, such as `"134509"`.
     * @return The clock; check valid() before relying on it.
     */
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

    /**
     * Whether the fields form a date and time the terminals can keep.
     * @return `true` when the year is 2000 to 2099, the date exists (leap years included), the
     *         hour is 0 to 23 and minute and second 0 to 59; the weekday is not checked.
     */
    bool valid() const {
        using namespace std::chrono;
        const year_month_day date{std::chrono::year{year}, std::chrono::month(month),
                                  std::chrono::day(day)};
        return year >= 2000 && year <= 2099 && date.ok() && hour >= 0 && hour < 24 && minute >= 0 &&
               minute < 60 && second >= 0 && second < 60;
    }

    /**
     * The clock as a `std::chrono` local time; the weekday is not used.
     * @return The local time; meaningful only when valid().
     */
    std::chrono::local_seconds localTime() const {
        using namespace std::chrono;
        const local_days date{std::chrono::year{year} / month / day};
        return date + hours{hour} + minutes{minute} + seconds{second};
    }

    /**
     * The clock of a `std::chrono` local time, with the weekday it falls on.
     * @param time The local time; whole seconds.
     * @return The clock, weekday 0 = Sunday to 6 = Saturday.
     */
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

    /**
     * The host's local time now, in the host's time zone.
     * @return The clock, weekday 0 = Sunday to 6 = Saturday.
     */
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

    /// Compares all seven fields, the weekday included.
    friend bool operator==(const Clock&, const Clock&) = default;
};

/**
 * A reply frame as it arrived and the result the export gave it: what the raw `exchange...`
 * members return, so that a host (or a tool) sees the frame of a failing status too.
 */
struct RawReply {
    /// The bytes received: the whole reply frame when one arrived, whatever its status; empty
    /// when nothing arrived.
    Bytes frame;
    int code = CYNOR_OK;  ///< The export's result: 0, or its failure (a failing status too).
    std::string cause;    ///< CYNORLastErrorText() right after a failure; empty for 0.
    std::optional<int> errorDetail;  ///< The GCU detail of a status-1 answer.
    /**
     * Whether the export succeeded.
     * @return `true` when code is 0.
     */
    bool ok() const noexcept { return code == CYNOR_OK; }
};

/** @cond */
namespace detail {
inline RawReply rawReply(Bytes buffer, int length, int code, std::optional<int> errorDetail) {
    RawReply reply;
    buffer.resize(
        static_cast<std::size_t>(std::clamp<int>(length, 0, static_cast<int>(buffer.size()) - 1)));
    reply.frame = std::move(buffer);
    reply.code = code;
    if (code != CYNOR_OK) reply.cause = CYNORLastErrorText();
    if (code == CYNOR_E_STATUS1_OR_BAD_NAME) reply.errorDetail = errorDetail;
    return reply;
}
inline Bytes checkedFrame(RawReply reply, const char* operation) {
    if (!reply.ok()) throw Error(operation, reply.code, reply.cause, reply.errorDetail);
    return std::move(reply.frame);
}
}  // namespace detail
/** @endcond */

// ---- Node-addressed terminals ----------------------------------------------------------------

/**
 * One transaction-log entry of a node-addressed terminal, as NodeTerminal::pollLogs() and the
 * stored-log readers return it: the fields of a #CYNORTextLogRecord as C++ values.
 */
struct LogRecord {
    int code = 0;          ///< Flag byte bits 2-3 of the entry, plus one: 1 to 4.
    int flag = 0;          ///< Flag byte bit 0 of the entry: 0 or 1.
    std::string dateTime;  ///< The time stamp, `"20YY/MM/DD hh:mm:ss"` (year 2000 to 2063).
    /// The same time stamp as a clock; always a real date and time (Clock::valid()), its
    /// weekday computed from the date (0 = Sunday).
    Clock time;
    /// Compressed mode: the card number as digits, at most 20 (see #CYNORTextLogRecord::Card).
    /// Uncompressed mode: empty.
    std::string card;
    /// Uncompressed mode: the raw card bytes (at most 15), without the record's trailing zero
    /// bytes. Compressed mode: empty.
    Bytes cardBytes;
    std::string node;          ///< The node number as four upper-case hexadecimal digits, `"0001"`.
    CYNORTextLogRecord raw{};  ///< The record as the export wrote it.

    /**
     * Converts a record an export wrote, checking its time stamp.
     * @param record The record.
     * @param compressed The card mode the record was read in: `true` fills card, `false`
     *        cardBytes.
     * @param operation The export that wrote it, named by a refusal.
     * @return The entry.
     * @throws cynor::MismatchError when the time stamp is not a real date and time.
     */
    static LogRecord from(const CYNORTextLogRecord& record, bool compressed,
                          const std::string& operation = "log record") {
        LogRecord out;
        out.raw = record;
        out.code = record.Code;
        out.flag = record.Flag;
        out.dateTime = detail::fieldText(record.DateTime, sizeof record.DateTime);
        out.time = timeOf(out.dateTime, operation);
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

    /**
     * Converts a record an export wrote, keeping it whatever its time stamp: the checked entry,
     * or the record with the reason it does not check out.
     * @param record The record.
     * @param compressed The card mode the record was read in, as for from().
     * @param operation The export that wrote it, named by a mismatch.
     * @return The record with its entry or its mismatch.
     */
    static Checked<LogRecord, CYNORTextLogRecord> check(
        const CYNORTextLogRecord& record, bool compressed,
        const std::string& operation = "log record") {
        Checked<LogRecord, CYNORTextLogRecord> out;
        out.raw = record;
        try {
            out.value = from(record, compressed, operation);
        } catch (const MismatchError& mismatch) {
            out.mismatch = mismatch;
        }
        return out;
    }

private:
    // "20YY/MM/DD hh:mm:ss" as a checked clock.
    static Clock timeOf(const std::string& text, const std::string& operation) {
        Clock clock;
        const bool shaped = text.size() == 19 && text[4] == '/' && text[7] == '/' &&
                            text[10] == ' ' && text[13] == ':' && text[16] == ':';
        if (shaped) {
            clock = Clock::fromTexts(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2),
                                     text.substr(11, 2) + text.substr(14, 2) + text.substr(17, 2));
        }
        if (!shaped || text.compare(0, 2, "20") != 0 || !clock.valid()) {
            throw MismatchError(operation, "node terminal",
                                "a log entry stamped '" + text +
                                    "' is not a real date and time, so the reply does not fit "
                                    "a node terminal's log");
        }
        return Clock::fromLocal(clock.localTime());
    }
};

/// A transaction-log entry as an export wrote it, checked (LogRecord::check()).
using CheckedLogRecord = Checked<LogRecord, CYNORTextLogRecord>;

/**
 * The node-addressed terminal with node number `node` on a channel: the `qel` commands of
 * @ref node_transactions and @ref node_commands.
 *
 * The object keeps only a pointer to the Channel, the node number and the time-out; it sends
 * nothing when constructed. The Channel must outlive it, and a Channel that is closed or moved
 * from leaves it with handle 0, so every call then throws 1004. Every member runs its exchanges
 * on the calling thread and throws cynor::Error with the export's result when it is not 0; the
 * codes of each export are listed in its own documentation.
 */
class NodeTerminal {
public:
    /// The command byte of a log poll unless a caller gives another: 1.
    static constexpr std::uint8_t kDefaultPollCommand = 1;

    /**
     * Names the terminal; sends nothing.
     * @param channel The channel the terminal is reached on; must outlive this object.
     * @param node The terminal's node number; its low 8 bits are sent.
     * @param timeout How long each read of a reply may wait.
     */
    NodeTerminal(const Channel& channel, int node, Milliseconds timeout = kDefaultTimeout)
        : channel_(&channel), node_(node), timeout_(timeout) {}

    /**
     * The node number given at construction.
     * @return The node number.
     */
    int node() const noexcept { return node_; }
    /**
     * The per-read time-out of the calls.
     * @return The time-out.
     */
    Milliseconds timeout() const noexcept { return timeout_; }
    /**
     * Sets the per-read time-out of later calls.
     * @param timeout How long each read may wait; below 10 ms means 10 ms.
     */
    void setTimeout(Milliseconds timeout) noexcept { timeout_ = timeout; }

    // ---- raw transactions: the whole reply frame

    /**
     * Sends a read frame (no payload) and returns the validated reply frame. Calls
     * qelHWReadCommand() with the capacity 276.
     * @param command The command byte.
     * @return The whole reply frame, 13 to 276 bytes.
     * @throws cynor::Error with any result of qelHWReadCommand(), such as 1025 (no reply within
     *         the time-out), 1006 (the CRC never matched, or status 2) or 1001 (status 1).
     */
    Bytes transactRead(std::uint8_t command) const {
        return detail::checkedFrame(exchangeRead(command), "qelHWReadCommand");
    }
    /**
     * Sends a write frame with a payload and returns the validated reply frame. Calls
     * qelHWWriteCommand() with the capacity 276.
     * @param command The command byte.
     * @param payload The payload, 0 to 267 bytes.
     * @return The whole reply frame, 13 to 276 bytes.
     * @throws cynor::Error 1009 for a payload above 267 bytes (before any traffic), or any other
     *         result of qelHWWriteCommand().
     */
    Bytes transactWrite(std::uint8_t command, ByteView payload) const {
        return detail::checkedFrame(exchangeWrite(command, payload), "qelHWWriteCommand");
    }
    /**
     * Sends a polling frame and returns the validated reply frame. Calls qelPollingCommand()
     * with the capacity 256.
     * @param command The command byte.
     * @return The whole reply frame, 13 to 256 bytes.
     * @throws cynor::Error with any result of qelPollingCommand().
     */
    Bytes transactPoll(std::uint8_t command) const {
        return detail::checkedFrame(exchangePoll(command), "qelPollingCommand");
    }
    /**
     * As transactRead(), but a failure does not throw: the bytes received come back with the
     * result, so the frame of a failing status can be seen.
     * @param command The command byte.
     * @return The bytes received and the result of qelHWReadCommand().
     */
    RawReply exchangeRead(std::uint8_t command) const {
        return exchange(&qelHWReadCommand, command, {});
    }
    /**
     * As transactWrite(), but a failure does not throw.
     * @param command The command byte.
     * @param payload The payload, 0 to 267 bytes.
     * @return The bytes received and the result of qelHWWriteCommand().
     * @throws cynor::Error 1009 for a payload longer than 2^31 - 1 bytes.
     */
    RawReply exchangeWrite(std::uint8_t command, ByteView payload) const {
        return exchange(&qelHWWriteCommand, command, payload);
    }
    /**
     * As transactPoll(), but a failure does not throw.
     * @param command The command byte.
     * @return The bytes received and the result of qelPollingCommand().
     */
    RawReply exchangePoll(std::uint8_t command) const {
        Bytes reply(kPollReplyCapacity + 1);
        int length = static_cast<int>(kPollReplyCapacity);
        const int code = qelPollingCommand(h(), node_, command, reply.data(), &length, t());
        return detail::rawReply(std::move(reply), receivedLength(code, length, kPollReplyCapacity),
                                code, std::nullopt);
    }
    /**
     * Sends the restart frame and validates the reply. Calls qelRestart().
     * @throws cynor::Error with any result of qelRestart().
     */
    void restart() const { detail::check(qelRestart(h(), node_, t()), "qelRestart"); }

    // ---- clock, memory, version, maintenance

    /**
     * Reads the terminal's clock. Calls qelGetDateTime() and decodes its texts with
     * Clock::fromTexts(); clock bytes the reply lacks read as 0.
     * @return The clock, with the terminal's weekday; fields that were not valid BCD are -1.
     * @throws cynor::Error with any result of qelGetDateTime().
     */
    Clock clock() const {
        char date[CYNOR_DATE_TEXT_SIZE] = {};
        char time[CYNOR_TIME_TEXT_SIZE] = {};
        detail::check(qelGetDateTime(h(), node_, date, time, t()), "qelGetDateTime");
        return Clock::fromTexts(date, time);
    }
    /**
     * Sets the terminal's clock to `clock.dateText()` and `clock.timeText()`, as
     * setClockText(). The fields are not checked: use Clock::valid() for values from elsewhere.
     * @param clock The clock to set, weekday included.
     * @throws cynor::Error with any result of qelSetDateTime().
     */
    void setClock(const Clock& clock) const { setClockText(clock.dateText(), clock.timeText()); }
    /**
     * Sets the terminal's clock to a local time, with the weekday it falls on (0 = Sunday), as
     * setClock(Clock::fromLocal(time)).
     * @param time The local time, such as `std::chrono::local_days{2024y / 3 / 15} + 13h`.
     * @throws cynor::Error with any result of qelSetDateTime().
     */
    void setClock(std::chrono::local_seconds time) const { setClock(Clock::fromLocal(time)); }
    /**
     * Sets the terminal's clock from the exports' texts. Calls qelSetDateTime().
     * @param date `"20YYMMDDW"`: characters 2-3, 4-5 and 6-7 give year, month and day,
     *        character 8 the weekday, each read as hexadecimal (BCD); not range-checked.
     * @param time `"hhmmss"`, read likewise.
     * @throws cynor::Error with any result of qelSetDateTime().
     */
    void setClockText(const std::string& date, const std::string& time) const {
        detail::check(qelSetDateTime(h(), node_, date.c_str(), time.c_str(), t()),
                      "qelSetDateTime");
    }

    /**
     * Reads terminal memory (two transactions). Calls qelGetMemoryData().
     * @param address The start address; its low 16 bits are sent.
     * @param count The number of bytes wanted, 1 to 256 (its low 8 bits are sent, 256 as 0).
     * @return The bytes the reply carries, at most 254.
     * @throws cynor::Error with any result of qelGetMemoryData().
     */
    Bytes readMemory(int address, int count) const {
        Bytes out(kMemoryOutputSize);
        int length = 0;
        detail::check(qelGetMemoryData(h(), node_, out.data(), &length, address, count, t()),
                      "qelGetMemoryData");
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kMemoryOutputSize)));
        return out;
    }
    /**
     * Writes terminal memory. Calls qelSetMemoryData().
     * @param address The start address; its low 16 bits are sent.
     * @param data The bytes to write, 1 to 256.
     * @throws cynor::Error 1009 for no byte or more than 256 (before any traffic), or any
     *         other result of qelSetMemoryData().
     */
    void writeMemory(int address, ByteView data) const {
        detail::check(
            qelSetMemoryData(h(), node_, data.data(), address,
                             detail::lengthArgument(data.size(), "qelSetMemoryData"), t()),
            "qelSetMemoryData");
    }
    /**
     * Reads the terminal's version record (memory bytes 0 to 9). Calls qelGetVersion(), which
     * always waits 1000 ms per read whatever timeout() is.
     * @return The 10 characters, such as `"QEL4S0 V12"`; memory bytes are copied unchanged, so
     *         it may hold characters that are not printable.
     * @throws cynor::Error with any result of qelGetVersion().
     */
    std::string version() const {
        char version[10] = {};
        detail::check(qelGetVersion(h(), node_, version, 0), "qelGetVersion");
        return std::string(version, sizeof version);
    }
    /**
     * Erases the terminal's storage (command 20 with the erase code). Calls qelEraseFlash().
     * @throws cynor::Error with any result of qelEraseFlash().
     */
    void eraseFlash() const { detail::check(qelEraseFlash(h(), node_, t()), "qelEraseFlash"); }
    /**
     * Clears the terminal's transaction log. Calls qelDeleteAllLog().
     * @throws cynor::Error with any result of qelDeleteAllLog().
     */
    void clearLogs() const { detail::check(qelDeleteAllLog(h(), node_, t()), "qelDeleteAllLog"); }
    /**
     * Clears the terminal's card list. Calls qelDeleteAllCard().
     * @throws cynor::Error with any result of qelDeleteAllCard().
     */
    void clearCards() const {
        detail::check(qelDeleteAllCard(h(), node_, t()), "qelDeleteAllCard");
    }
    /**
     * Sends command 9 as a write frame without payload (the restart frame itself is
     * restart()). Calls qelRestartSet().
     * @throws cynor::Error with any result of qelRestartSet().
     */
    void restartSet() const { detail::check(qelRestartSet(h(), node_, t()), "qelRestartSet"); }

    // ---- cards

    /**
     * Adds a card given as raw bytes, sent padded with 0xFF to 14 bytes. Calls qelAddCard().
     * @param card The card bytes, at most 14.
     * @throws cynor::Error 1009 for more than 14 bytes, before any traffic (the export itself
     *         would send only the first 14), or any other result of qelAddCard().
     */
    void addCard(ByteView card) const {
        if (card.size() > kMaxCardBytes) {
            detail::refuse("qelAddCard", CYNOR_E_PAYLOAD_TOO_LONG, "a card has at most 14 bytes");
        }
        detail::check(qelAddCard(h(), node_, card.data(), static_cast<int>(card.size()), t()),
                      "qelAddCard");
    }
    /**
     * Deletes a card given as raw bytes, sent exactly as given with no filler (normally the
     * bytes given to addCard()). Calls qelDelCard().
     * @param card The card bytes, 0 to 267.
     * @throws cynor::Error 1009 for more than 267 bytes, or any other result of qelDelCard().
     */
    void deleteCard(ByteView card) const {
        detail::check(qelDelCard(h(), node_, card.data(),
                                 detail::lengthArgument(card.size(), "qelDelCard"), t()),
                      "qelDelCard");
    }
    /**
     * Adds a card given as digits, packed two to a byte by the library (`"12345"` sends 0x12
     * 0x34 0x5F and four 0xFF). Calls qelAddZCard().
     * @param digits The card number, at most 14 digits; A to F pack as their hexadecimal values,
     *        and a NUL ends the text.
     * @throws cynor::Error 1009 for more than 14 characters, before any traffic, or any other
     *         result of qelAddZCard().
     */
    void addCardDigits(const std::string& digits) const {
        checkDigits(digits, "qelAddZCard");
        detail::check(qelAddZCard(h(), node_, digits.c_str(), static_cast<int>(digits.size()), t()),
                      "qelAddZCard");
    }
    /**
     * Deletes a card given as digits, packed as addCardDigits() packs them. Calls qelDelZCard().
     * @param digits The card number, at most 14 digits.
     * @throws cynor::Error 1009 for more than 14 characters, before any traffic, or any other
     *         result of qelDelZCard().
     */
    void deleteCardDigits(const std::string& digits) const {
        checkDigits(digits, "qelDelZCard");
        detail::check(qelDelZCard(h(), node_, digits.c_str(), static_cast<int>(digits.size()), t()),
                      "qelDelZCard");
    }
    /**
     * Reads the terminal's card memory at an address. Calls qelGetCardData().
     * @param address The card memory address; its low 16 bits are sent.
     * @return The card memory bytes of the reply, at most 304.
     * @throws cynor::Error with any result of qelGetCardData().
     */
    Bytes readCardMemory(int address) const {
        Bytes out(kCardOutputSize);
        int length = 0;
        detail::check(qelGetCardData(h(), node_, out.data(), &length, address, 0, t()),
                      "qelGetCardData");
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kCardOutputSize)));
        return out;
    }

    // ---- transaction log

    /**
     * Polls the terminal for its newest transaction-log entries. Calls qelPolling().
     * @param compressed The terminal's card mode: `true` for card numbers stored as packed
     *        digits (LogRecord::card), `false` for raw card bytes (LogRecord::cardBytes).
     * @param command The command byte of the polling frame.
     * @return The entries the reply carries, at most 255; empty when the terminal reports none.
     * @throws cynor::Error 1010 (the reply's length byte is below 8), or any other result of
     *         qelPolling().
     * @throws cynor::MismatchError when an entry's time stamp is not real (pollLogRecords()
     *         keeps such entries).
     */
    std::vector<LogRecord> pollLogs(bool compressed,
                                    std::uint8_t command = kDefaultPollCommand) const {
        return refuseMismatches(pollLogRecords(compressed, command));
    }
    /**
     * Polls the terminal for its newest transaction-log entries as pollLogs() does, keeping
     * every entry: one whose time stamp is not real comes with its raw record and the mismatch
     * instead of refusing the reply, since the terminal has handed it over. Calls qelPolling().
     * @param compressed The terminal's card mode, as for pollLogs().
     * @param command The command byte of the polling frame.
     * @return Every entry the reply carries, at most 255, each checked (LogRecord::check()).
     * @throws cynor::Error with the results of pollLogs().
     */
    std::vector<CheckedLogRecord> pollLogRecords(bool compressed,
                                                 std::uint8_t command = kDefaultPollCommand) const {
        std::vector<CYNORTextLogRecord> records(kMaxPollRecords);
        int count = 0;
        detail::check(
            qelPolling(h(), node_, command, records.data(), &count, compressed ? 1 : 0, t()),
            "qelPolling");
        return checkAll(records, count, compressed, "qelPolling");
    }
    /**
     * Reads the raw bytes of the stored log at one log address. Calls qelGetLogData().
     * @param address The log address; its low 16 bits are sent.
     * @return The log bytes of the reply, at most 704: entries of 12 bytes (compressed mode) or
     *         19 (uncompressed), the last one possibly cut off.
     * @throws cynor::Error with any result of qelGetLogData().
     */
    Bytes readLogData(int address) const {
        Bytes out(kLogOutputSize);
        int length = 0;
        detail::check(qelGetLogData(h(), node_, out.data(), &length, address, 0, t()),
                      "qelGetLogData");
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kLogOutputSize)));
        return out;
    }
    /**
     * Reads the stored log at one log address and converts its whole entries. Calls
     * qelGetLogRecordCall().
     *
     * An entry cut off at the end of one address is carried to the next: start with an empty
     * `carry` at the first address and pass the same `carry` to each following address.
     * readWholeLog() does exactly that.
     *
     * @param address The log address; its low 16 bits are sent.
     * @param compressed The terminal's card mode: `true` for 12-byte entries with packed
     *        digits, `false` for 19-byte entries with raw card bytes.
     * @param[in,out] carry In: the bytes carried out of the previous address, fewer than one
     *        entry (at most 11 or 18). Out: the bytes after this address's last whole entry.
     *        Unchanged when the call throws.
     * @return The entries, at most 59 (compressed) or 38; an end marker (flag byte 0xFF) ends
     *         them early.
     * @throws cynor::Error 1009 (a carry of a whole entry or more), 1010 (the read brought fewer
     *         than 12 log bytes), or any other result of qelGetLogRecordCall().
     * @throws cynor::MismatchError when an entry's time stamp is not real (readLogEntries()
     *         keeps such entries).
     */
    std::vector<LogRecord> readLogRecords(int address, bool compressed, Bytes& carry) const {
        Bytes next = carry;
        std::vector<LogRecord> records =
            refuseMismatches(readLogEntries(address, compressed, next));
        carry = std::move(next);
        return records;
    }
    /**
     * Reads the stored log at one log address as readLogRecords() does, keeping every entry:
     * one whose time stamp is not real comes with its raw record and the mismatch, so that a
     * walk of the log goes on past it. Calls qelGetLogRecordCall().
     * @param address The log address; its low 16 bits are sent.
     * @param compressed The terminal's card mode, as for readLogRecords().
     * @param[in,out] carry As for readLogRecords(); unchanged when the call throws.
     * @return The entries, each checked (LogRecord::check()).
     * @throws cynor::Error with the results of readLogRecords().
     */
    std::vector<CheckedLogRecord> readLogEntries(int address, bool compressed, Bytes& carry) const {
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
        return checkAll(records, count, compressed, "qelGetLogRecordCall");
    }
    /**
     * Reads the whole stored log with readLogRecords(): log addresses 0, 1, 2, ... (at most
     * 65536) with the carry passed on, until an address yields no record (the terminal's end
     * marker fills the log after its last entry) or carries fewer bytes than one entry (1010,
     * past the log memory). One exchange per address.
     * @param compressed The terminal's card mode, as for readLogRecords().
     * @return Every entry read, in the order of the log addresses.
     * @throws cynor::Error with any result of qelGetLogRecordCall() but 1010; the entries read
     *         before the failure are not returned then.
     * @throws cynor::MismatchError at the first entry whose time stamp is not real.
     */
    std::vector<LogRecord> readWholeLog(bool compressed) const {
        return refuseMismatches(readWholeLogEntries(compressed));
    }
    /**
     * Reads the whole stored log as readWholeLog() does, keeping every entry: one whose time
     * stamp is not real comes with its raw record and the mismatch, and the walk goes on past
     * it.
     * @param compressed The terminal's card mode, as for readLogRecords().
     * @return Every entry read, in the order of the log addresses, each checked.
     * @throws cynor::Error as readWholeLog() does.
     */
    std::vector<CheckedLogRecord> readWholeLogEntries(bool compressed) const {
        std::vector<CheckedLogRecord> all;
        Bytes carry;
        for (int address = 0; address <= 0xFFFF; ++address) {
            std::vector<CheckedLogRecord> entries;
            try {
                entries = readLogEntries(address, compressed, carry);
            } catch (const Error& error) {
                if (error.code() == CYNOR_E_REPLY_DATA_SHORT) break;
                throw;
            }
            if (entries.empty()) break;
            all.insert(all.end(), entries.begin(), entries.end());
        }
        return all;
    }

private:
    using TransactionExport = int(CYNOR_CALL*)(int, int, int, const unsigned char*, int,
                                               unsigned char*, int*, unsigned int);

    static constexpr std::size_t kReplyCapacity = CYNOR_NODE_REPLY_CAPACITY;
    static constexpr std::size_t kPollReplyCapacity = CYNOR_NODE_POLL_REPLY_CAPACITY;
    static constexpr int kMemoryOutputSize = CYNOR_NODE_DATA_SIZE;
    static constexpr int kCardOutputSize = CYNOR_CARD_DATA_SIZE;
    static constexpr int kLogOutputSize = CYNOR_LOG_DATA_SIZE;
    static constexpr std::size_t kMaxCardBytes = CYNOR_CARD_SIZE;
    static constexpr std::size_t kMaxPollRecords = CYNOR_LOG_POLL_RECORDS_SIZE;
    static constexpr std::size_t kMaxLogRecords = CYNOR_LOG_READ_RECORDS_SIZE;
    static constexpr int kCarrySize = CYNOR_LOG_CARRY_SIZE;

    int h() const noexcept { return channel_->handle(); }
    unsigned t() const noexcept { return detail::timeoutArgument(timeout_); }

    RawReply exchange(TransactionExport call, std::uint8_t command, ByteView payload) const {
        Bytes reply(kReplyCapacity + 1);
        int length = static_cast<int>(kReplyCapacity);
        const int code = call(h(), node_, command, payload.data(),
                              detail::lengthArgument(payload.size(), "qelHWWriteCommand"),
                              reply.data(), &length, t());
        return detail::rawReply(std::move(reply), receivedLength(code, length, kReplyCapacity),
                                code, std::nullopt);
    }

    // A failing export that leaves the length at the capacity it was given wrote no reply.
    static int receivedLength(int code, int length, std::size_t capacity) {
        return code != CYNOR_OK && length == static_cast<int>(capacity) ? 0 : length;
    }

    static void checkDigits(const std::string& digits, const char* operation) {
        if (digits.size() > kMaxCardBytes) {
            detail::refuse(operation, CYNOR_E_PAYLOAD_TOO_LONG, "a card has at most 14 digits");
        }
    }

    static std::vector<CheckedLogRecord> checkAll(const std::vector<CYNORTextLogRecord>& records,
                                                  int count, bool compressed,
                                                  const char* operation) {
        std::vector<CheckedLogRecord> out;
        const auto n = static_cast<std::size_t>(std::clamp<int>(count, 0, int(records.size())));
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(LogRecord::check(records[i], compressed, operation));
        }
        return out;
    }

    // The entries' values; the first entry that does not check out refuses them all.
    static std::vector<LogRecord> refuseMismatches(const std::vector<CheckedLogRecord>& entries) {
        std::vector<LogRecord> out;
        out.reserve(entries.size());
        for (const CheckedLogRecord& entry : entries) {
            if (!entry.ok()) throw *entry.mismatch;
            out.push_back(*entry.value);
        }
        return out;
    }

    const Channel* channel_;
    int node_;
    Milliseconds timeout_;
};

// ---- GCU-addressed terminals ------------------------------------------------------------------

/// The model of a GCU-addressed terminal; it selects the event layout of GcuTerminal::pollEvents().
enum class Model {
    QEL412 = 412,  ///< Events decoded by vqQEL412PollingData().
    QEL437 = 437   ///< Events decoded by vqQEL437PollingData().
};

/**
 * The name of a model, as messages give it.
 * @param model The model.
 * @return `"QEL412"` or `"QEL437"`.
 */
inline std::string modelName(Model model) { return model == Model::QEL437 ? "QEL437" : "QEL412"; }

/// A user for GcuTerminal::uploadUsers(); the value goes out low byte first.
struct User {
    /// The identifier: at most 15 characters and at most UserFields::idWidth, no NUL.
    std::string id;
    std::uint16_t value = 0;  ///< The 16-bit user value, sent low byte first.
    /// The name: at most 15 characters and at most UserFields::nameWidth, no NUL.
    std::string name;
};

/**
 * Field widths of the terminal's user entries, in bytes; they must match what the terminal is
 * set up for. They are also the longest identifier and name accepted; a negative width refuses
 * every text.
 */
struct UserFields {
    int idWidth = 8;    ///< Width of the identifier field (padded with 0x00).
    int nameWidth = 8;  ///< Width of the name field (padded with blanks).
};

/**
 * One event of a GCU-addressed terminal, as GcuTerminal::pollEvents() returns it: the fields of
 * a #CYNOREventRecord as C++ values, its time checked. Which status and code bits each field
 * holds depends on the model (see @ref gcu_events).
 */
struct Event {
    /// When the event happened, the terminal's local time (years 2000 to 2063); always a real
    /// date and time (Clock::valid()), its weekday computed from the date (0 = Sunday).
    Clock time;
    int flagBit = 0;   ///< Status bit 0: 0 or 1.
    int flagLow = 0;   ///< Status bits 1-3 (QEL412: 0-7) or bits 1-2 (QEL437: 0-3).
    int flagHigh = 0;  ///< Status bits 4-7 (QEL412: 0-15) or bit 3 (QEL437: 0-1).
    int codeA = 0;     ///< Code byte bits 4-7 (QEL412: 0-15) or event byte 8 (QEL437: 0-255).
    int codeB = 0;     ///< Code byte bits 0-3 (QEL412: 0-15) or event byte 1 (QEL437: 0-255).
    /// The event text (a card or user identification as the terminal sends it), at most 15
    /// characters.
    std::string text;
    CYNOREventRecord raw{};  ///< The record as the export wrote it.

    /**
     * The time as a `std::chrono` local time.
     * @return time.localTime().
     */
    std::chrono::local_seconds localTime() const { return time.localTime(); }

    /**
     * Converts a record an export wrote, checking its date and time.
     * @param record The record.
     * @param operation The export that wrote it, named by a refusal.
     * @param model The model it was decoded for, named by a refusal (`"QEL412"`).
     * @return The event.
     * @throws cynor::MismatchError when the date is not `"20yymmdd"` of a real day or the time
     *         not `"hhmmss"` of a real time of day.
     */
    static Event from(const CYNOREventRecord& record, const std::string& operation = "event",
                      const std::string& model = "QEL412") {
        const std::string date = detail::fieldText(record.Date, sizeof record.Date);
        const std::string time = detail::fieldText(record.Time, sizeof record.Time);
        Clock clock = Clock::fromTexts(date, time);
        if (!detail::decimalDigits(date, 8) || date.compare(0, 2, "20") != 0 ||
            !detail::decimalDigits(time, 6) || !clock.valid()) {
            throw MismatchError(operation, model,
                                "an event dated '" + date + " " + time +
                                    "' is not a real date and time, so the reply does not fit "
                                    "the events of a " +
                                    model + " terminal");
        }
        clock = Clock::fromLocal(clock.localTime());  // the weekday of that date
        Event event;
        event.raw = record;
        event.time = clock;
        event.flagBit = record.FlagBit;
        event.flagLow = record.FlagLow;
        event.flagHigh = record.FlagHigh;
        event.codeA = record.CodeA;
        event.codeB = record.CodeB;
        event.text = detail::fieldText(record.Text, sizeof record.Text);
        return event;
    }

    /**
     * Converts a record an export wrote, keeping it whatever its date and time: the checked
     * event, or the record with the reason it does not check out.
     * @param record The record.
     * @param operation The export that wrote it, named by a mismatch.
     * @param model The model it was decoded for, named by a mismatch.
     * @return The record with its event or its mismatch.
     */
    static Checked<Event, CYNOREventRecord> check(const CYNOREventRecord& record,
                                                  const std::string& operation = "event",
                                                  const std::string& model = "QEL412") {
        Checked<Event, CYNOREventRecord> out;
        out.raw = record;
        try {
            out.value = from(record, operation, model);
        } catch (const MismatchError& mismatch) {
            out.mismatch = mismatch;
        }
        return out;
    }
};

/// An event as an export wrote it, checked (Event::check()).
using CheckedEvent = Checked<Event, CYNOREventRecord>;

/**
 * A block the terminal returns with its data count (reply byte 9).
 * @tparam N The number of bytes in the block.
 */
template <std::size_t N>
struct DataBlock {
    /// Reply bytes 10 onward, unchanged, even when the data count says fewer follow; bytes the
    /// reply does not carry read as 0.
    std::array<std::uint8_t, N> bytes{};
    int dataCount = 0;  ///< Reply byte 9, the number of data bytes the reply carries (0 to 255).
};
/// The terminal's parameter block (GcuTerminal::readParameters()): reply bytes 10 to 19. Byte 2
/// is the length of the name field in the records of the stored log (GcuTerminal::binToText()).
using ParameterBlock = DataBlock<10>;
/// An information block (GcuTerminal::info(), GcuTerminal::fingerprintInfo()): reply bytes 10
/// to 25.
using InfoBlock = DataBlock<16>;

/**
 * The two fingerprint templates of a user, or of the master fingerprint.
 * @tparam Template #CYNORFingerprintTemplate (122 bytes) or #CYNORFingerprintTemplate2 (386).
 */
template <typename Template>
struct TemplatePair {
    Template first{};   ///< The first template with its value.
    Template second{};  ///< The second template with its value.
};
/// Two first-form templates, 120 template bytes and a 16-bit value each.
using FingerprintPair = TemplatePair<CYNORFingerprintTemplate>;
/// Two second-form templates, 384 template bytes and a 16-bit value each.
using FingerprintPair2 = TemplatePair<CYNORFingerprintTemplate2>;

/// The stores a dump brings over (GcuTerminal::dump()): the kind byte of its start request.
enum class DumpStore {
    LegalCards = 1,  ///< The legal-card list, as vqQEL412DumpLegalCard() dumps it.
    File = 2,        ///< The file store, as vqQEL412DumpFile() dumps it.
    EventLog = 3     ///< The event log, as vqQEL412DumpEventLog() dumps it.
};

/// How far a dump has come: what a progress function sees after each block.
struct DumpProgress {
    std::size_t blocks = 0;   ///< Blocks taken so far.
    std::uint64_t bytes = 0;  ///< File bytes taken so far (what a dump file holds).
};

/// How a dump ended (DumpOutcome::end).
enum class DumpEnd {
    Complete,  ///< The terminal sent its last block: the store is whole.
    Stopped,   ///< The progress function asked to stop: the store is cut short.
    Failed     ///< A block request failed (DumpOutcome::failure): the store is cut short.
};

/// What a dump brought: its progress at the end and how it ended.
struct DumpOutcome {
    DumpProgress progress;            ///< Blocks and file bytes taken.
    DumpEnd end = DumpEnd::Complete;  ///< Whether the store is whole.
    /// For DumpEnd::Failed: the failing block request, as the Error it would have thrown.
    std::optional<Error> failure;
    /**
     * Whether every block of the store arrived.
     * @return `true` for DumpEnd::Complete.
     */
    bool complete() const noexcept { return end == DumpEnd::Complete; }
};

/// A store dumped into memory (GcuTerminal::dumpToMemory()).
struct DumpedStore {
    Bytes bytes;          ///< The file bytes, as a dump file would hold them.
    DumpOutcome outcome;  ///< How the dump ended.
};

/// Receives the file bytes of each block of a dump, in order; valid during the call only.
using DumpSink = std::function<void(ByteView fileBytes)>;
/// Called after each block; returning `false` stops the dump after that block.
using DumpProgressFunction = std::function<bool(const DumpProgress&)>;

/** @cond */
namespace detail {

// Carries the blocks of CYNORDumpStore() to a sink and a progress function. An exception of
// either stops the dump and is kept, to be thrown again once the export has returned.
struct DumpRelay {
    const DumpSink& sink;
    const DumpProgressFunction& progress;
    DumpProgress totals{};
    bool started = false;  // the terminal accepted the start request
    bool stopped = false;  // the progress function asked to stop
    std::exception_ptr thrown{};

    static int CYNOR_CALL receive(void* context, const unsigned char* bytes, int length) noexcept {
        auto& relay = *static_cast<DumpRelay*>(context);
        if (bytes == nullptr || length <= 0) {
            relay.started = true;
            return 1;
        }
        try {
            relay.sink(ByteView(bytes, static_cast<std::size_t>(length)));
            ++relay.totals.blocks;
            relay.totals.bytes += static_cast<std::uint64_t>(length);
            if (relay.progress && !relay.progress(relay.totals)) {
                relay.stopped = true;
                return 0;
            }
            return 1;
        } catch (...) {
            relay.thrown = std::current_exception();
            return 0;
        }
    }
};

}  // namespace detail
/** @endcond */

/// A user entry as GcuTerminal::queryUser() returns it.
struct UserEntry {
    /// The reply's data (the user's entry as the terminal stores it), at most 255 bytes.
    Bytes bytes;
    /// The entry read with the layout of the field widths given to the query (identifier up to
    /// its first NUL, the value low byte first, the name without its trailing blanks); empty
    /// when the entry's size is not idWidth + 2 + nameWidth.
    std::optional<User> user;
};

/// Table banks (see @ref gcu_tables): the plain one and the Ex one 256 bytes higher.
enum class TableBank {
    Plain,  ///< vqQEL412ReadTable(), vqQEL412WriteTable(): offsets 0, 256, 512.
    Ex      ///< vqQEL412ReadTableEx(), vqQEL412WriteTableEx(): offsets 256, 512, 768.
};

/**
 * The GCU-addressed terminal with unit address `unitId` on a channel: the `vq` commands of
 * @ref gcu_transactions and the groups after it.
 *
 * The object keeps only a pointer to the Channel, the unit address, the model and the
 * time-out; it sends nothing when constructed. The Channel must outlive it, and a Channel that
 * is closed or moved from leaves it with handle 0, so every call then throws 1004.
 *
 * **The unit address belongs to the channel.** Every member first sets the channel's unit
 * address to unitId() (Channel::setUnitAddress(), CYNORSetChannelOption()), so the frames of
 * this terminal carry its address whatever other channels and threads do, and the process-wide
 * address of vqSetGcuID() stays as the host set it. The channel keeps the address afterwards:
 * `vq` exports the host calls directly on that channel use it too.
 *
 * Every member throws cynor::Error with the export's result when it is not 0; when the terminal
 * answered with status 1 (1001) Error::errorDetail() holds the terminal's 16-bit detail.
 */
class GcuTerminal {
public:
    /// The command byte of an event poll unless a caller gives another: 1.
    static constexpr std::uint8_t kDefaultPollCommand = 1;
    /// A user upload carries at most this many payload bytes per request (the terminal's staging
    /// size): 512.
    static constexpr std::size_t kUserBatchPayload = 512;
    /// A user upload carries at most this many users per request (its count byte): 255.
    static constexpr std::size_t kMaxUsersPerBatch = 255;

    /**
     * Names the terminal; sends nothing (the channel's unit address is set by each call).
     * @param channel The channel the terminal is reached on; must outlive this object.
     * @param unitId The terminal's unit address; its low 16 bits go into the frames.
     * @param model The terminal's model, which selects the event layout of pollEvents().
     * @param timeout How long each read of a reply may wait.
     */
    GcuTerminal(const Channel& channel, int unitId, Model model = Model::QEL412,
                Milliseconds timeout = kDefaultTimeout)
        : channel_(&channel), unitId_(unitId), model_(model), timeout_(timeout) {}

    /**
     * The unit address every call gives the channel first.
     * @return The unit address given at construction.
     */
    int unitId() const noexcept { return unitId_; }
    /**
     * The model given at construction.
     * @return The model.
     */
    Model model() const noexcept { return model_; }
    /**
     * The per-read time-out of the calls.
     * @return The time-out.
     */
    Milliseconds timeout() const noexcept { return timeout_; }
    /**
     * Sets the per-read time-out of later calls.
     * @param timeout How long each read may wait; below 10 ms means 10 ms.
     */
    void setTimeout(Milliseconds timeout) noexcept { timeout_ = timeout; }

    // ---- raw transactions: the whole reply frame

    /**
     * Sends a set request with a command byte and a payload, and returns the reply frame. Calls
     * vqQEL412Set() with the capacity 65535.
     *
     * The reply's CRC is not checked. Over a serial channel a reply can be at most 560 bytes
     * long (a longer one gives 1005); over TCP one read may deliver it whole.
     *
     * @param command The command byte.
     * @param payload The payload, 0 to 65534 bytes.
     * @return The whole reply frame, 13 to 65535 bytes.
     * @throws cynor::Error 1009 for a payload above 65534 bytes (before any traffic), or any
     *         other result of vqQEL412Set().
     */
    Bytes transact(std::uint8_t command, ByteView payload = {}) const {
        return detail::checkedFrame(exchange(command, payload), "vqQEL412Set");
    }
    /**
     * Sends a polling request and returns the reply frame, gathered until its CRC matches.
     * Calls vqQEL412PollingCommand() with the capacity 65535.
     * @param command The command byte.
     * @return The whole reply frame, at most 65535 bytes.
     * @throws cynor::Error with any result of vqQEL412PollingCommand(), such as 1006 (the CRC
     *         never matched, or status 2).
     */
    Bytes transactPoll(std::uint8_t command) const {
        return detail::checkedFrame(exchangePoll(command), "vqQEL412PollingCommand");
    }
    /**
     * Sends a dump request (a bare payload, no command byte) and returns the reply frame. Calls
     * vqQEL412Dump().
     * @param payload The payload, 0 to 65535 bytes.
     * @return The whole reply frame, at most 2048 bytes.
     * @throws cynor::Error 1009 for a payload above 65535 bytes (before any traffic), or any
     *         other result of vqQEL412Dump().
     */
    Bytes transactDump(ByteView payload) const {
        return detail::checkedFrame(exchangeDump(payload), "vqQEL412Dump");
    }
    /**
     * As transact(), but a failure does not throw: the bytes received come back with the
     * result, so the frame of a failing status can be seen.
     * @param command The command byte.
     * @param payload The payload, 0 to 65534 bytes.
     * @return The bytes received and the result of vqQEL412Set().
     */
    RawReply exchange(std::uint8_t command, ByteView payload = {}) const {
        Bytes reply(kSetReplyCapacity + 1);
        int length = static_cast<int>(kSetReplyCapacity);
        return rawCall(reply, length, [&](int* detail) {
            return vqQEL412Set(h(), command, payload.data(),
                               detail::lengthArgument(payload.size(), "vqQEL412Set"), reply.data(),
                               &length, detail, t());
        });
    }
    /**
     * As transactPoll(), but a failure does not throw.
     * @param command The command byte.
     * @return The bytes received and the result of vqQEL412PollingCommand().
     */
    RawReply exchangePoll(std::uint8_t command) const {
        Bytes reply(kSetReplyCapacity + 1);
        int length = static_cast<int>(kSetReplyCapacity);
        return rawCall(reply, length, [&](int* detail) {
            return vqQEL412PollingCommand(h(), command, reply.data(), &length, detail, t());
        });
    }
    /**
     * As transactDump(), but a failure does not throw.
     * @param payload The payload, 0 to 65535 bytes.
     * @return The bytes received and the result of vqQEL412Dump().
     */
    RawReply exchangeDump(ByteView payload) const {
        Bytes reply(kDumpReplySize);
        int length = 0;
        return rawCall(reply, length, [&](int* detail) {
            return vqQEL412Dump(h(), payload.data(),
                                detail::lengthArgument(payload.size(), "vqQEL412Dump"),
                                reply.data(), &length, detail, t());
        });
    }

    // ---- configuration

    /**
     * Reads the terminal's parameter block (command 1). Calls vqQEL412ReadParameter().
     * @return Reply bytes 10 to 19 and the reply's data count.
     * @throws cynor::Error with any result of vqQEL412ReadParameter().
     */
    ParameterBlock readParameters() const {
        ParameterBlock block;
        call("vqQEL412ReadParameter", [&](int* detail) {
            return vqQEL412ReadParameter(h(), block.bytes.data(), &block.dataCount, detail, t());
        });
        return block;
    }
    /**
     * Writes the terminal's parameters (command 2, the bytes sent unchanged). Calls
     * vqQEL412WriteParameter().
     * @param data The parameter bytes, 0 to 65534.
     * @throws cynor::Error 1009 for more than 65534 bytes, or any other result of
     *         vqQEL412WriteParameter().
     */
    void writeParameters(ByteView data) const {
        call("vqQEL412WriteParameter", [&](int* detail) {
            return vqQEL412WriteParameter(
                h(), data.data(), detail::lengthArgument(data.size(), "vqQEL412WriteParameter"),
                detail, t());
        });
    }
    /**
     * Initialises the terminal (command 3). Calls vqQEL412Initial().
     * @param value The payload byte: the low 8 bits of `value` are sent.
     * @throws cynor::Error with any result of vqQEL412Initial().
     */
    void initialize(int value) const {
        call("vqQEL412Initial",
             [&](int* detail) { return vqQEL412Initial(h(), value, detail, t()); });
    }
    /**
     * Reads the terminal's information block (command 4). Calls vqQEL412GetInfo().
     * @return Reply bytes 10 to 25, not interpreted, and the reply's data count.
     * @throws cynor::Error with any result of vqQEL412GetInfo().
     */
    InfoBlock info() const {
        InfoBlock block;
        call("vqQEL412GetInfo", [&](int* detail) {
            return vqQEL412GetInfo(h(), block.bytes.data(), &block.dataCount, detail, t());
        });
        return block;
    }
    /**
     * Writes the terminal's EEPROM (command 13, the bytes sent unchanged). Calls
     * vqQEL412SetEEPROM().
     * @param data The bytes the terminal expects, 0 to 65534.
     * @throws cynor::Error 1009 for more than 65534 bytes, or any other result of
     *         vqQEL412SetEEPROM().
     */
    void writeEeprom(ByteView data) const {
        call("vqQEL412SetEEPROM", [&](int* detail) {
            return vqQEL412SetEEPROM(h(), data.data(),
                                     detail::lengthArgument(data.size(), "vqQEL412SetEEPROM"),
                                     detail, t());
        });
    }
    /**
     * Reads the terminal's EEPROM (command 14). Calls vqQEL412ReadEEPROM().
     * @param request The request bytes, as the terminal expects them (for example an address
     *        and a count), 0 to 65534.
     * @return The reply's data (reply byte 9's count of bytes from byte 10), at most 255 bytes.
     * @throws cynor::Error 1009 for a request above 65534 bytes, or any other result of
     *         vqQEL412ReadEEPROM().
     */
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
    /**
     * Reads the terminal's clock (command 22). Calls vqQEL412ReadTime() and decodes its texts
     * with Clock::fromTexts(); clock bytes the reply lacks read as 0.
     * @return The clock, with the terminal's weekday; fields that were not valid BCD are -1.
     * @throws cynor::Error with any result of vqQEL412ReadTime().
     */
    Clock time() const {
        char date[CYNOR_GCU_DATE_TEXT_SIZE] = {};
        char clockTime[CYNOR_TIME_TEXT_SIZE] = {};
        call("vqQEL412ReadTime",
             [&](int* detail) { return vqQEL412ReadTime(h(), date, clockTime, detail, t()); });
        return Clock::fromTexts(date, clockTime);
    }
    /**
     * Sets the terminal's clock to `clock.dateText()` and `clock.timeText()`, as setTimeText().
     * The fields are not checked: use Clock::valid() for values from elsewhere.
     * @param clock The clock to set, weekday included.
     * @throws cynor::Error with any result of vqQEL412WriteTime().
     */
    void setTime(const Clock& clock) const { setTimeText(clock.dateText(), clock.timeText()); }
    /**
     * Sets the terminal's clock to a local time, with the weekday it falls on (0 = Sunday), as
     * setTime(Clock::fromLocal(time)).
     * @param time The local time.
     * @throws cynor::Error with any result of vqQEL412WriteTime().
     */
    void setTime(std::chrono::local_seconds time) const { setTime(Clock::fromLocal(time)); }
    /**
     * Sets the terminal's clock from the exports' texts (command 21). Calls
     * vqQEL412WriteTime().
     * @param date `"20YYMMDDW"`: characters 2-3, 4-5 and 6-7 give year, month and day,
     *        character 8 the weekday (0 without it), each read as hexadecimal (BCD); not
     *        range-checked.
     * @param clockTime `"hhmmss"`, read likewise.
     * @throws cynor::Error with any result of vqQEL412WriteTime().
     */
    void setTimeText(const std::string& date, const std::string& clockTime) const {
        call("vqQEL412WriteTime", [&](int* detail) {
            return vqQEL412WriteTime(h(), date.c_str(), clockTime.c_str(), detail, t());
        });
    }
    /**
     * Sets the terminal's card reader (command 30, the bytes sent unchanged). Calls
     * vqQEL412SetMifareReader().
     * @param data The setting bytes, 0 to 65534.
     * @throws cynor::Error 1009 for more than 65534 bytes, or any other result of
     *         vqQEL412SetMifareReader().
     */
    void setCardReader(ByteView data) const {
        call("vqQEL412SetMifareReader", [&](int* detail) {
            return vqQEL412SetMifareReader(
                h(), data.data(), detail::lengthArgument(data.size(), "vqQEL412SetMifareReader"),
                detail, t());
        });
    }
    /**
     * Writes the terminal's SRAM (command 37, sub-code 2). Calls vqQEL412WriteSRAM().
     *
     * Up to 244 bytes go in one exchange; a longer write sends its first 244 bytes, then the
     * rest at `address` + 244. When the second exchange fails the first part has already been
     * written.
     *
     * @param address The start address; its low 16 bits are used.
     * @param data The bytes to write, at most 65771.
     * @throws cynor::Error 1009 for a part that does not fit its request (before anything is
     *         sent), or the result of the first exchange that failed.
     */
    void writeSram(int address, ByteView data) const {
        call("vqQEL412WriteSRAM", [&](int* detail) {
            return vqQEL412WriteSRAM(h(), address, data.data(),
                                     detail::lengthArgument(data.size(), "vqQEL412WriteSRAM"),
                                     detail, t());
        });
    }
    /**
     * Opens the terminal's door (command 37, sub-code 0). Calls vqQEL412RemoteOpen().
     * @throws cynor::Error with any result of vqQEL412RemoteOpen().
     */
    void openDoor() const {
        call("vqQEL412RemoteOpen",
             [&](int* detail) { return vqQEL412RemoteOpen(h(), 0, detail, t()); });
    }

    // ---- tables (types 1 to 3)

    /**
     * Reads a whole table (command 10). Calls vqQEL412ReadTable() for the plain bank,
     * vqQEL412ReadTableEx() for the Ex bank.
     * @param tableType The table type, 1 to 3 (160, 128 and 256 bytes); any other type reads
     *        nothing.
     * @param bank The bank.
     * @return The table bytes the reply carries, at most 265; fewer than the table holds is not
     *         an error.
     * @throws cynor::Error with any result of the export.
     */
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
    /**
     * Writes bytes at the start of a table (command 9). Calls vqQEL412WriteTable() for the
     * plain bank, vqQEL412WriteTableEx() for the Ex bank.
     *
     * Nothing compares the length with the table's size. The plain bank sends a write of more
     * than 244 bytes in two requests (the first part stays written when the second fails); the
     * Ex bank always sends one request.
     *
     * @param tableType The table type, 1 to 3; any other type writes at offset 0.
     * @param data The bytes to write: at most 65774 (plain) or 65530 (Ex).
     * @param bank The bank.
     * @throws cynor::Error 1009 for data that do not fit (before anything is sent), or any
     *         other result of the export.
     */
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

    /**
     * Uploads users (command 5) in batches that each fit one request. Calls
     * vqQEL412InsertMultiUserRecord() once per batch.
     *
     * Each user becomes an entry of `fields.idWidth` + 2 + `fields.nameWidth` bytes; a batch
     * holds as many users as fit kUserBatchPayload bytes with the count byte (at least 1, at
     * most kMaxUsersPerBatch), so 28 users with the default 8-byte widths. Every user is checked
     * first, so a user that does not fit fails the call before anything is sent. A batch that
     * fails ends the call; the batches before it are already stored on the terminal.
     *
     * @param users The users, in the order they are sent.
     * @param fields The terminal's identifier and name field widths.
     * @return The number of requests sent; 0 for no users.
     * @throws cynor::Error 1101 (an identifier longer than 15 characters or than
     *         `fields.idWidth`, or holding a NUL) or 1102 (the same for a name), before
     *         anything is sent; or any result of vqQEL412InsertMultiUserRecord().
     */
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
    /**
     * Queries a user (command 7). Calls vqQEL412QueryUserRecord().
     * @param key The key bytes that name the user, as the terminal expects them (normally the
     *        user's identifier), 0 to 65534.
     * @param fields The field widths the entry is read with (those of the upload).
     * @return The entry's bytes and, when its size matches the widths, the user it holds.
     * @throws cynor::Error 1009 for a key above 65534 bytes, or any other result of
     *         vqQEL412QueryUserRecord().
     */
    UserEntry queryUser(ByteView key, UserFields fields = {}) const {
        Bytes out(kShortDataSize);
        int length = 0;
        call("vqQEL412QueryUserRecord", [&](int* detail) {
            return vqQEL412QueryUserRecord(
                h(), detail::lengthArgument(key.size(), "vqQEL412QueryUserRecord"), key.data(),
                out.data(), &length, detail, t());
        });
        out.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, kShortDataSize)));
        return UserEntry{out, userOf(out, fields)};
    }
    /**
     * Queries a user by its identifier, the text's bytes as the key (no NUL added).
     * @param id The user's identifier.
     * @param fields The field widths the entry is read with.
     * @return As queryUser(ByteView, UserFields).
     * @throws cynor::Error with any result of vqQEL412QueryUserRecord().
     */
    UserEntry queryUser(std::string_view id, UserFields fields = {}) const {
        return queryUser(textBytes(id), fields);
    }
    /**
     * Deletes a user (command 6). Calls vqQEL412DeleteUserRecord().
     * @param key The key bytes that name the user, 0 to 65534.
     * @throws cynor::Error 1009 for a key above 65534 bytes, or any other result of
     *         vqQEL412DeleteUserRecord().
     */
    void deleteUser(ByteView key) const {
        call("vqQEL412DeleteUserRecord", [&](int* detail) {
            return vqQEL412DeleteUserRecord(
                h(), detail::lengthArgument(key.size(), "vqQEL412DeleteUserRecord"), key.data(),
                detail, t());
        });
    }
    /**
     * Deletes a user by its identifier, the text's bytes as the key (no NUL added).
     * @param id The user's identifier.
     * @throws cynor::Error with any result of vqQEL412DeleteUserRecord().
     */
    void deleteUser(std::string_view id) const { deleteUser(textBytes(id)); }
    /**
     * Deletes every user (command 8). Calls vqQEL412DeleteAllUserRecord().
     * @throws cynor::Error with any result of vqQEL412DeleteAllUserRecord().
     */
    void clearUsers() const {
        call("vqQEL412DeleteAllUserRecord",
             [&](int* detail) { return vqQEL412DeleteAllUserRecord(h(), detail, t()); });
    }

    // ---- events: one poll, decoded by the model's layout

    /**
     * Polls the terminal for its new events, decoded in the layout of model(). One exchange
     * (vqQEL412PollingCommand() with the capacity of the polling exports), its reply decoded by
     * CYNORDecodeEvents(): the events vqQEL412PollingData() or vqQEL437PollingData() would
     * return. The library keeps no event state.
     * @param command The polling command byte.
     * @return The events the reply announces, at most 255; empty when there are none.
     * @throws cynor::Error with any result of the exchange.
     * @throws cynor::MismatchError when an event's date and time are not real, or the reply is
     *         not made of the events it announces in the model's layout (the reply of the other
     *         model, or of a node-addressed terminal, say); pollEventRecords() keeps the events.
     */
    std::vector<Event> pollEvents(std::uint8_t command = kDefaultPollCommand) const {
        const std::vector<CheckedEvent> records = pollEventRecords(command);
        std::vector<Event> events;
        events.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (const auto& mismatch = records[i].mismatch) {
                throw MismatchError(mismatch->operation(), mismatch->model(),
                                    "event " + std::to_string(i + 1) + " of " +
                                        std::to_string(records.size()) + ": " + mismatch->cause() +
                                        "; the terminal has handed these events over");
            }
            events.push_back(*records[i].value);
        }
        return events;
    }
    /**
     * Polls the terminal for its new events as pollEvents() does, keeping every event: one
     * whose date and time are not real, or every event of a reply that is not made of its
     * events in the model's layout, comes with its raw record and the mismatch instead of
     * refusing the reply, since the terminal has handed it over. One exchange.
     * @param command The polling command byte.
     * @return Every event the reply announces, at most 255, each checked (Event::check()).
     * @throws cynor::Error with any result of the exchange.
     * @throws cynor::MismatchError when the reply does not fit the model's events and yields no
     *         record to keep (a reply that announces none but carries other bytes, or announces
     *         more events than it carries).
     */
    std::vector<CheckedEvent> pollEventRecords(std::uint8_t command = kDefaultPollCommand) const {
        std::vector<std::uint8_t> reply(kEventReplySize);
        int replyLength = kEventReplyCapacity;
        call("vqQEL412PollingCommand", [&](int* detail) {
            return vqQEL412PollingCommand(h(), command, reply.data(), &replyLength, detail, t());
        });
        const bool qel437 = model_ == Model::QEL437;
        const char* operation = qel437 ? "vqQEL437PollingData" : "vqQEL412PollingData";
        std::vector<CYNOREventRecord> records(kMaxEvents);
        int count = 0;
        int fits = 0;
        detail::check(CYNORDecodeEvents(reply.data(), replyLength, qel437 ? 437 : 412,
                                        records.data(), &count, &fits),
                      "CYNORDecodeEvents");
        const std::string model = modelName(model_);
        const auto n = static_cast<std::size_t>(std::clamp<int>(count, 0, int(kMaxEvents)));
        std::optional<MismatchError> misfit;
        if (fits == 0) {
            misfit.emplace(operation, model,
                           "the reply of " + std::to_string(replyLength) +
                               " bytes does not fit the events of a " + model +
                               " terminal: it is not made of the events it announces");
            if (n == 0) throw *misfit;
        }
        std::vector<CheckedEvent> events;
        events.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            CheckedEvent event = Event::check(records[i], operation, model);
            if (misfit && event.ok()) {
                event.value.reset();
                event.mismatch = misfit;
            }
            events.push_back(std::move(event));
        }
        return events;
    }

    // ---- fingerprints

    /**
     * Uploads users with two first-form templates each (command 31), all in one request.
     * Calls vqQEL412InsertMultiUserFingerPrinter().
     *
     * The request is 1 + n x (`idWidth` + 2 + `nameWidth` + 244) bytes and may be at most
     * 65534: at most 235 records with the default widths. Every record is checked before
     * anything is sent.
     *
     * @param records The users with their templates (the texts ended by a NUL or filling their
     *        16 bytes), at most 255.
     * @param fields The terminal's identifier and name field widths; by default 16 and 16.
     * @throws cynor::Error 1009 (more than 255 records, or a request above 65534 bytes), 1101
     *         or 1102 (an identifier or a name longer than its field), all before any traffic;
     *         or any other result of vqQEL412InsertMultiUserFingerPrinter().
     */
    void uploadFingerprints(std::span<const CYNORFingerprintUserRecord> records,
                            UserFields fields = {16, 16}) const {
        call("vqQEL412InsertMultiUserFingerPrinter", [&](int* detail) {
            return vqQEL412InsertMultiUserFingerPrinter(h(), fields.idWidth, fields.nameWidth,
                                                        countOf(records.size()), records.data(),
                                                        detail, t());
        });
    }
    /**
     * Uploads users with two second-form templates each (command 31), all in one request, as
     * uploadFingerprints() with 772 template bytes per entry. Calls
     * vqQEL412InsertMultiUserFingerPrinter2().
     *
     * An entry is `idWidth` + 2 + `nameWidth` + 772 bytes: at most 81 records fit the 65534-byte
     * request with the default widths.
     *
     * @param records The users with their templates, at most 255.
     * @param fields The terminal's identifier and name field widths; by default 16 and 16.
     * @throws cynor::Error 1009, 1101 or 1102 before any traffic, or any other result of
     *         vqQEL412InsertMultiUserFingerPrinter2().
     */
    void uploadFingerprints2(std::span<const CYNORFingerprintUserRecord2> records,
                             UserFields fields = {16, 16}) const {
        call("vqQEL412InsertMultiUserFingerPrinter2", [&](int* detail) {
            return vqQEL412InsertMultiUserFingerPrinter2(h(), fields.idWidth, fields.nameWidth,
                                                         countOf(records.size()), records.data(),
                                                         detail, t());
        });
    }
    /**
     * Uploads users with two second-form templates each to a 527 terminal (command 31), whose
     * entries have their own user header: a 14-byte identifier area, the value, two zero bytes
     * and the name field, then the templates. Calls vqQEL412InsertMultiUserFingerPrinter527().
     *
     * An entry is `nameWidth` + 790 bytes: at most 81 records with the default name width.
     *
     * @param records The users with their templates, at most 255.
     * @param fields `idWidth` is the longest identifier accepted in the **first** record (every
     *        later identifier may have at most 14 characters) and plays no part in the layout;
     *        `nameWidth` is the name field's width. By default 14 and 16.
     * @throws cynor::Error 1009, 1101 or 1102 before any traffic, or any other result of
     *         vqQEL412InsertMultiUserFingerPrinter527().
     */
    void uploadFingerprints527(std::span<const CYNORFingerprintUserRecord2> records,
                               UserFields fields = {14, 16}) const {
        call("vqQEL412InsertMultiUserFingerPrinter527", [&](int* detail) {
            return vqQEL412InsertMultiUserFingerPrinter527(h(), fields.idWidth, fields.nameWidth,
                                                           countOf(records.size()), records.data(),
                                                           detail, t());
        });
    }
    /**
     * Queries a user's two first-form templates (command 32). Calls
     * vqQEL412QueryUserFingerPrinter().
     * @param key The key bytes that name the user, 0 to 65534.
     * @return The two 122-byte templates with their values; bytes the reply does not carry
     *         read as 0.
     * @throws cynor::Error 1009 for a key above 65534 bytes, or any other result of
     *         vqQEL412QueryUserFingerPrinter().
     */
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
    /**
     * Queries a user's two second-form templates (command 32). Calls
     * vqQEL412QueryUserFingerPrinter2(). The 821-byte reply cannot arrive whole over a serial
     * channel (1005); over TCP it does.
     * @param key The key bytes that name the user, 0 to 65534.
     * @return The two 386-byte templates with their values; bytes the reply does not carry
     *         read as 0.
     * @throws cynor::Error 1005 over a serial channel, 1009 for a key above 65534 bytes, or any
     *         other result of vqQEL412QueryUserFingerPrinter2().
     */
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
    /**
     * Reads the terminal's master fingerprint (command 35). Calls vqQEL412QueryMasterFP(). The
     * 787-byte reply cannot arrive whole over a serial channel (1005); over TCP it does.
     * @return The two 386-byte templates with their values; bytes the reply does not carry
     *         read as 0.
     * @throws cynor::Error 2225 (a valid reply too short to carry the templates), 1005 over a
     *         serial channel, or any other result of vqQEL412QueryMasterFP().
     */
    FingerprintPair2 masterFingerprint() const {
        FingerprintPair2 pair;
        call("vqQEL412QueryMasterFP", [&](int* detail) {
            return vqQEL412QueryMasterFP(h(), &pair.first, &pair.second, detail, t());
        });
        return pair;
    }
    /**
     * Replaces the terminal's master fingerprint (command 35). Calls vqQEL412UpdateMasterFP().
     * @param pair The two 386-byte templates with their values.
     * @throws cynor::Error with any result of vqQEL412UpdateMasterFP().
     */
    void setMasterFingerprint(const FingerprintPair2& pair) const {
        call("vqQEL412UpdateMasterFP", [&](int* detail) {
            return vqQEL412UpdateMasterFP(h(), &pair.first, &pair.second, detail, t());
        });
    }
    /**
     * Reads the fingerprint module's information block (command 34). Calls
     * vqQEL412GetFPInfo().
     * @return Reply bytes 10 to 25, unchanged, and the reply's data count.
     * @throws cynor::Error with any result of vqQEL412GetFPInfo().
     */
    InfoBlock fingerprintInfo() const {
        InfoBlock block;
        call("vqQEL412GetFPInfo", [&](int* detail) {
            return vqQEL412GetFPInfo(h(), block.bytes.data(), &block.dataCount, detail, t());
        });
        return block;
    }
    /**
     * Passes a command to the terminal's fingerprint module (command 36, the bytes sent
     * unchanged). Calls vqQEL412FPCMD().
     * @param command The module command bytes, 0 to 65534.
     * @return The module's reply data (reply byte 9's count of bytes from byte 10), at most 255
     *         bytes; empty when the reply carries none.
     * @throws cynor::Error 1009 for more than 65534 bytes, or any other result of
     *         vqQEL412FPCMD().
     */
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

    // ---- dumps, block by block

    /**
     * Dumps one of the terminal's stores block by block, handing each block's file bytes to
     * `sink` as it arrives. Calls CYNORDumpStore(), which runs the requests, checks and end of
     * vqQEL412DumpFile() and the other dumps to files: the dump ends at the terminal's last
     * block, at a block request that fails, or when `progress` returns `false`.
     *
     * The sink receives exactly the bytes vqQEL412DumpEventLog() and the other dumps to files
     * write, in order; unlike them this member says how the dump ended: a failing block request
     * (a terminal's failing status among them) does not throw but ends with DumpEnd::Failed and
     * the Error it gave.
     *
     * @param store The store.
     * @param sink Receives the file bytes of each block (at least one byte each).
     * @param progress Called after each block with the totals so far; `false` stops the dump
     *        after that block (DumpEnd::Stopped). May be empty.
     * @return The totals and how the dump ended.
     * @throws cynor::Error with the result of a failing start request (nothing was taken then);
     *         an exception of `sink` or `progress` ends the dump and passes through.
     */
    DumpOutcome dump(DumpStore store, const DumpSink& sink,
                     const DumpProgressFunction& progress = {}) const {
        static constexpr const char* kOperation = "CYNORDumpStore";
        detail::check(CYNORSetChannelOption(h(), CYNOR_OPTION_UNIT_ADDRESS, unitId_ & 0xFFFF),
                      kOperation);
        detail::DumpRelay relay{sink, progress};
        int errorDetail = kNoDetail;
        const int code = CYNORDumpStore(h(), static_cast<int>(store), &detail::DumpRelay::receive,
                                        &relay, &errorDetail, t());
        if (relay.thrown) std::rethrow_exception(relay.thrown);
        const std::optional<int> detail =
            code == CYNOR_E_STATUS1_OR_BAD_NAME && errorDetail != kNoDetail
                ? std::optional<int>(errorDetail)
                : std::nullopt;
        if (!relay.started) detail::check(code, kOperation, detail);
        DumpOutcome outcome;
        outcome.progress = relay.totals;
        if (code != CYNOR_OK) {
            outcome.end = DumpEnd::Failed;
            outcome.failure.emplace(kOperation, code, CYNORLastErrorText(), detail);
        } else if (relay.stopped) {
            outcome.end = DumpEnd::Stopped;
        }
        return outcome;
    }
    /**
     * Dumps a store into memory, as dump() does.
     * @param store The store.
     * @param progress As for dump(); may be empty.
     * @return The file bytes and how the dump ended.
     * @throws cynor::Error with the result of a failing start request.
     */
    DumpedStore dumpToMemory(DumpStore store, const DumpProgressFunction& progress = {}) const {
        DumpedStore result;
        result.outcome = dump(
            store,
            [&](ByteView bytes) {
                result.bytes.insert(result.bytes.end(), bytes.begin(), bytes.end());
            },
            progress);
        return result;
    }

    // ---- dumps to files and text conversion

    /**
     * Dumps the terminal's legal-card list into a binary file (see @ref gcu_dumps). Calls
     * vqQEL412DumpLegalCard().
     * @param path The dump file to create; a file of that name is replaced.
     * @throws cynor::Error 1023 (the file cannot be created or written), the result of a failing
     *         start request (no file created then), or the code of a channel failure that cut
     *         the dump short (the blocks written so far stay in the file).
     */
    void dumpLegalCards(const std::string& path) const {
        call("vqQEL412DumpLegalCard",
             [&](int* detail) { return vqQEL412DumpLegalCard(h(), path.c_str(), detail, t()); });
    }
    /**
     * Dumps the terminal's file store into a binary file (see @ref gcu_dumps). Calls
     * vqQEL412DumpFile().
     * @param path The dump file to create; a file of that name is replaced.
     * @throws cynor::Error as dumpLegalCards() does, with the results of vqQEL412DumpFile().
     */
    void dumpFile(const std::string& path) const {
        call("vqQEL412DumpFile",
             [&](int* detail) { return vqQEL412DumpFile(h(), path.c_str(), detail, t()); });
    }
    /**
     * Dumps the terminal's event log into a binary file (see @ref gcu_dumps). Calls
     * vqQEL412DumpEventLog().
     * @param path The dump file to create; a file of that name is replaced.
     * @throws cynor::Error as dumpLegalCards() does, with the results of vqQEL412DumpEventLog().
     */
    void dumpEventLog(const std::string& path) const {
        call("vqQEL412DumpEventLog",
             [&](int* detail) { return vqQEL412DumpEventLog(h(), path.c_str(), detail, t()); });
    }
    /**
     * Converts a dumped binary record file into a text file, one line per record (see
     * @ref gcu_dumps). Calls vqQEL412BinToTxt(), or vqQEL412BinToTxt2() for `withValue`.
     *
     * Asks the terminal for its parameter block first, for the record size; that read always
     * waits 5000 ms per read, whatever timeout() is.
     *
     * @param in The binary record file to read.
     * @param out The text file to create; a file of that name is replaced.
     * @param withValue `true` adds each record's 16-bit value to its line (the second text
     *        form).
     * @throws cynor::Error 1023 (a file cannot be opened, read, created or written), or any
     *         result of vqQEL412ReadParameter() (before any file is touched).
     */
    void binToText(const std::string& in, const std::string& out, bool withValue = false) const {
        call(withValue ? "vqQEL412BinToTxt2" : "vqQEL412BinToTxt", [&](int* detail) {
            return withValue ? vqQEL412BinToTxt2(h(), in.c_str(), out.c_str(), detail, t())
                             : vqQEL412BinToTxt(h(), in.c_str(), out.c_str(), detail, t());
        });
    }

private:
    static constexpr int kSetReplyCapacity = CYNOR_GCU_REPLY_CAPACITY;
    static constexpr int kDumpReplySize = CYNOR_GCU_DUMP_REPLY_SIZE;
    static constexpr int kShortDataSize = CYNOR_GCU_DATA_SIZE;
    static constexpr int kTableOutputSize = CYNOR_TABLE_DATA_SIZE;
    static constexpr std::size_t kMaxEvents = CYNOR_EVENT_RECORDS_SIZE;
    static constexpr std::size_t kEventReplySize = CYNOR_EVENT_REPLY_SIZE;
    static constexpr int kEventReplyCapacity = CYNOR_EVENT_REPLY_CAPACITY;
    static constexpr int kNoDetail = -1;
    // The user an entry holds, read with the upload's layout, when its size matches.
    static std::optional<User> userOf(const Bytes& entry, UserFields fields) {
        if (fields.idWidth < 0 || fields.nameWidth < 0) return std::nullopt;
        const auto idWidth = static_cast<std::size_t>(fields.idWidth);
        const auto nameWidth = static_cast<std::size_t>(fields.nameWidth);
        if (entry.size() != idWidth + 2 + nameWidth) return std::nullopt;
        User user;
        const auto* bytes = reinterpret_cast<const char*>(entry.data());
        user.id = detail::fieldText(bytes, idWidth);
        user.value = static_cast<std::uint16_t>(entry[idWidth] | (entry[idWidth + 1] << 8));
        std::string name = detail::fieldText(bytes + idWidth + 2, nameWidth);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        user.name = std::move(name);
        return user;
    }

    int h() const noexcept { return channel_->handle(); }
    unsigned t() const noexcept { return detail::timeoutArgument(timeout_); }

    // Gives the channel this terminal's unit address, runs the export and throws with the
    // error detail on failure.
    template <typename Export>
    void call(const char* operation, Export&& run) const {
        detail::check(CYNORSetChannelOption(h(), CYNOR_OPTION_UNIT_ADDRESS, unitId_ & 0xFFFF),
                      operation);
        int errorDetail = kNoDetail;
        const int code = run(&errorDetail);
        detail::check(code, operation,
                      errorDetail == kNoDetail ? std::nullopt : std::optional<int>(errorDetail));
    }

    // Gives the channel this terminal's unit address and runs a raw export, keeping whatever
    // arrived with its result.
    template <typename Export>
    RawReply rawCall(Bytes& reply, int& length, Export&& run) const {
        const int set = CYNORSetChannelOption(h(), CYNOR_OPTION_UNIT_ADDRESS, unitId_ & 0xFFFF);
        if (set != CYNOR_OK) return detail::rawReply(std::move(reply), 0, set, std::nullopt);
        const int capacity = length;
        int errorDetail = kNoDetail;
        const int code = run(&errorDetail);
        // A length still at its capacity means the export wrote none.
        const int received = code != CYNOR_OK && length == capacity ? 0 : length;
        return detail::rawReply(
            std::move(reply), received, code,
            errorDetail == kNoDetail ? std::nullopt : std::optional<int>(errorDetail));
    }

    static int countOf(std::size_t size) {
        if (size > kMaxUsersPerBatch) {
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
