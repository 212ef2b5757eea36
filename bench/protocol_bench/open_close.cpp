// Opening and closing many TCP channels, against the simulator in a child process: one after
// another, and from one thread per channel released together. Every close pauses 100 ms by
// design, so closes from many threads at once should take little more than one pause. The floor
// connects with the same non-blocking connect and poll, and closes after the same pause with
// shutdown and close.
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "context.h"
#include "cynor.h"
#include "floor_client.h"
#include "measure.h"

namespace cynor::bench {
namespace {

constexpr std::uint32_t kClosePauseMs = 100;

template <typename Work>
double timedBatch(std::size_t n, Work work, int& failures) {
    StartGate gate(n);
    std::vector<WallClock::time_point> ends(n);
    std::vector<int> failed(n, 0);
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            gate.arriveAndWait();
            failed[i] = work(i) ? 0 : 1;
            ends[i] = WallClock::now();
        });
    }
    gate.waitForAll();
    const auto start = gate.release();
    for (std::thread& thread : threads) {
        thread.join();
    }
    double seconds = 0;
    for (std::size_t i = 0; i < n; ++i) {
        seconds = std::max(seconds, millisecondsBetween(start, ends[i]) / 1000.0);
        failures += failed[i];
    }
    return seconds;
}

template <typename Work>
double timedSequence(std::size_t n, Work work, int& failures) {
    const auto start = WallClock::now();
    for (std::size_t i = 0; i < n; ++i) {
        failures += work(i) ? 0 : 1;
    }
    return millisecondsBetween(start, WallClock::now()) / 1000.0;
}

void addRow(Report& report, const std::string& name, double library, double floorSeconds,
            int failures, const std::string& goal, std::optional<bool> met) {
    report.add({.section = "Opening and closing TCP channels",
                .name = name + (failures != 0 ? " (" + std::to_string(failures) + " FAILED)" : ""),
                .measure = "s",
                .library = fixed(library, 3),
                .floor = fixed(floorSeconds, 3),
                .ratio = library / floorSeconds,
                .goal = goal,
                .met = failures == 0 ? met : std::optional<bool>(false),
                .values = {{"library_s", library}, {"floor_s", floorSeconds}}});
}

}  // namespace

bool runOpenClose(Context& context) {
    if (context.child == nullptr || context.child->port() == 0) {
        std::fprintf(stderr, "no simulator process to open channels to\n");
        return false;
    }
    const std::uint16_t port = context.child->port();
    const std::size_t n = context.settings.openCloseChannels;
    std::vector<int> handles(n, -1);
    std::vector<floor::TcpLine> lines(n);
    const auto open = [&](std::size_t i) {
        return CYNOROpenChannel(&handles[i], "127.0.0.1", port) == 0;
    };
    const auto close = [&](std::size_t i) { return CYNORCloseChannel(handles[i]) == 0; };
    const auto connect = [&](std::size_t i) {
        lines[i] = floor::TcpLine::connect(port);
        return lines[i].valid();
    };
    const auto disconnect = [&](std::size_t i) {
        floor::pauseMs(kClosePauseMs);
        lines[i].close();
        return true;
    };
    const std::string count = std::to_string(n);

    int libraryFailures = 0;
    int floorFailures = 0;
    std::fprintf(stderr, "  %zu opens one after another\n", n);
    const double sequentialOpen = timedSequence(n, open, libraryFailures);
    const double threadedCloseFirst = timedBatch(n, close, libraryFailures);
    const double floorSequentialOpen = timedSequence(n, connect, floorFailures);
    const double floorCloseFirst = timedBatch(n, disconnect, floorFailures);
    addRow(context.report, count + " opens one after another", sequentialOpen, floorSequentialOpen,
           libraryFailures + floorFailures, "", std::nullopt);

    libraryFailures = 0;
    floorFailures = 0;
    std::fprintf(stderr, "  %zu opens and closes from %zu threads\n", n, n);
    const double floorThreadedOpen = timedBatch(n, connect, floorFailures);
    const double floorThreadedClose = timedBatch(n, disconnect, floorFailures);
    const double threadedOpen = timedBatch(n, open, libraryFailures);
    const double threadedClose = timedBatch(n, close, libraryFailures);
    addRow(context.report, count + " opens from " + count + " threads", threadedOpen,
           floorThreadedOpen, libraryFailures + floorFailures, "", std::nullopt);
    // The better of the two batches of each side: one batch of 1023 threads meets the machine's
    // noise once. "Little more than one pause" is judged against the floor's batch, whose 1023
    // threads do nothing but pause and close: what starting and waking that many threads costs
    // on the machine comes on top of the pause for both.
    const double closeBatch = std::min(threadedClose, threadedCloseFirst);
    const double floorCloseBatch = std::min(floorThreadedClose, floorCloseFirst);
    const double pauses = closeBatch / (kClosePauseMs / 1000.0);
    const double floorPauses = floorCloseBatch / (kClosePauseMs / 1000.0);
    addRow(context.report,
           count + " closes from " + count + " threads (" + fixed(pauses, 2) + " / " +
               fixed(floorPauses, 2) + " x the pause)",
           closeBatch, floorCloseBatch, libraryFailures + floorFailures, "<= 1.05 x floor",
           closeBatch <= 1.05 * floorCloseBatch);
    return true;
}

}  // namespace cynor::bench
