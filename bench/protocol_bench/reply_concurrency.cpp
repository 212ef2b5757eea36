// 1023 TCP channels under reply pacing against one simulator, one thread each polling its GCU
// terminal, all released together: polls per second over the batch and the CPU each poll costs
// the calling threads, with the gap at its default and at 0, beside the bare client's 1023
// lines polling without any pause.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "bare_client.h"
#include "batch.h"
#include "context.h"
#include "cynor.h"
#include "measure.h"

namespace cynor::bench {
namespace {

constexpr std::uint8_t kPollCommand = 0x01;
// Polls per thread: a second or so of polling at the default gap.
constexpr int kPollsPerThread = 100;
constexpr const char* kSection =
    "Reply pacing on many channels: one thread per TCP channel polling, released together";

floor::Exchange pollExchange() {
    floor::Exchange exchange;
    exchange.frame = floor::gcuFrame(0x10, kGcuUnit, true, kPollCommand, {});
    exchange.firstReadMax = 65535;
    exchange.statusZeroSuffices = true;
    exchange.gcuReply = true;
    return exchange;
}

struct Figures {
    double seconds = 0;
    double cpuUs = 0;  // all the polling threads' CPU time
    std::size_t polls = 0;
    int failures = 0;
};

template <typename PollOnce>
Figures pollBatch(std::size_t n, int polls, PollOnce pollOnce) {
    std::atomic<std::int64_t> cpuNs{0};
    const Batch batch = runBatch(n, [&](std::size_t i) {
        const double cpuStart = threadCpuMicroseconds();
        int failures = 0;
        for (int p = 0; p < polls; ++p) {
            failures += pollOnce(i, p) ? 0 : 1;
        }
        cpuNs += static_cast<std::int64_t>((threadCpuMicroseconds() - cpuStart) * 1000.0);
        return failures;
    });
    return {.seconds = batch.seconds,
            .cpuUs = static_cast<double>(cpuNs.load()) / 1000.0,
            .polls = n * static_cast<std::size_t>(polls),
            .failures = batch.failures};
}

Figures libraryBatch(Context& context, std::size_t n, std::uint32_t gapMs) {
    std::vector<int> handles(n, -1);
    int failures = 0;
    for (int& handle : handles) {
        if (CYNOROpenChannel(&handle, "127.0.0.1", context.gcuPort) != 0 ||
            CYNORSetChannelOption(handle, CYNOR_OPTION_PACING, CYNOR_PACING_REPLY) != 0 ||
            CYNORSetChannelOption(handle, CYNOR_OPTION_GAP_MS, static_cast<int>(gapMs)) != 0) {
            ++failures;
        }
    }
    std::vector<std::vector<unsigned char>> replies(n, std::vector<unsigned char>(65536));
    Figures figures = pollBatch(n, kPollsPerThread, [&](std::size_t i, int) {
        int length = 0;
        int detail = 0;
        return vqQEL412PollingCommand(handles[i], kPollCommand, replies[i].data(), &length, &detail,
                                      kTimeoutMs) == 0;
    });
    figures.failures += failures;
    runBatch(n, [&](std::size_t i) {
        CYNORCloseChannel(handles[i]);
        return 0;
    });
    return figures;
}

Figures bareBatch(Context& context, std::size_t n) {
    std::vector<floor::TcpLine> lines;
    lines.reserve(n);
    int failures = 0;
    for (std::size_t i = 0; i < n; ++i) {
        lines.push_back(floor::TcpLine::connect(context.gcuPort));
        failures += lines.back().valid() ? 0 : 1;
    }
    std::vector<floor::Exchange> exchanges(n, pollExchange());
    std::vector<std::vector<std::uint8_t>> replies(n, std::vector<std::uint8_t>(65536));
    Figures figures = pollBatch(n, kPollsPerThread, [&](std::size_t i, int p) {
        return floor::runBare(lines[i], exchanges[i], static_cast<std::uint8_t>(p),
                              std::span(replies[i]), kTimeoutMs)
            .ok;
    });
    figures.failures += failures;
    return figures;
}

void addRow(Report& report, const std::string& name, const Figures& figures) {
    const double rate = static_cast<double>(figures.polls) / figures.seconds;
    const double cpuPerPoll = figures.cpuUs / static_cast<double>(figures.polls);
    std::string shown = name;
    if (figures.failures != 0) {
        shown += " (" + std::to_string(figures.failures) + " FAILED)";
    }
    report.add({.section = kSection,
                .name = shown,
                .measure = "polls/s (CPU us per poll)",
                .library = fixed(rate, 0) + " (" + fixed(cpuPerPoll, 1) + ")",
                .floor = "-",
                .ratio = std::nullopt,
                .goal = "",
                .met = std::nullopt,
                .values = {{"polls_per_second", rate},
                           {"cpu_us_per_poll", cpuPerPoll},
                           {"batch_s", figures.seconds},
                           {"polls", static_cast<double>(figures.polls)},
                           {"failures", static_cast<double>(figures.failures)}}});
}

}  // namespace

bool runReplyConcurrency(Context& context) {
    const std::size_t n = context.settings.largestTcpBatch;
    const std::string channels = std::to_string(n) + " tcp channels, " +
                                 std::to_string(kPollsPerThread) + " GCU polls each, ";
    const std::uint32_t gap = context.settings.replyGapMs;
    std::fprintf(stderr, "  %zu tcp channels, reply pacing\n", n);
    addRow(context.report, channels + "reply pacing, gap " + std::to_string(gap) + " ms",
           libraryBatch(context, n, gap));
    addRow(context.report, channels + "reply pacing, gap 0", libraryBatch(context, n, 0));
    std::fprintf(stderr, "  %zu bare lines\n", n);
    addRow(context.report, channels + "bare client", bareBatch(context, n));
    return true;
}

}  // namespace cynor::bench
