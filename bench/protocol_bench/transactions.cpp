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

#include "side_by_side.h"

namespace cynor::bench {
namespace {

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
            if (name.find(context.settings.filter) == std::string::npos) {
                continue;
            }
            Endpoints& endpoints = kind.family == Family::Node ? node : gcu;
            if (kind.dumps) {
                startDumpUnderWay(*context.sim, endpoints.handle, repetitions, setup);
            }
            std::fprintf(stderr, "  %s / %s\n", kind.name.c_str(), transportName(transport));
            const RowFigures figures =
                transport == Transport::Tcp
                    ? measureRow(context, kind, endpoints.handle, endpoints.tcp, repetitions,
                                 floor::run<floor::TcpLine>)
                    : measureRow(context, kind, endpoints.handle, endpoints.pty, repetitions,
                                 floor::run<floor::PtyLine>);
            addRows(context.report, name, figures);
        }
        CYNORCloseChannel(node.handle);
        CYNORCloseChannel(gcu.handle);
    }
    return ran;
}

}  // namespace cynor::bench
