// The library's own time per transaction, against the simulator answering at once: the time
// a call takes less the pauses the protocol mandates on its path. Reported as manual time per
// iteration (the overhead) and as the median overhead of all iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cynor.h"
#include "simulator.h"

namespace {

using cynor::sim::Family;
using Clock = std::chrono::steady_clock;

enum class Transport { Tcp, Pty };

constexpr unsigned kTimeoutMs = 1000;
constexpr int kPtyComNumber = 9;

// Pauses on each path. Engine: 10 ms after the purge, then 100 ms after a node-addressed read,
// write or polling frame, 200 ms after a restart or any GCU-addressed frame. Channel, TCP: a
// socket write that completes at once has no pause; a receive whose reply is already there
// completes at once and pauses 10 ms before its result is fetched. Channel, serial: 10 ms
// before fetching a write's result; a read pends (10 ms), completes 50 ms after the last byte
// it takes (the line's interval time-out), and pauses 10 ms before its result is fetched.
constexpr double kPurgePause = 10;
constexpr double kSocketReadPauses = 10;
constexpr double kSerialWritePauses = 10;
constexpr double kSerialReadPauses = 10 + 50 + 10;

double mandatedPauseMs(Transport transport, double afterWrite) {
    const double channel =
        transport == Transport::Tcp ? kSocketReadPauses : kSerialWritePauses + kSerialReadPauses;
    return kPurgePause + afterWrite + channel;
}

struct Endpoint {
    std::unique_ptr<cynor::sim::Simulator> sim = std::make_unique<cynor::sim::Simulator>();
    int handle = -1;
    bool ready = false;

