// Small helpers shared by the Windows test programs: opening channels to the simulators and
// checking the replies to the simulator's echo command (node terminals answer with the command
// byte and the payload from reply byte 10; GCU terminals with the payload). The simulated
// terminals answer every other command they do not know with status 2.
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

// The simulator's echo command, the same in both families.
inline constexpr int kEchoCommand = 0x7E;

// Commands the fault simulator spoils (tests/win32/wine_faults.sh): it sends its echo replies
// in pieces, and spoils other commands, which its terminals do not know, as below.
inline constexpr int kNodePiecesCommand = kEchoCommand;
inline constexpr int kNodeSilentCommand = 0x22;
inline constexpr int kNodeWrongCrcCommand = 0x24;
inline constexpr int kNodeStatus3Command = 0x25;
inline constexpr int kGcuPiecesCommand = kEchoCommand;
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

// One node write transaction, whose reply to the echo command carries command and payload;
// empty on failure with the result code in result.
std::vector<std::uint8_t> nodeWriteEcho(int handle, int node, int command,
                                        const std::vector<std::uint8_t>& payload, int& result);

// One GCU set transaction; the reply frame as received.
std::vector<std::uint8_t> gcuSet(int handle, int command, const std::vector<std::uint8_t>& payload,
                                 int& result);

// The bytes of a reply from offset on, as many as count.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& reply, std::size_t offset,
                                std::size_t count);

}  // namespace cynor::wintest
