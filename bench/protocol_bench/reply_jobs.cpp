// Whole jobs under reply pacing over loopback TCP: each job with the gap at its default, with no
// gap, and against a terminal that thinks 20 ms before every reply. Beside them: prescribed
// pacing's time for the same job (measured by the jobs part of this run, or else its exchanges
// times its pauses) and the bare client's floor: the job's frames sent again without any pause,
// each read until its reply is whole.
#include <cstdio>
#include <string>
#include <vector>

#include "bare_client.h"
#include "context.h"
#include "cynor.h"
#include "jobs.h"
#include "measure.h"

namespace cynor::bench {
namespace {

constexpr double kLeastSpeedUpWithGap = 10;
constexpr double kLeastSpeedUpWithoutGap = 200;
constexpr double kMostOverBareFloor = 1.5;
constexpr const char* kSection =
    "Whole jobs under reply pacing over TCP: beside prescribed pacing, and beside the bare "
    "client (exchanges x its round trip)";

using JobFunction = Job (*)(Context&, int);

struct JobKind {
    const char* key;  // as the jobs part records it
    JobFunction run;
};

const JobKind kJobs[] = {
    {"log walk", logWalk}, {"user upload", userUpload}, {"event-log dump", eventLogDump}};

bool setPacing(int handle, int pacing, std::uint32_t gapMs) {
    return CYNORSetChannelOption(handle, CYNOR_OPTION_PACING, pacing) == 0 &&
           CYNORSetChannelOption(handle, CYNOR_OPTION_GAP_MS, static_cast<int>(gapMs)) == 0;
}

// The bare client's floor of the job: every frame the library sent, sent again in order over a
// line of its own from the same state of the terminal, each read until its reply is whole; the
// sum of their round trips, in seconds (negative when one failed).
double bareFloorSeconds(Context& context, const Job& job, std::uint16_t port) {
    const std::vector<std::vector<std::uint8_t>> frames = context.sim->receivedFrames();
    if (frames.size() < job.exchanges) {
        return -1;
    }
    if (job.prepareReplay) {
        job.prepareReplay();
    }
    floor::TcpLine line = floor::TcpLine::connect(port);
    std::vector<std::uint8_t> reply(65536);
    double seconds = 0;
    bool failed = !line.valid();
    for (std::size_t i = 0; i < job.exchanges && !failed; ++i) {
        floor::Exchange exchange;
        exchange.frame = frames[i];
        exchange.firstReadMax = reply.size() - 1;
        exchange.gcuReply = job.gcu;
        exchange.statusZeroSuffices = true;
        bool ok = false;
        const Sample sample = measure([&] {
            ok = floor::runBare(line, exchange, exchange.frame[1], std::span(reply), kTimeoutMs).ok;
        });
        seconds += sample.wallMs / 1000.0;
        failed = !ok;
    }
    if (job.cleanUpReplay) {
        job.cleanUpReplay();
    }
    return failed ? -1 : seconds;
}

std::string jobName(const Job& job, const std::string& how) {
    std::string name = job.name + ", " + how;
    if (!job.correct) {
        name += " (WRONG RESULT: " + job.detail + ")";
    }
    return name;
}

// Prescribed pacing's time for the job: measured in this run, or its exchanges times its
// pauses (which the jobs part shows it meets within 1 %).
double prescribedSeconds(const Context& context, const char* key, const Job& job) {
    const auto found = context.prescribedJobSeconds.find(key);
    if (found != context.prescribedJobSeconds.end()) {
        return found->second;
    }
    return static_cast<double>(job.minimum) * job.pauseMs / 1000.0;
}

void addSpeedUp(Report& report, const Job& job, const std::string& how, double prescribed,
                double leastSpeedUp) {
    const double speedUp = prescribed / job.seconds;
    report.add({.section = kSection,
                .name = jobName(job, how),
                .measure = "s beside prescribed; x faster; exchanges " +
                           std::to_string(job.exchanges) + " of " + std::to_string(job.minimum),
                .library = fixed(job.seconds, 3),
                .floor = fixed(prescribed, 3),
                .ratio = speedUp,
                .goal = ">= " + fixed(leastSpeedUp, 0) + " x",
                .met = job.correct && job.exchanges == job.minimum && speedUp >= leastSpeedUp,
                .values = {{"library_s", job.seconds},
                           {"prescribed_s", prescribed},
                           {"speed_up", speedUp},
                           {"exchanges", static_cast<double>(job.exchanges)},
                           {"minimum_exchanges", static_cast<double>(job.minimum)},
                           {"correct", job.correct ? 1.0 : 0.0}}});
}

void addBareFloor(Report& report, const Job& job, double floorSeconds) {
    const double ratio = job.seconds / floorSeconds;
    const double perExchangeUs = 1e6 * floorSeconds / static_cast<double>(job.exchanges);
    report.add(
        {.section = kSection,
         .name = "",
         .measure = "s beside the bare client (" + fixed(perExchangeUs, 0) + " us per exchange)",
         .library = fixed(job.seconds, 3),
         .floor = fixed(floorSeconds, 3),
         .ratio = ratio,
         .goal = "<= 1.5",
         .met = floorSeconds > 0 && ratio <= kMostOverBareFloor,
         .values = {
             {"bare_floor_s", floorSeconds},
             {"bare_per_exchange_us", perExchangeUs},
             {"library_per_exchange_us", 1e6 * job.seconds / static_cast<double>(job.exchanges)}}});
}

// The same job against terminals that think before every reply (their own reply pacing).
Job withThinkingTerminal(Context& context, const JobKind& kind, int handle) {
    const sim::ReplyPacing thinking{.delay =
                                        std::chrono::milliseconds(context.settings.thinkingMs)};
    const std::uint8_t nodes[] = {kNode, kSecondLogNode};
    for (const std::uint8_t node : nodes) {
        context.sim->node(node).setReplyPacing(thinking);
    }
    context.sim->gcu(kGcuUnit).setReplyPacing(thinking);
    Job job = kind.run(context, handle);
    for (const std::uint8_t node : nodes) {
        context.sim->node(node).setReplyPacing({});
    }
    context.sim->gcu(kGcuUnit).setReplyPacing({});
    return job;
}

}  // namespace

bool runReplyJobs(Context& context) {
    int nodeHandle = -1;
    int gcuHandle = -1;
    if (!openJobChannels(context, nodeHandle, gcuHandle)) {
        return false;
    }
    const std::uint32_t gap = context.settings.replyGapMs;
    for (const JobKind& kind : kJobs) {
        const bool gcu = kind.run != logWalk;
        const int handle = gcu ? gcuHandle : nodeHandle;
        const std::uint16_t port = gcu ? context.gcuPort : context.nodePort;
        std::fprintf(stderr, "  %s, reply pacing\n", kind.key);
        setPacing(handle, CYNOR_PACING_REPLY, gap);
        const Job withGap = kind.run(context, handle);
        const double prescribed = prescribedSeconds(context, kind.key, withGap);
        addSpeedUp(context.report, withGap, "gap " + std::to_string(gap) + " ms", prescribed,
                   kLeastSpeedUpWithGap);

        setPacing(handle, CYNOR_PACING_REPLY, 0);
        const Job noGap = kind.run(context, handle);
        addSpeedUp(context.report, noGap, "gap 0", prescribed, kLeastSpeedUpWithoutGap);
        addBareFloor(context.report, noGap, bareFloorSeconds(context, noGap, port));

        setPacing(handle, CYNOR_PACING_REPLY, gap);
        const Job thinking = withThinkingTerminal(context, kind, handle);
        const double prescribedThinking = prescribedSeconds(context, kind.key, thinking);
        addSpeedUp(context.report, thinking,
                   "gap " + std::to_string(gap) + " ms, the terminal thinks " +
                       std::to_string(context.settings.thinkingMs) + " ms",
                   prescribedThinking, 1);
        setPacing(handle, CYNOR_PACING_PRESCRIBED, CYNOR_DEFAULT_GAP_MS);
    }
    CYNORCloseChannel(nodeHandle);
    CYNORCloseChannel(gcuHandle);
    return true;
}

}  // namespace cynor::bench