    Endpoint(Transport transport, Family family) {
        if (transport == Transport::Tcp) {
            const std::uint16_t port = sim->listenTcp("127.0.0.1", 0, family);
            ready = port != 0 && CYNOROpenChannel(&handle, "127.0.0.1", port) == 0;
        } else {
            const std::string path = sim->openPty(family);
            ready = !path.empty() && CYNORMapSerialPort(kPtyComNumber, path.c_str()) == 0 &&
                    CYNOROpenChannel(&handle, "COM9", 115200) == 0;
        }
    }
    ~Endpoint() {
        if (ready) {
            CYNORCloseChannel(handle);
        }
        sim->stop();
    }
};

enum class Kind {
    NodeRead,
    NodeWrite,
    NodePolling,
    NodeReadEx,
    NodeRestart,
    GcuSet,
    GcuDump,
    GcuPolling,
    GcuEventPoll30
};

// The event poll row: 30 QEL412 events of 24 bytes (17-character texts), a 736-byte long-form
// reply, queued before each timed call and decoded into records by the export.
constexpr std::size_t kPolledEvents = 30;
constexpr std::size_t kPolledTextLength = 17;

void queueEvents(Kind kind, cynor::sim::Simulator& sim) {
    if (kind != Kind::GcuEventPoll30) {
        return;
    }
    for (std::size_t i = 0; i < kPolledEvents; ++i) {
        std::string text = std::to_string(10000000 + i);
        text.resize(kPolledTextLength, '0');
        sim.gcu(1).injectEvent({.timestamp = 0x1A4B1A4F, .status = 0x01, .text = text});
    }
}

struct KindInfo {
    Family family;
    double pauseAfterWrite;
};

KindInfo infoOf(Kind kind) {
    switch (kind) {
        case Kind::NodeRead:
        case Kind::NodeWrite:
        case Kind::NodePolling:
        case Kind::NodeReadEx:
            return {Family::Node, 100};
        case Kind::NodeRestart:
            return {Family::Node, 200};
        case Kind::GcuSet:
        case Kind::GcuDump:
        case Kind::GcuPolling:
        case Kind::GcuEventPoll30:
            break;
    }
    return {Family::Gcu, 200};
}

// One transaction of the kind; returns its result code.
int runOnce(Kind kind, int handle, std::vector<unsigned char>& reply) {
    static const std::array<unsigned char, 8> payload{1, 2, 3, 4, 5, 6, 7, 8};
    constexpr int kNode = 1;
    constexpr int kNodeCommand = 0x7E;  // answered by an echo
    constexpr int kGcuCommand = 0x7E;
    int length = 0;
    int detail = 0;
    switch (kind) {
        case Kind::NodeRead:
            return qelHWReadCommand(handle, kNode, kNodeCommand, nullptr, 0, reply.data(), &length,
                                    kTimeoutMs);
        case Kind::NodeWrite:
            return qelHWWriteCommand(handle, kNode, kNodeCommand, payload.data(), payload.size(),
                                     reply.data(), &length, kTimeoutMs);
        case Kind::NodePolling:
            return qelPollingCommand(handle, kNode, kNodeCommand, reply.data(), &length,
                                     kTimeoutMs);
        case Kind::NodeReadEx:
            return qelHWReadCommandEX(handle, kNode, kNodeCommand, nullptr, 0, reply.data(),
                                      &length, kTimeoutMs);
        case Kind::NodeRestart:
            return qelRestart(handle, kNode, kTimeoutMs);
        case Kind::GcuSet:
            return vqQEL412Set(handle, kGcuCommand, payload.data(), payload.size(), reply.data(),
                               &length, &detail, kTimeoutMs);
        case Kind::GcuDump:
            return vqQEL412Dump(handle, payload.data(), payload.size(), reply.data(), &length,
                                &detail, kTimeoutMs);
        case Kind::GcuPolling:
            return vqQEL412PollingCommand(handle, 0x01, reply.data(), &length, &detail, kTimeoutMs);
        case Kind::GcuEventPoll30: {
            static std::array<CYNOREventRecord, 255> records{};
            int count = 0;
            const int result =
                vqQEL412PollingData(handle, 0x01, records.data(), &count, &detail, kTimeoutMs);
            return result == 0 && count != static_cast<int>(kPolledEvents) ? -1 : result;
        }
    }
    return -1;
}

void transactionOverhead(benchmark::State& state, Kind kind, Transport transport) {
    const KindInfo info = infoOf(kind);
    Endpoint endpoint(transport, info.family);
    if (!endpoint.ready) {
        state.SkipWithError("no channel to the simulator");
        return;
    }
    const double mandated = mandatedPauseMs(transport, info.pauseAfterWrite);
    std::vector<unsigned char> reply(65536);
    std::vector<double> overheads;
    for (auto _ : state) {
        queueEvents(kind, *endpoint.sim);
        const auto start = Clock::now();
        const int result = runOnce(kind, endpoint.handle, reply);
        const double elapsed =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (result != 0) {
            state.SkipWithError(("transaction failed: " + std::to_string(result)).c_str());
            break;
        }
        overheads.push_back(elapsed - mandated);
        state.SetIterationTime(std::max(elapsed - mandated, 0.0) / 1000.0);
    }
    if (overheads.empty()) {
        return;
    }
    std::sort(overheads.begin(), overheads.end());
    state.counters["median_overhead_ms"] = overheads[overheads.size() / 2];
    state.counters["max_overhead_ms"] = overheads.back();
    state.counters["mandated_ms"] = mandated;
}

void registerAll() {
    struct Named {
        const char* name;
        Kind kind;
    };
    const Named kinds[] = {{"node_read", Kind::NodeRead},       {"node_write", Kind::NodeWrite},
                           {"node_polling", Kind::NodePolling}, {"node_read_ex", Kind::NodeReadEx},
                           {"node_restart", Kind::NodeRestart}, {"gcu_set", Kind::GcuSet},
                           {"gcu_dump", Kind::GcuDump},         {"gcu_polling", Kind::GcuPolling}};
    for (const Transport transport : {Transport::Tcp, Transport::Pty}) {
        for (const auto& k : kinds) {
            const std::string name =
                std::string(k.name) + (transport == Transport::Tcp ? "/tcp" : "/pty");
            benchmark::RegisterBenchmark(name.c_str(), transactionOverhead, k.kind, transport)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(15);
        }
    }
    // Over TCP the whole reply arrives in one read, so the row shows the decoding's cost on top
    // of a polling exchange; over a serial line the gather's further reads would dominate it.
    benchmark::RegisterBenchmark("gcu_event_poll_30/tcp", transactionOverhead, Kind::GcuEventPoll30,
                                 Transport::Tcp)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(15);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
