// Many channels at once: N TCP channels (and pseudo-terminal channels), each driven by a thread
// of its own through the same polling transactions, all released at one moment. The batch time
// is from the release to the end of the last thread; the floor's threads do the same with raw
// lines. Resident memory per open channel is measured against the simulator in a child process,
// so that the in-process simulator's own memory per connection does not count.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "batch.h"
#include "context.h"
#include "cynor.h"
#include "floor_client.h"
#include "measure.h"

namespace cynor::bench {
namespace {

// Compares the library with a bare client under load, by timing batches of polls at several
// channel counts. runConcurrency goes through the sizes; tcpSize or ptySize opens a library
// channel and a raw line for each index, and measureSize alternates batches of the two through
// runBatch. addRows turns the medians into report rows. The simulator, the settings and the report
// are shared through the context, and the single-channel size of each transport has to come first
// because larger sizes are expressed as multiples of it.
constexpr std::uint8_t kPollCommand = 0x01;
constexpr int kFirstBatchCom = 1;

floor::Exchange pollExchange() {
    floor::Exchange exchange;
    exchange.frame = floor::gcuFrame(0x10, kGcuUnit, true, kPollCommand, {});
    exchange.pauseAfterWriteMs = 200;
    exchange.firstReadMax = 65535;
    exchange.maxFurtherReads = 10;
    exchange.gatherDelayMs = 50;
    exchange.statusZeroSuffices = true;
    exchange.gcuReply = true;
    return exchange;
}

// Polls one channel a number of times in a row and returns how many polls failed. A failure does
// not end the loop, so a batch with failures still has a time and is flagged by its count instead.
int libraryPolls(int handle, int polls) {
    // Each thread has its own reply buffer, so concurrent polls do not write into the same memory.
    std::vector<unsigned char> reply(65536);
    int failures = 0;
    for (int p = 0; p < polls; ++p) {
        int length = 0;
        int detail = 0;
        if (vqQEL412PollingCommand(handle, kPollCommand, reply.data(), &length, &detail,
                                   kTimeoutMs) != 0) {
            ++failures;
        }
    }
    return failures;
}

// The raw counterpart of libraryPolls, with the same number of polls, the same buffer size and the
// same way of counting failures. It is a template so that TCP and pseudo-terminal lines go through
// the same loop.
template <typename Line>
int floorPolls(Line& line, int polls) {
    std::vector<std::uint8_t> reply(65536);
    // Built for each call, so threads do not share an exchange. The poll's index is passed along
    // as a byte and wraps to 0 after 255.
    floor::Exchange exchange = pollExchange();
    int failures = 0;
    for (int p = 0; p < polls; ++p) {
        if (!floor::run(line, exchange, static_cast<std::uint8_t>(p), std::span(reply), kTimeoutMs)
                 .ok) {
            ++failures;
        }
    }
    return failures;
}

// Collects what one channel count on one transport yields, from opening the channels to the memory
// measurement, for addRows to report.
struct SizeFigures {
    std::string transport;
    std::size_t channels = 0;
    // Batch times in seconds, one entry per round on each side.
    std::vector<double> library, floor;
    int failures = 0;
    sim::ReplyLatency latency;
    // Negative means not measured, and addRows then leaves out the memory row. Pseudo-terminal
    // sizes and the single TCP channel keep this value.
    double bytesPerChannel = -1;
    std::size_t residentBefore = 0;
    std::size_t residentAfter = 0;
};

// Resident memory per open TCP channel: opening n channels to the child simulator, one after
// another, into a handle table that exists beforehand.
double memoryPerChannel(std::uint16_t port, std::size_t n, std::size_t& before,
                        std::size_t& after) {
    // Filled with -1 before the first reading, so the table's own pages are already resident and
    // do not count as channel memory.
    std::vector<int> handles(n, -1);
    before = residentBytes();
    std::size_t opened = 0;
    for (int& handle : handles) {
        if (CYNOROpenChannel(&handle, "127.0.0.1", port) == 0) {
            ++opened;
        }
    }
    // Read before the closing batch, whose threads would otherwise add their stacks to the figure.
    after = residentBytes();
    runBatch(n, [&](std::size_t i) {
        if (handles[i] >= 0) {
            CYNORCloseChannel(handles[i]);
        }
        return 0;
    });
    // With fewer channels open than asked for, dividing by n would understate the cost, so no
    // figure is given.
    if (opened != n) {
        return -1;
    }
    // Converted before subtracting, since an unsigned difference would wrap if the process had
    // shrunk. A growth of 524,288 bytes over 256 channels gives 2048 bytes each.
    return (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(n);
}

// The alternating rounds of one size: the library's batch and the floor's, each leading every
// other round; the simulator's reply latency over the library's batches. The library's channels
// are closed at the end, all at once.
template <typename Line>
void measureSize(Context& context, SizeFigures& figures, const std::vector<int>& handles,
                 std::vector<Line>& lines) {
    // Handles and lines must run in parallel, with a line for each handle, because both batches
    // use the same index range.
    const int polls = context.settings.pollsPerThread;
    const std::size_t n = handles.size();
    // Clears the samples of the previous size, so the latency reported belongs to this one alone.
    context.sim->resetReplyLatency();
    for (int round = 0; round < context.settings.concurrencyRounds; ++round) {
        const auto library = [&] {
            // Switched on only around the library's batch, so replies to the raw lines do not
            // enter the latency figures.
            context.sim->measureReplyLatency(true);
            const Batch batch =
                runBatch(n, [&](std::size_t i) { return libraryPolls(handles[i], polls); });
            context.sim->measureReplyLatency(false);
            figures.library.push_back(batch.seconds);
            figures.failures += batch.failures;
        };
        const auto floorSide = [&] {
            const Batch batch =
                runBatch(n, [&](std::size_t i) { return floorPolls(lines[i], polls); });
            figures.floor.push_back(batch.seconds);
            figures.failures += batch.failures;
        };
        // Even rounds start with the library and odd ones with the raw lines, so an effect of
        // going first or of slow drift is spread over both sides.
        if (round % 2 == 0) {
            library();
            floorSide();
        } else {
            floorSide();
            library();
        }
    }
    // Taken before the closing batch, when the rounds have supplied their samples.
    figures.latency = context.sim->replyLatency();
    runBatch(n, [&](std::size_t i) {
        CYNORCloseChannel(handles[i]);
        return 0;
    });
}

// Opens both sets of connections before any timing, so 2n of them are open to the simulator during
// the rounds, though only one side polls at a time.
SizeFigures tcpSize(Context& context, std::size_t n) {
    SizeFigures figures;
    figures.transport = "tcp";
    figures.channels = n;
    std::vector<int> handles(n, -1);
    std::vector<floor::TcpLine> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (CYNOROpenChannel(&handles[i], "127.0.0.1", context.gcuPort) != 0) {
            ++figures.failures;
        }
        // Added even when the connection failed, which keeps lines[i] matched with handles[i]. The
        // failure is counted and marks the row.
        lines.push_back(floor::TcpLine::connect(context.gcuPort));
        if (!lines.back().valid()) {
            ++figures.failures;
        }
    }
    measureSize(context, figures, handles, lines);
    // One channel's memory is below the resolution of a page.
    if (n > 1 && context.child != nullptr && context.child->port() != 0) {
        // Comes after measureSize has closed the library's channels, so the channels opened here
        // are not added on top of them.
        figures.bytesPerChannel = memoryPerChannel(context.child->port(), n, figures.residentBefore,
                                                   figures.residentAfter);
    }
    return figures;
}

// Opens two pseudo-terminals for each index, one for the library and one for the raw line, so the
// two sides never share a serial line.
SizeFigures ptySize(Context& context, std::size_t n) {
    SizeFigures figures;
    figures.transport = "pty";
    figures.channels = n;
    std::vector<int> handles(n, -1);
    std::vector<floor::PtyLine> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string libraryPath = context.sim->openPty(sim::Family::Gcu);
        const std::string floorPath = context.sim->openPty(sim::Family::Gcu);
        // Index 0 becomes COM1, index 1 COM2 and so on. Later calls start at COM1 again, after
        // measureSize has closed the earlier channels.
        const int com = kFirstBatchCom + static_cast<int>(i);
        const std::string name = "COM" + std::to_string(com);
        // The path has to be mapped to its COM number before the channel can be opened by that
        // name. The chain stops at the first step that fails, so an index adds at most one failure
        // for the library's side.
        if (libraryPath.empty() || CYNORMapSerialPort(com, libraryPath.c_str()) != 0 ||
            CYNOROpenChannel(&handles[i], name.c_str(), 115200) != 0) {
            ++figures.failures;
        }
        lines.push_back(floor::PtyLine::open(floorPath));
        if (!lines.back().valid()) {
            ++figures.failures;
        }
    }
    measureSize(context, figures, handles, lines);
    return figures;
}

// Turns one size into two or three report rows. single is the one-channel result of the same
// transport and supplies the growth factors; when it is the same object as figures, both factors
// are 1.
void addRows(Report& report, const SizeFigures& figures, const SizeFigures& single) {
    const Summary library = summarize(figures.library);
    const Summary floorBatch = summarize(figures.floor);
    const Summary singleLibrary = summarize(single.library);
    const Summary singleFloor = summarize(single.floor);
    // Medians keep one disturbed round from deciding the result. A library batch of 2.53 s against
    // 2.51 s gives 1.008 and meets the goal, while 2.55 s gives 1.016 and misses it.
    const double ratio = library.median / floorBatch.median;
    const double libraryGrowth = library.median / singleLibrary.median;
    const double floorGrowth = floorBatch.median / singleFloor.median;
    std::string name = std::to_string(figures.channels) + " " + figures.transport + " channel" +
                       (figures.channels == 1 ? "" : "s");
    // Failures are written into the row's name and also make the goal unmet, since a failed poll
    // may have ended early and made the batch look faster.
    if (figures.failures != 0) {
        name += " (" + std::to_string(figures.failures) + " FAILED)";
    }
    const std::string section =
        "Concurrency: one thread per channel, 10 GCU polls each, released together";
    report.add({.section = section,
                .name = name,
                .measure = "batch s (x one channel: " + fixed(libraryGrowth, 3) + " / " +
                           fixed(floorGrowth, 3) + ")",
                .library = fixed(library.median, 3),
                .floor = fixed(floorBatch.median, 3),
                .ratio = ratio,
                .goal = "<= 1.01",
                .met = figures.failures == 0 && ratio <= 1.01,
                .values = {{"channels", static_cast<double>(figures.channels)},
                           {"library_batch_s", library.median},
                           {"floor_batch_s", floorBatch.median},
                           {"library_vs_one_channel", libraryGrowth},
                           {"floor_vs_one_channel", floorGrowth},
                           {"rounds", static_cast<double>(library.count)},
                           {"failures", static_cast<double>(figures.failures)}}});
    // Shows how quickly the simulator itself answered during the library's batches, so a slow
    // batch can be told from a slow peer. It has no goal and no verdict.
    report.add({.section = section,
                .name = "",
                .measure = "simulator reply latency us, median / p99 / max of " +
                           std::to_string(figures.latency.count),
                .library = fixed(figures.latency.p50Us, 0) + " / " +
                           fixed(figures.latency.p99Us, 0) + " / " +
                           fixed(figures.latency.maxUs, 0),
                .floor = "-",
                .ratio = std::nullopt,
                .goal = "",
                .met = std::nullopt,
                .values = {{"simulator_latency_median_us", figures.latency.p50Us},
                           {"simulator_latency_p99_us", figures.latency.p99Us},
                           {"simulator_latency_max_us", figures.latency.maxUs},
                           {"simulator_latency_mean_us", figures.latency.meanUs},
                           {"simulator_replies", static_cast<double>(figures.latency.count)}}});
    if (figures.bytesPerChannel >= 0) {
        // The limit is strict: 4095 bytes per channel pass, while 4096 come to exactly 4.0 kB and
        // do not.
        const double kilobytes = figures.bytesPerChannel / 1024.0;
        report.add(
            {.section = section,
             .name = "",
             .measure = "resident kB per open channel",
             .library = fixed(kilobytes, 3),
             .floor = "-",
             .ratio = std::nullopt,
             .goal = "< 4 kB",
             .met = kilobytes < 4.0,
             .values = {{"resident_kb_per_channel", kilobytes},
                        {"resident_bytes_before", static_cast<double>(figures.residentBefore)},
                        {"resident_bytes_after", static_cast<double>(figures.residentAfter)}}});
    }
}

}  // namespace

// Runs the TCP sizes, then the pseudo-terminal ones, adding rows after each size. It returns true
// even when transactions failed; those failures show only in the rows.
bool runConcurrency(Context& context) {
    // The size 1 must stay first, because the loop fills single from it and the rows of later
    // sizes divide by its medians.
    std::vector<std::size_t> sizes{1, 64, 256, context.settings.largestTcpBatch};
    SizeFigures single;
    for (const std::size_t n : sizes) {
        std::fprintf(stderr, "  %zu tcp channels\n", n);
        const SizeFigures figures = tcpSize(context, n);
        if (n == 1) {
            single = figures;
        }
        addRows(context.report, figures, single);
    }
    std::fprintf(stderr, "  1 pty channel\n");
    // Serial lines get a one-channel baseline of their own, as their pauses differ from those of
    // TCP and a TCP baseline would distort the growth.
    const SizeFigures ptySingle = ptySize(context, 1);
    addRows(context.report, ptySingle, ptySingle);
    std::fprintf(stderr, "  %zu pty channels\n", context.settings.ptyBatch);
    addRows(context.report, ptySize(context, context.settings.ptyBatch), ptySingle);
    return true;
}

}  // namespace cynor::bench
