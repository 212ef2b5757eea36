// What stands in for the operating system. The channel code above this interface is written
// once; posix/ and win32/ each implement it. The I/O primitives follow the shape of overlapped
// I/O (start an operation, wait for its event, fetch its result without waiting, cancel it) so
// that the Windows implementation maps each call onto one API call, and the POSIX one emulates
// the same completion rules with poll().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace cynor::platform {

// An operating-system handle: a file descriptor, a HANDLE or a SOCKET.
using NativeHandle = std::uintptr_t;
inline constexpr NativeHandle kInvalidHandle = ~NativeHandle{0};

// ---- Errors --------------------------------------------------------------------------------

// The operating system's words for one of its error numbers (errno, or GetLastError() and
// WSAGetLastError() on Windows), written into text with its first letter in lower case and no
// final full stop, for the cause texts of CYNORLastErrorText.
void describeSystemError(int error, std::span<char> text) noexcept;

// ---- Time ---------------------------------------------------------------------------------

// The one pause of the library: every protocol delay goes through here.
void sleepMs(std::uint32_t milliseconds);

// A wait time that means "no limit".
inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

// Microseconds on a clock that never goes back (since an arbitrary moment).
std::uint64_t monotonicMicroseconds();

// ---- Library lifecycle ----------------------------------------------------------------------

// Called by the platform's entry point (DllMain, or the shared object's constructor and
// destructor) exactly once per process each; implemented by the channel registry.
void onProcessAttach();
void onProcessDetach();

// Starts and stops the socket layer (Windows Sockets 2.2; nothing to do on POSIX).
bool startSocketLayer();
void stopSocketLayer();

// ---- Named mutex shared by the processes of one user --------------------------------------

using MutexHandle = std::uintptr_t;
inline constexpr MutexHandle kNoMutex = 0;

enum class MutexWait { Owned, TimedOut, Abandoned, Failed };

// Creates the mutex of that name with no owner, or opens it when it exists.
MutexHandle createNamedMutex(const char* name);
MutexWait waitForMutex(MutexHandle mutex, std::uint32_t timeoutMs);
bool releaseMutex(MutexHandle mutex);
void closeMutex(MutexHandle mutex);

// ---- Files ------------------------------------------------------------------------------

// Which file an open handle names, whatever path or link reached it: the volume (device) and
// the file's number on it (inode, file index).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileOpen {
    Opened,
    Failed,       // the error holds the OS error number
    ForeignLink,  // a link another user owns in a sticky world-writable folder
};

struct OpenedFile {
    FileOpen outcome = FileOpen::Failed;
    NativeHandle handle = kInvalidHandle;
    int error = 0;
};

// Opens an existing file for reading.
OpenedFile openFileForReading(const char* path);
// Opens a file for writing, creating it when it does not exist and leaving its bytes as they
// are (truncateFile empties it), so that the caller can look at which file it is first. A
// symbolic link, and each link of a chain, is followed only when the link's owner is the
// caller or its folder is not both sticky and world-writable (the rule of the kernel's
// protected_symlinks, applied also where that setting is off): otherwise ForeignLink.
OpenedFile openFileForWriting(const char* path);
// The identity of an open file; false for what has none to compare (a device on Windows).
bool fileIdentity(NativeHandle file, FileIdentity& identity);
// Empties a regular file; devices and pipes are left as they are. 0 or the OS error number.
int truncateFile(NativeHandle file);
// Fills target from the file's current position; fewer bytes only at its end. 0 or the OS
// error number (count then holds what was read before it).
int readFile(NativeHandle file, std::span<std::uint8_t> target, std::size_t& count);
// Writes every byte. 0 or the OS error number.
int writeFile(NativeHandle file, std::span<const std::uint8_t> bytes);
// 0 or the OS error number; the handle is closed either way.
int closeFile(NativeHandle file);

// ---- Serial ports ----------------------------------------------------------------------------

// A serial port is named "COM" and its number, 1 to 255.
inline constexpr std::string_view kSerialNamePrefix = "COM";
inline constexpr int kFirstComNumber = 1;
inline constexpr int kLastComNumber = 255;

// Longest device path a COM mapping may hold.
inline constexpr std::size_t kMaxDevicePath = 4095;

// When a serial read or write completes: a read once the requested bytes arrived,
// kSerialReadIntervalMs after a byte with no further byte, or kSerialReadTotalMs plus
// kSerialReadPerByteMs for each requested byte after it started; a write within
// kSerialWriteTotalMs.
inline constexpr std::uint32_t kSerialReadIntervalMs = 50;
inline constexpr std::uint32_t kSerialReadTotalMs = 1000;
inline constexpr std::uint32_t kSerialReadPerByteMs = 50;
inline constexpr std::uint32_t kSerialWriteTotalMs = 1000;

