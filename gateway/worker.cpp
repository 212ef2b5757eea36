#include "worker.h"

#include <algorithm>

#include "diagnostics.h"
#include "log_walk.h"

namespace cynor::gateway {
namespace {

// Log addresses read in one round at most, so that a terminal with a long log to catch up on
// still takes its commands and the stop between rounds.
constexpr int kMaxLogReadsPerRound = 64;
constexpr Milliseconds kStoreRetry{1000};
constexpr int kStoreTriesAfterStop = 5;
// Replies timed per worker for the loss window reported at the stop.
constexpr std::size_t kMaxTimings = 100000;

}  // namespace

Worker::Worker(const TerminalConfig& config, int comNumber, std::optional<LogPosition> position,
               WorkerContext context)
    : config_(config),
      source_(config, comNumber),
      position_(position.value_or(LogPosition{})),
      context_(std::move(context)) {}

Worker::~Worker() { join(); }

void Worker::start() {
    thread_ = std::thread([this] { run(); });
}

void Worker::wake() {
    {
        // Taken so that a worker between its check and its wait cannot miss the notification.
        std::lock_guard lock(mutex_);
    }
    wake_.notify_all();
}

void Worker::join() {
    wake();
    if (thread_.joinable()) thread_.join();
}

void Worker::enqueue(CommandCall call, CommandRequest request) {
    {
        std::lock_guard lock(mutex_);
        commands_.emplace_back(std::move(call), std::move(request));
    }
    wake_.notify_all();
}

bool Worker::waitUntil(std::chrono::steady_clock::time_point when) {
    std::unique_lock lock(mutex_);
    while (!context_.stop.requested() && commands_.empty()) {
        if (wake_.wait_until(lock, when) == std::cv_status::timeout) break;
    }
    return context_.stop.requested();
}

void Worker::run() {
    Milliseconds backoff = context_.backoffInitial;
    const auto pause = [&] {
        const auto until = std::chrono::steady_clock::now() + backoff;
        while (!waitUntil(until) && std::chrono::steady_clock::now() < until) runCommands();
        runCommands();
        backoff = std::min(backoff * 2, context_.backoffMax);
    };
    while (!context_.stop.requested()) {
        if (!source_.isOpen()) {
            try {
                source_.open();
            } catch (const SourceError& error) {
                context_.board.report(config_.name, TerminalState::Offline, error.what());
                pause();
                continue;
            }
        }
        const auto next = std::chrono::steady_clock::now() + config_.pollInterval;
        try {
            pollOnce();
            context_.board.report(config_.name, TerminalState::Online);
            backoff = context_.backoffInitial;
        } catch (const std::exception& error) {
            // A terminal's failure, or anything else that went wrong with its records: this
            // terminal alone is reopened, the others go on.
            context_.board.report(config_.name, TerminalState::Failing, error.what());
            source_.close();
            pause();
            continue;
        }
        runCommands();
        while (!waitUntil(next)) {
            if (std::chrono::steady_clock::now() >= next) break;
            runCommands();
        }
    }
    source_.close();
}

void Worker::pollOnce() {
    if (config_.family == Family::Gcu) {
        pollEvents();
    } else {
        walkLog();
    }
}

void Worker::pollEvents() {
    using Clock = std::chrono::steady_clock;
    const auto asked = Clock::now();
    Batch batch{config_.name, 0, source_.pollEvents(), std::nullopt};
    const auto received = Clock::now();
    batch.receivedMs = epochMsNow();
    if (batch.records.empty()) return;
    const auto unreal = std::count_if(batch.records.begin(), batch.records.end(),
                                      [](const CollectedRecord& r) { return !r.dateTime; });
    if (unreal > 0) {
        note("terminal " + config_.name + ": " + std::to_string(unreal) +
             " event(s) without a real date and time, kept with their raw bytes (is the model " +
             std::to_string(config_.model) + " right?)");
    }
    commitSafely(batch);
    const auto committed = Clock::now();
    if (timings_.exchangeMs.size() < kMaxTimings) {
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        timings_.exchangeMs.push_back(ms(received - asked));
        timings_.commitMs.push_back(ms(committed - received));
    }
}

void Worker::walkLog() {
    const LogReader read = [this](int address, std::vector<std::uint8_t>& carry) {
        return source_.readLogRecords(address, carry);
    };
    const LogCommit commit = [this](std::vector<CollectedRecord> records,
                                    const LogPosition& position) {
        Batch batch{config_.name, epochMsNow(), std::move(records), position};
        commitSafely(batch);
        position_ = position;
    };
    const WalkRound round = walkLogRound(position_, read, commit, kMaxLogReadsPerRound);
    if (round.restarted) {
        note("terminal " + config_.name +
             ": its log no longer holds what was stored (emptied or replaced); walking it from "
             "address 0 again");
    }
}

void Worker::commitSafely(const Batch& batch) {
    int triesAfterStop = 0;
    for (;;) {
        try {
            context_.writer.commit(batch);
            return;
        } catch (const StoreError& error) {
            note("terminal " + config_.name + ": " + std::to_string(batch.records.size()) +
                 " record(s) not committed yet: " + error.what());
        }
        if (context_.stop.requested() && ++triesAfterStop > kStoreTriesAfterStop) {
            note("terminal " + config_.name + ": " + std::to_string(batch.records.size()) +
                 " record(s) lost: the store refused them until the stop");
            return;
        }
        std::this_thread::sleep_for(kStoreRetry);
    }
}

void Worker::runCommands() {
    for (;;) {
        std::pair<CommandCall, CommandRequest> next;
        {
            std::lock_guard lock(mutex_);
            if (commands_.empty()) return;
            next = std::move(commands_.front());
            commands_.pop_front();
        }
        const auto& [call, request] = next;
        std::string answer =
            source_.isOpen()
                ? runCommand(source_, call)
                : refusal(request.name, "terminal '" + config_.name + "' is not reachable now");
        note("terminal " + config_.name + ": command " + request.name + " answered");
        if (!request.responseTopic.empty()) {
            context_.respond(
                CommandResponse{request.responseTopic, request.correlation, std::move(answer)});
        }
    }
}

}  // namespace cynor::gateway
