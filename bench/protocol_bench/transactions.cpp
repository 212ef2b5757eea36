// Every transaction kind, side by side with the floor, over loopback TCP and a pseudo-terminal:
// library and floor calls alternate within a row (each leads every other time), so that noise
// meets both. Each row first checks that the floor's frame is byte for byte the library's: the
// floor numbers its frame with the sequence the library's next frame carries, and the simulator's
// record of both frames is compared.
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "context.h"
#include "cynor.h"
#include "floor_client.h"
#include "measure.h"
#include "transaction_kinds.h"

namespace cynor::bench {
namespace {

using sim::Family;

enum class Transport { Tcp, Pty };

// The name becomes part of each row's name in runTransactions, so the row filter can select by
// transport as well as by kind.
const char* transportName(Transport transport) {
    return transport == Transport::Tcp ? "tcp" : "pty";
}

// The library's channel and the floor's line to one simulated terminal family.
struct Endpoints {
    // CYNOROpenChannel fills this in. It is meaningful to the callers once ready is true, and
    // runTransactions closes it after the last row of the transport.
    int handle = -1;
    floor::TcpLine tcp;
    floor::PtyLine pty;
    bool ready = false;
};

// Opens the two sides separately, so the library and the floor each have a connection or
// pseudo-terminal of their own to the same simulated family. The sides never share a line, and
// ready becomes true when both have opened.
Endpoints connect(Context& context, Transport transport, Family family) {
    Endpoints endpoints;
    if (transport == Transport::Tcp) {
        const std::uint16_t port = family == Family::Node ? context.nodePort : context.gcuPort;
        endpoints.tcp = floor::TcpLine::connect(port);
        endpoints.ready =
            CYNOROpenChannel(&endpoints.handle, "127.0.0.1", port) == 0 && endpoints.tcp.valid();
        return endpoints;
    }
    // The node and GCU endpoints of a transport are open at the same time, so each family takes
    // its own COM number constant.
    const int com = family == Family::Node ? kLibraryNodeCom : kLibraryGcuCom;
    const std::string libraryPath = context.sim->openPty(family);
    const std::string floorPath = context.sim->openPty(family);
    const std::string name = "COM" + std::to_string(com);
    endpoints.pty = floor::PtyLine::open(floorPath);
    // The order of this chain matters: the COM number must be mapped to the pseudo-terminal's path
    // before the channel is opened by that COM name. An empty path or an invalid floor line ends
    // the chain before the library is touched.
    endpoints.ready = !libraryPath.empty() && endpoints.pty.valid() &&
                      CYNORMapSerialPort(com, libraryPath.c_str()) == 0 &&
                      CYNOROpenChannel(&endpoints.handle, name.c_str(), 115200) == 0;
    return endpoints;
}

// While it lives, a trace callback that counts the pieces it is handed is set (when asked).
class TraceScope {
public:
    // The library is given the address of pieces_, so the object has to stay where it is while the
    // callback is set. Copying is deleted for that reason, and because a copy's destructor would
    // clear the callback while the first object still needs it.
    explicit TraceScope(bool on) : on_(on) {
        if (on_) {
            CYNORSetTraceCallback(&TraceScope::count, &pieces_);
        }
    }
    // The callback is cleared before pieces_ goes away; otherwise a later traced call would write
    // through a dangling pointer.
    ~TraceScope() {
        if (on_) {
            CYNORSetTraceCallback(nullptr, nullptr);
        }
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    // The context pointer is the pieces_ counter handed over by the constructor. A piece of length
    // 0 adds nothing.
    static void CYNOR_CALL count(void* context, int, int, const unsigned char*, int length,
                                 unsigned long long) {
        *static_cast<std::size_t*>(context) += static_cast<std::size_t>(length > 0);
    }

    bool on_;
    std::size_t pieces_ = 0;
};

// Wall times are in milliseconds, CPU times in microseconds. Entry i of a library vector and entry
// i of the matching floor vector come from the same repetition, which pairedRatio relies on. The
// failure text is that of the latest failure, while failures counts them.
struct RowFigures {
    std::vector<double> libraryWall, floorWall, libraryCpu, floorCpu;
    bool identicalFrames = false;
    int failures = 0;
    std::string failure;
};

// The floor's call: the exchange and what the library call does beyond it.
template <typename Line>
bool floorCall(Line& line, const Kind& kind, floor::Exchange& exchange, std::uint8_t sequence,
               Buffers& buffers) {
    // A failed exchange returns before the extra work, which would otherwise read reply bytes that
    // this exchange did not deliver.
    const floor::Outcome outcome =
        floor::run(line, exchange, sequence, std::span(buffers.reply), kTimeoutMs);
    if (!outcome.ok) {
        return false;
    }
    switch (kind.extra) {
        case Extra::None:
            break;
        case Extra::CopyData: {
            // Byte 9 of the reply counts one byte more than the data that starts at offset 11: a
            // value of 17 means 16 data bytes. Zero is handled apart because 0 - 1u would wrap to
            // a huge length for memcpy. The largest result, 254, fits the 512-byte data buffer.
            const std::size_t length = buffers.reply[9] == 0 ? 0 : buffers.reply[9] - 1u;
            std::memcpy(buffers.data.data(), buffers.reply.data() + 11, length);
            break;
        }
        case Extra::DecodeEvents:
            // The received length goes along because the reply buffer is 64 KiB and still holds
            // bytes of earlier replies past the end of this one.
            decodeEvents(buffers.reply, outcome.received, buffers.floorRecords);
            break;
    }
    return true;
}

// Runs one kind over a pair of open lines: first the check calls that compare frames and, for the
// event poll, records, then the timed repetitions. It is a template so that the TCP and the
// pseudo-terminal line share the same procedure. The dump of a dumping kind must already have been
// started by the caller.
template <typename Line>
RowFigures measureRow(Context& context, const Kind& kind, int handle, Line& line, int repetitions) {
    RowFigures figures;
    const TraceScope trace(kind.traced);
    Buffers buffers;
    // Built once, outside the timed part, and reused by every floor call of the row; from call to
    // call the sequence number is passed separately.
    floor::Exchange exchange = kind.exchange(buffers);
    sim::Simulator& sim = *context.sim;
    // A poll collects the queued events, so they are queued anew before each call of either side.
    // This happens outside measure, so it costs neither side any time.
    const auto prepare = [&] {
        if (kind.queuesEvents) {
            queueEvents(sim);
        }
    };
    const auto library = [&] {
        prepare();
        int result = 0;
        // The timed lambda holds nothing but the library call; the result check and its string
        // building stay outside the sample.
        const Sample sample = measure([&] { result = kind.library(handle, buffers); });
        if (result != 0) {
            ++figures.failures;
            figures.failure = "library result " + std::to_string(result);
        }
        return sample;
    };
    // Mirrors the sequence number that the library's next frame will carry. It therefore has to
    // advance after each library call and stay put after a floor call; a missed step would make
    // the floor's frames differ from the library's.
    std::uint8_t next = 0;
    const auto floorSide = [&] {
        prepare();
        bool ok = false;
        const Sample sample = measure([&] { ok = floorCall(line, kind, exchange, next, buffers); });
        if (!ok) {
            ++figures.failures;
            figures.failure = "floor exchange failed";
        }
        return sample;
    };

    // The library's frame, the floor's with the same sequence, and the library's again.
    sim.clearReceived();
    // This first call reveals where the library's numbering stands. If its frame carries 7, next
    // becomes 8, the floor sends 8, the library then sends 8 as well, and next moves on to 9. The
    // cast to one byte makes 255 wrap to 0.
    library();
    const auto first = sim.receivedRequests();
    next = first.empty() ? 0 : static_cast<std::uint8_t>(first.back().sequence + 1);
    floorSide();
    library();
    ++next;
    const auto compared = sim.receivedRequests();
    // The record still includes the first call, so the floor's frame is at index 1 and the
    // library's at index 2. Demanding exactly three frames guards those indexes and lets a missing
    // or repeated frame count as a difference.
    figures.identicalFrames = compared.size() == 3 && compared[1].raw == compared[2].raw;
    if (kind.extra == Extra::DecodeEvents) {
        // The floor's records must be the library's, byte for byte.
        prepare();
        // Called directly because no sample is wanted here, yet the library still sends a frame,
        // so next has to advance. Both sides poll a freshly queued set of events, and the first
        // kPolledEvents records of each are compared.
        kind.library(handle, buffers);
        ++next;
        prepare();
        floorCall(line, kind, exchange, next, buffers);
        figures.identicalFrames = figures.identicalFrames &&
                                  std::memcmp(buffers.records.data(), buffers.floorRecords.data(),
                                              kPolledEvents * sizeof(CYNOREventRecord)) == 0;
    }
    // Failures of the check calls are dropped here, so the count reported for the row covers the
    // timed repetitions alone.
    figures.failures = 0;
    sim.clearReceived();

    for (int i = 0; i < repetitions; ++i) {
        const auto runLibrary = [&] {
            // The sample is stored even when the call failed, which keeps the library and floor
            // vectors equally long; addRows then denies the row its goal.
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
        // Even repetitions start with the library, odd ones with the floor. With next at 9,
        // repetition 0 sends 9 from the library and 10 from the floor; repetition 1 sends 10 from
        // the floor and 10 from the library.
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
double pairedRatio(const std::vector<double>& library, const std::vector<double>& floorValues) {
    // If load doubles between two pairs, say 10.2 against 10.0 ms and then 20.4 against 20.0 ms,
    // both ratios are still 1.02. A floor value of zero, possible when a clock is coarse, is left
    // out to avoid dividing by it.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < library.size() && i < floorValues.size(); ++i) {
        if (floorValues[i] > 0) {
            ratios.push_back(library[i] / floorValues[i]);
        }
    }
    return summarize(ratios).median;
}

std::string signedFixed(double value, int decimals) {
    return (value >= 0 ? "+" : "") + fixed(value, decimals);
}

constexpr const char* kSection =
    "Transactions: median (p95) of alternating calls; wall ratio = median of the paired ratios, "
    "CPU ratio = ratio of the medians";

// Adds two report lines for a row, wall time and CPU time; the second has an empty name and so
// reads as a continuation of the first.
void addRows(Report& report, const std::string& name, const RowFigures& figures) {
    const Summary libWall = summarize(figures.libraryWall);
    const Summary floorWall = summarize(figures.floorWall);
    const Summary libCpu = summarize(figures.libraryCpu);
    const Summary floorCpu = summarize(figures.floorCpu);
    const double wallRatio = pairedRatio(figures.libraryWall, figures.floorWall);
    // CPU: the ratio of the medians; the paired ratio goes to the JSON document as well.
    const double cpuRatio = libCpu.median / floorCpu.median;
    const double cpuPaired = pairedRatio(figures.libraryCpu, figures.floorCpu);
    // CPU is in microseconds and wall in milliseconds, hence the factor 1000: 60 us of CPU in a
    // 120 ms call is 0.05 percent.
    const double cpuShare = 100.0 * libCpu.median / (libWall.median * 1000.0);
    // Both lines depend on this, so one failed call or a frame difference denies the wall goal and
    // the CPU goal alike, however good the ratios are.
    const bool sound = figures.failures == 0 && figures.identicalFrames;
    std::string note = figures.identicalFrames ? "" : " (frames differ!)";
    if (figures.failures != 0) {
        note += " (" + std::to_string(figures.failures) + " failed: " + figures.failure + ")";
    }
    // The ratio shown and judged is the paired median; the plain ratio of medians goes into the
    // values as median_ratio. With a floor of 120 ms, the limit of 1.005 leaves the library 0.6
    // ms. The goal text and the comparison in met state the same limit and must be changed
    // together.
    report.add({.section = kSection,
                .name = name + note,
                .measure = "wall ms",
                .library = fixed(libWall.median, 2) + " (" + fixed(libWall.p95, 2) + ")",
                .floor = fixed(floorWall.median, 2) + " (" + fixed(floorWall.p95, 2) + ")",
                .ratio = wallRatio,
                .goal = "<= 1.005",
                .met = sound && wallRatio <= 1.005,
                .values = {{"library_median_ms", libWall.median},
                           {"library_p95_ms", libWall.p95},
                           {"floor_median_ms", floorWall.median},
                           {"floor_p95_ms", floorWall.p95},
                           {"median_ratio", libWall.median / floorWall.median},
                           {"p95_ratio", libWall.p95 / floorWall.p95},
                           {"repetitions", static_cast<double>(libWall.count)},
                           {"identical_frames", figures.identicalFrames ? 1.0 : 0.0},
                           {"failures", static_cast<double>(figures.failures)}}});
    report.add({.section = kSection,
                .name = "",
                .measure = "CPU us (" + signedFixed(libCpu.median - floorCpu.median, 1) + "; " +
                           fixed(cpuShare, 3) + "% of wall)",
                .library = fixed(libCpu.median, 1) + " (" + fixed(libCpu.p95, 1) + ")",
                .floor = fixed(floorCpu.median, 1) + " (" + fixed(floorCpu.p95, 1) + ")",
                .ratio = cpuRatio,
                .goal = "<= 1.05",
                .met = sound && cpuRatio <= 1.05,
                .values = {{"library_cpu_median_us", libCpu.median},
                           {"library_cpu_p95_us", libCpu.p95},
                           {"floor_cpu_median_us", floorCpu.median},
                           {"floor_cpu_p95_us", floorCpu.p95},
                           {"cpu_paired_ratio", cpuPaired},
                           {"cpu_excess_us", libCpu.median - floorCpu.median},
                           {"library_cpu_share_of_wall_percent", cpuShare}}});
}

}  // namespace

// Returns false when a transport's channels could not be opened, but still goes on to the next
// transport. Failed calls within a row do not change the result; they show in the report.
bool runTransactions(Context& context) {
    Buffers setup;
    bool ran = true;
    for (const Transport transport : {Transport::Tcp, Transport::Pty}) {
        const int repetitions = transport == Transport::Tcp ? context.settings.tcpRepetitions
                                                            : context.settings.ptyRepetitions;
        Endpoints node = connect(context, transport, Family::Node);
        Endpoints gcu = connect(context, transport, Family::Gcu);
        if (!node.ready || !gcu.ready) {
            std::fprintf(stderr, "no %s channels to the simulator\n", transportName(transport));
            ran = false;
            continue;
        }
        for (const Kind& kind : kinds()) {
            const std::string name = kind.name + " / " + transportName(transport);
            // The filter is a plain substring of the full row name with its transport. It is
            // tested before the dump is set up, so a skipped kind costs nothing.
            if (name.find(context.settings.filter) == std::string::npos) {
                continue;
            }
            Endpoints& endpoints = kind.family == Family::Node ? node : gcu;
            if (kind.dumps) {
                // A dump under way with more blocks than the row asks for.
                const std::size_t blocks = 2 * static_cast<std::size_t>(repetitions) + 8;
                context.sim->gcu(kGcuUnit).setDumpBlockSize(kDumpBlock);
                context.sim->gcu(kGcuUnit).setStore(
                    sim::GcuStore::File, std::vector<std::uint8_t>(blocks * kDumpBlock, 0xA5));
                const unsigned char start[] = {0x01, 0x02};
                int length = 0;
                int detail = 0;
                // The start goes over the library's channel before measureRow clears the
                // simulator's record, so its frame is not among the three compared and its time is
                // in no sample.
                vqQEL412Dump(endpoints.handle, start, 2, setup.reply.data(), &length, &detail,
                             kTimeoutMs);
            }
            std::fprintf(stderr, "  %s / %s\n", kind.name.c_str(), transportName(transport));
            const RowFigures figures =
                transport == Transport::Tcp
                    ? measureRow(context, kind, endpoints.handle, endpoints.tcp, repetitions)
                    : measureRow(context, kind, endpoints.handle, endpoints.pty, repetitions);
            addRows(context.report, name, figures);
        }
        CYNORCloseChannel(node.handle);
        CYNORCloseChannel(gcu.handle);
    }
    return ran;
}

}  // namespace cynor::bench
