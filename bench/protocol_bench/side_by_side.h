// What the side-by-side rows share: the library's channel and the floor's line to a simulated
// terminal family, and the measurement of one row, library and floor calls alternating (each
// leads every other time) after a check that the floor's frame is byte for byte the library's:
// the floor numbers its frame with the sequence the library's next frame carries, and the
// simulator's record of both frames is compared.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "context.h"
#include "cynor.h"
#include "floor_client.h"
#include "measure.h"
#include "transaction_kinds.h"

namespace cynor::bench {

using sim::Family;

enum class Transport { Tcp, Pty };

inline const char* transportName(Transport transport) {
    return transport == Transport::Tcp ? "tcp" : "pty";
}

// The library's channel and the floor's line to one simulated terminal family.
struct Endpoints {
    int handle = -1;
    floor::TcpLine tcp;
    floor::PtyLine pty;
    bool ready = false;
};

inline Endpoints connect(Context& context, Transport transport, Family family) {
    Endpoints endpoints;
    if (transport == Transport::Tcp) {
        const std::uint16_t port = family == Family::Node ? context.nodePort : context.gcuPort;
        endpoints.tcp = floor::TcpLine::connect(port);
        endpoints.ready =
            CYNOROpenChannel(&endpoints.handle, "127.0.0.1", port) == 0 && endpoints.tcp.valid();
        return endpoints;
    }
    const int com = family == Family::Node ? kLibraryNodeCom : kLibraryGcuCom;
    const std::string libraryPath = context.sim->openPty(family);
    const std::string floorPath = context.sim->openPty(family);
    const std::string name = "COM" + std::to_string(com);
    endpoints.pty = floor::PtyLine::open(floorPath);
    endpoints.ready = !libraryPath.empty() && endpoints.pty.valid() &&
                      CYNORMapSerialPort(com, libraryPath.c_str()) == 0 &&
                      CYNOROpenChannel(&endpoints.handle, name.c_str(), 115200) == 0;
    return endpoints;
}

// While it lives, a trace callback that counts the pieces it is handed is set (when asked).
class TraceScope {
public:
    explicit TraceScope(bool on) : on_(on) {
        if (on_) {
            CYNORSetTraceCallback(&TraceScope::count, &pieces_);
        }
    }
    ~TraceScope() {
        if (on_) {
            CYNORSetTraceCallback(nullptr, nullptr);
        }
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    static void CYNOR_CALL count(void* context, int, int, const unsigned char*, int length,
                                 unsigned long long) {
        *static_cast<std::size_t*>(context) += static_cast<std::size_t>(length > 0);
    }

    bool on_;
    std::size_t pieces_ = 0;
};

struct RowFigures {
    std::vector<double> libraryWall, floorWall, libraryCpu, floorCpu;
    bool identicalFrames = false;
    int failures = 0;
    std::string failure;
};

// The floor's call: the exchange as runner makes it, and what the library call does beyond it.
template <typename Line, typename Runner>
bool floorCall(Line& line, const Kind& kind, floor::Exchange& exchange, std::uint8_t sequence,
               Buffers& buffers, Runner runner) {
    const floor::Outcome outcome =
        runner(line, exchange, sequence, std::span(buffers.reply), kTimeoutMs);
    if (!outcome.ok) {
        return false;
    }
    switch (kind.extra) {
        case Extra::None:
            break;
        case Extra::CopyData: {
            const std::size_t length = buffers.reply[9] == 0 ? 0 : buffers.reply[9] - 1u;
            std::memcpy(buffers.data.data(), buffers.reply.data() + 11, length);
            break;
        }
        case Extra::DecodeEvents:
            decodeEvents(buffers.reply, outcome.received, buffers.floorRecords);
            break;
    }
    return true;
}

// Library and floor calls of one kind, alternating, after a check that the floor's frame is the
// library's byte for byte. runner makes the floor's exchange (floor::run or floor::runBare).
template <typename Line, typename Runner>
RowFigures measureRow(Context& context, const Kind& kind, int handle, Line& line, int repetitions,
                      Runner runner) {
    RowFigures figures;
    const TraceScope trace(kind.traced);
    Buffers buffers;
    floor::Exchange exchange = kind.exchange(buffers);
    sim::Simulator& sim = *context.sim;
    const auto prepare = [&] {
        if (kind.queuesEvents) {
            queueEvents(sim);
        }
    };
    const auto library = [&] {
        prepare();
        int result = 0;
        const Sample sample = measure([&] { result = kind.library(handle, buffers); });
        if (result != 0) {
            ++figures.failures;
            figures.failure = "library result " + std::to_string(result);
        }
        return sample;
    };
    std::uint8_t next = 0;
    const auto floorSide = [&] {
        prepare();
        bool ok = false;
        const Sample sample =
            measure([&] { ok = floorCall(line, kind, exchange, next, buffers, runner); });
        if (!ok) {
            ++figures.failures;
            figures.failure = "floor exchange failed";
        }
        return sample;
    };

    // The library's frame, the floor's with the same sequence, and the library's again.
    sim.clearReceived();
    library();
    const auto first = sim.receivedRequests();
    next = first.empty() ? 0 : static_cast<std::uint8_t>(first.back().sequence + 1);
    floorSide();
    library();
    ++next;
    const auto compared = sim.receivedRequests();
    figures.identicalFrames = compared.size() == 3 && compared[1].raw == compared[2].raw;
    if (kind.extra == Extra::DecodeEvents) {
        // The floor's records must be the library's, byte for byte.
        prepare();
        kind.library(handle, buffers);
        ++next;
        prepare();
        floorCall(line, kind, exchange, next, buffers, runner);
        figures.identicalFrames = figures.identicalFrames &&
                                  std::memcmp(buffers.records.data(), buffers.floorRecords.data(),
                                              kPolledEvents * sizeof(CYNOREventRecord)) == 0;
    }
    figures.failures = 0;
    sim.clearReceived();

    for (int i = 0; i < repetitions; ++i) {
        const auto runLibrary = [&] {
            const Sample sample = library();
            ++next;
            figures.libraryWall.push_back(sample.wallMs);
            figures.libraryCpu.push_back(sample.cpuUs);
        };
        const auto runFloor = [&] {
            const Sample sample = floorSide();
            figures.floorWall.push_back(sample.wallMs);
            figures.floorCpu.push_back(sample.cpuUs);
        };
        if (i % 2 == 0) {
            runLibrary();
            runFloor();
        } else {
            runFloor();
            runLibrary();
        }
    }
    return figures;
}

// The median of the ratios of the calls paired within each repetition: drift of the machine's
// load between pairs cancels out.
double pairedRatio(const std::vector<double>& library, const std::vector<double>& floorValues);

}  // namespace cynor::bench
