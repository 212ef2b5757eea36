// What the parts of the protocol benchmark share: the settings of the run, the in-process
// simulator with its endpoints, the simulator in a child process (for figures the in-process
// simulator's own per-connection memory would spoil), and the report.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "report.h"
#include "simulator.h"

namespace cynor::bench {

struct Settings {
    int tcpRepetitions = 20;  // library and floor calls each, per transaction row over TCP
    int ptyRepetitions = 14;  // the same over a pseudo-terminal
    std::size_t logEntries = 10'000;
    std::size_t dumpBytes = 1'000'000;
    std::size_t users = 1000;
    int concurrencyRounds = 2;
    int pollsPerThread = 10;
    std::size_t largestTcpBatch = 1023;
    std::size_t ptyBatch = 127;
    std::size_t openCloseChannels = 1023;
    std::uint32_t replyGapMs = 10;  // the gap of the reply-pacing rows (the option's default)
    // How long the terminal thinks before it answers, in the reply-pacing jobs' second run.
    std::uint32_t thinkingMs = 20;
    std::string conversionResults;  // key-value lines written by bin_to_text_bench
    std::string json = "build/bench/results.json";
    std::string only;    // run this part alone when set
    std::string filter;  // transactions: only the rows whose name holds this text
};

inline constexpr unsigned kTimeoutMs = 1000;
inline constexpr std::uint16_t kGcuUnit = 1;
inline constexpr std::uint8_t kNode = 1;

// A simulator in a child process, serving the GCU family over TCP; it runs until destroyed.
class ChildSimulator {
public:
    ChildSimulator() = default;
    ~ChildSimulator();
    ChildSimulator(const ChildSimulator&) = delete;
    ChildSimulator& operator=(const ChildSimulator&) = delete;

    // Forks; call before the process starts any thread. False when the child did not start.
    bool start();
    std::uint16_t port() const { return port_; }

private:
    pid_t child_ = -1;
    int control_ = -1;
    std::uint16_t port_ = 0;
};

struct Context {
    Settings settings;
    Report report;
    std::unique_ptr<sim::Simulator> sim;
    ChildSimulator* child = nullptr;
    // In-process endpoints: polling frames of the node family on nodePort, of the GCU family on
    // gcuPort.
    std::uint16_t nodePort = 0;
    std::uint16_t gcuPort = 0;
    // What each whole job took under prescribed pacing in this run ("log walk", "user upload",
    // "event-log dump"), for the reply-pacing jobs beside them.
    std::map<std::string, double> prescribedJobSeconds;
};

// COM numbers the parts map onto pseudo-terminals.
inline constexpr int kLibraryNodeCom = 201;
inline constexpr int kLibraryGcuCom = 202;

// The parts of the run, each adding its rows to the report; false when a part could not run.
bool runTransactions(Context& context);
bool runWholeJobs(Context& context);
bool runConcurrency(Context& context);
bool runOpenClose(Context& context);
bool runThroughput(Context& context);
bool runReplyRows(Context& context);
bool runReplyJobs(Context& context);
bool runReplyConcurrency(Context& context);

}  // namespace cynor::bench