// Opens the serial port of an upper-cased name such as "COM3" for reading and writing,
// exclusively and for asynchronous I/O. kInvalidHandle when it does not exist or is in use.
NativeHandle openSerialPort(std::string_view upperName);
// Line settings: 8 data bits, no parity, one stop bit at the given speed (an unsupported speed
// leaves the port's speed). The result is not examined by the caller.
void applySerialLineSettings(NativeHandle port, std::uint32_t baudRate);
// Sets the completion times above on the port (where the port keeps them itself).
void applySerialTimeouts(NativeHandle port);
// Received-character and transmit-empty notifications.
void setSerialEventMask(NativeHandle port);
// Discards pending input and output and aborts pending operations: 0, or the OS error number.
int purgeSerial(NativeHandle port);
bool closeSerial(NativeHandle port);

// Linux maps COM numbers onto device paths (an empty path removes the mapping); Windows names
// the device after the port. Returns false when the number is out of range or the path longer
// than kMaxDevicePath.
bool mapSerialPort(int comNumber, std::string_view devicePath);

// ---- TCP sockets ---------------------------------------------------------------------------

NativeHandle createTcpSocket();
// Binds to a local IPv4 address (network byte order) and port.
bool bindSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port);
// Sizes the receive buffer so that a reply sent at once is read at once.
void setReplyReceiveBuffer(NativeHandle socket);

enum class ConnectOutcome {
    Connected,
    Failed,      // notification selection, network events, refusal or error
    TimedOut,    // no connect notification within the time-out
    WaitFailed,  // the wait itself failed
    PeerClosed,  // close probe only: the terminal closed the new connection
};

// How long the close probe watches a new connection for the peer closing it.
inline constexpr std::uint32_t kCloseProbeMs = 1000;

// Connects to ipv4:port (network byte order address) within timeoutMs. With closeProbe the
// connection is then watched for kCloseProbeMs for the peer closing it.
ConnectOutcome connectSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port,
                             std::uint32_t timeoutMs, bool closeProbe);
void shutdownSocket(NativeHandle socket);
bool closeSocket(NativeHandle socket);

// Discards the bytes already waiting on the socket, without waiting for more; returns how many
// it discarded.
std::size_t drainSocket(NativeHandle socket);

// True when the error of a socket operation that could not start means that the peer reset the
// connection: nothing sent on it can arrive.
bool isConnectionReset(int error);

// ---- Asynchronous I/O, one operation per call ----------------------------------------------

// The per-call event and operation record. Created unsignalled and zeroed; the destructor
// cancels anything still pending and waits until it can no longer touch the buffer, then
// releases the event.
class AsyncIo {
public:
    AsyncIo();
    ~AsyncIo();
    AsyncIo(const AsyncIo&) = delete;
    AsyncIo& operator=(const AsyncIo&) = delete;

    // False when the event could not be created; the operation then cannot start.
    bool valid() const;

    // Storage for the platform's own record (event handle, overlapped record, emulation
    // state); only the implementation looks inside.
    template <typename T>
    T& state() {
        static_assert(sizeof(T) <= sizeof(storage_) && alignof(T) <= alignof(std::max_align_t));
        return *reinterpret_cast<T*>(storage_.data());
    }

private:
    alignas(std::max_align_t) std::array<unsigned char, 160> storage_{};
};

enum class IoStart {
    Completed,  // finished at once; its result is ready to fetch
    Pending,    // in progress; wait for it
    Failed,     // could not start; error holds the OS error number
};

enum class IoWait { Signalled, TimedOut, Failed };

IoStart startSerialRead(AsyncIo& io, NativeHandle port, std::span<std::uint8_t> buffer, int& error);
IoStart startSerialWrite(AsyncIo& io, NativeHandle port, std::span<const std::uint8_t> bytes,
                         int& error);
IoStart startSocketReceive(AsyncIo& io, NativeHandle socket, std::span<std::uint8_t> buffer,
                           int& error);
IoStart startSocketSend(AsyncIo& io, NativeHandle socket, std::span<const std::uint8_t> bytes,
                        int& error);

// Waits at most timeoutMs for the operation's event, then resets the event. An operation that
// never started is never signalled.
IoWait waitForIo(AsyncIo& io, std::uint32_t timeoutMs);
// The number of bytes the completed operation moved, fetched without waiting; false when the
// result cannot be fetched (the operation failed or has not completed).
bool fetchIoResult(AsyncIo& io, std::size_t& count);
// Cancels the operation and returns once it can no longer write into its buffer.
void cancelIo(AsyncIo& io);

// ---- Input taken as it arrives ---------------------------------------------------------------

// Reply pacing takes a reply's bytes off the line as they arrive, outside the operations above.
enum class InputSource { SerialPort, Socket };

enum class InputTake {
    Bytes,     // count bytes were taken
    TimedOut,  // nothing arrived within the time
    Closed,    // the peer closed the socket, or the line hung up: nothing more arrives
    Failed,    // error holds the OS error number (a reset connection among others)
};

// Takes the bytes that have arrived, at most buffer.size() (at least 1); when none has, waits at
// most timeoutMs for the first of them and takes those. Never waits once a byte is there, and
// never waits for more bytes than the first to arrive.
InputTake takeArrivedInput(NativeHandle handle, InputSource source, std::span<std::uint8_t> buffer,
                           std::size_t& count, std::uint32_t timeoutMs, int& error);

}  // namespace cynor::platform
