// Every transaction kind under reply pacing, side by side with the bare client (the second
// floor: the same frame, no pause, read until the reply is whole), over loopback TCP and a
// pseudo-terminal. The goal: the library's wall time within 1.10 of the gap plus the bare
// client's round trip.
#include <cstdio>
#include <string>

#include "bare_client.h"
#include "side_by_side.h"

namespace cynor::bench {
namespace {

constexpr double kGoal = 1.10;

constexpr const char* kSection =
    "Reply pacing: median (p95) of alternating calls beside the bare client (no pause); "
    "ratio = library / (gap + bare client)";

void addRows(Report& report, const std::string& name, const RowFigures& figures,
             std::uint32_t gapMs) {
    const Summary library = summarize(figures.libraryWall);
    const Summary bare = summarize(figures.floorWall);
    const Summary libraryCpu = summarize(figures.libraryCpu);
    const Summary bareCpu = summarize(figures.floorCpu);
    const double allowed = gapMs + bare.median;
    const double ratio = library.median / allowed;
    const bool sound = figures.failures == 0 && figures.identicalFrames;
    std::string note = figures.identicalFrames ? "" : " (frames differ!)";
    if (figures.failures != 0) {
        note += " (" + std::to_string(figures.failures) + " failed: " + figures.failure + ")";
    }
    report.add({.section = kSection,
                .name = name + note,
                .measure = "wall ms (gap " + std::to_string(gapMs) + " + bare " +
                           fixed(bare.median, 3) + ")",
                .library = fixed(library.median, 3) + " (" + fixed(library.p95, 3) + ")",
                .floor = fixed(bare.median, 3) + " (" + fixed(bare.p95, 3) + ")",
                .ratio = ratio,
                .goal = "<= 1.10",
                .met = sound && ratio <= kGoal,
                .values = {{"library_median_ms", library.median},
                           {"library_p95_ms", library.p95},
                           {"bare_median_ms", bare.median},
                           {"bare_p95_ms", bare.p95},
                           {"gap_ms", static_cast<double>(gapMs)},
                           {"excess_over_gap_and_bare_ms", library.median - allowed},
                           {"repetitions", static_cast<double>(library.count)},
                           {"identical_frames", figures.identicalFrames ? 1.0 : 0.0},
                           {"failures", static_cast<double>(figures.failures)}}});
    report.add({.section = kSection,
                .name = "",
                .measure = "CPU us",
                .library = fixed(libraryCpu.median, 1) + " (" + fixed(libraryCpu.p95, 1) + ")",
                .floor = fixed(bareCpu.median, 1) + " (" + fixed(bareCpu.p95, 1) + ")",
                .ratio = libraryCpu.median / bareCpu.median,
                .goal = "",
                .met = std::nullopt,
                .values = {{"library_cpu_median_us", libraryCpu.median},
                           {"bare_cpu_median_us", bareCpu.median}}});
}

bool setReplyPacing(int handle, std::uint32_t gapMs) {
    return CYNORSetChannelOption(handle, CYNOR_OPTION_PACING, CYNOR_PACING_REPLY) == 0 &&
           CYNORSetChannelOption(handle, CYNOR_OPTION_GAP_MS, static_cast<int>(gapMs)) == 0;
}

}  // namespace

bool runReplyRows(Context& context) {
    const std::uint32_t gapMs = context.settings.replyGapMs;
    Buffers setup;
    bool ran = true;
    for (const Transport transport : {Transport::Tcp, Transport::Pty}) {
        const int repetitions = transport == Transport::Tcp ? context.settings.tcpRepetitions
                                                            : context.settings.ptyRepetitions;
        Endpoints node = connect(context, transport, Family::Node);
        Endpoints gcu = connect(context, transport, Family::Gcu);
        if (!node.ready || !gcu.ready || !setReplyPacing(node.handle, gapMs) ||
            !setReplyPacing(gcu.handle, gapMs)) {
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
            std::fprintf(stderr, "  %s / %s, reply pacing\n", kind.name.c_str(),
                         transportName(transport));
            const RowFigures figures =
                transport == Transport::Tcp
                    ? measureRow(context, kind, endpoints.handle, endpoints.tcp, repetitions,
                                 floor::runBare<floor::TcpLine>)
                    : measureRow(context, kind, endpoints.handle, endpoints.pty, repetitions,
                                 floor::runBare<floor::PtyLine>);
            addRows(context.report, name, figures, gapMs);
        }
        CYNORCloseChannel(node.handle);
        CYNORCloseChannel(gcu.handle);
    }
    return ran;
}

}  // namespace cynor::bench
