// Small helpers shared by the Windows test programs: opening channels to the simulators and
// checking the echo replies of their terminals (node terminals echo the command byte and the
// payload from reply byte 10; GCU terminals echo the payload).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/cynor_dll.h"

namespace cynor::wintest {

inline constexpr std::uint8_t kStartByte = 0x19;
inline constexpr std::uint8_t kEndByte = 0x03;
inline constexpr std::size_t kNodeDataOffset = 10;      // data area of a node reply
inline constexpr std::size_t kGcuShortDataOffset = 10;  // data of a short GCU reply
inline constexpr std::size_t kGcuLongDataOffset = 12;   // data of a long GCU reply
inline constexpr unsigned kReplyTimeoutMs = 1000;
inline constexpr unsigned kShortTimeoutMs = 300;
inline constexpr int kComBaudRate = 9600;

// Commands the fault simulator spoils (tests/win32/wine_faults.sh).
inline constexpr int kNodePiecesCommand = 0x21;
inline constexpr int kNodeSilentCommand = 0x22;
inline constexpr int kNodeWrongCrcCommand = 0x24;
inline constexpr int kNodeStatus3Command = 0x25;
inline constexpr int kGcuPiecesCommand = 0x31;
inline constexpr int kGcuSilentCommand = 0x32;
inline constexpr int kGcuStatus1Command = 0x33;

// The two ways to a simulator: TCP to 127.0.0.1, and the Wine COM port linked to its
// pseudo-terminal.
enum class Transport { Tcp, Com };
// The clean simulator, or the one that spoils the replies to the commands above.
enum class Simulator { Clean, Faults };

// "Tcp" or "Com", for the names of parametrized tests and their messages.
const char* transportName(Transport transport);
void PrintTo(Transport transport, std::ostream* out);

// Opens "127.0.0.1":port with the three-argument export; the result code, handle through out.
int openTcp(std::uint16_t port, int& handle);

// Opens a channel to the simulator over the transport (a COM port at kComBaudRate) with the
// three-argument export; the result code, the handle through handle. Fails the test when the
// environment names no such endpoint.
int openSimulator(Transport transport, Simulator simulator, int& handle);

// A channel to a simulator, closed when it goes out of scope.
class SimulatorChannel {
public:
    SimulatorChannel() = default;
    ~SimulatorChannel();
    SimulatorChannel(const SimulatorChannel&) = delete;
    SimulatorChannel& operator=(const SimulatorChannel&) = delete;

    // The result code of openSimulator.
    int open(Transport transport, Simulator simulator);
    int handle() const { return handle_; }

private:
    int handle_ = -1;
};

// One node write transaction whose reply echoes command and payload; empty on failure with
// the result code in result.
std::vector<std::uint8_t> nodeWriteEcho(int handle, int node, int command,
                                        const std::vector<std::uint8_t>& payload, int& result);

// One GCU set transaction; the reply frame as received.
std::vector<std::uint8_t> gcuSet(int handle, int command, const std::vector<std::uint8_t>& payload,
                                 int& result);

// The bytes of a reply from offset on, as many as count.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& reply, std::size_t offset,
                                std::size_t count);

}  // namespace cynor::wintest
