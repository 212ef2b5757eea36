// One terminal's worker: its own thread and channel. It opens the channel (again after a
// failure, with a back-off doubling up to a ceiling), polls at the terminal's interval, commits
// what each reply brought before the next request goes out, and runs the terminal's commands
// between polls.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "commands.h"
#include "config.h"
#include "status_board.h"
#include "store_writer.h"
#include "terminal_source.h"
#include "util/stop_request.h"

namespace cynor::gateway {

struct WorkerContext {
    StoreWriter& writer;
    StatusBoard& board;
    util::StopRequest& stop;
    std::function<void(CommandResponse)> respond;
    Milliseconds backoffInitial;
    Milliseconds backoffMax;
};

class Worker {
public:
    Worker(const TerminalConfig& config, int comNumber, std::optional<LogPosition> position,
           WorkerContext context);
    ~Worker();  // joins; the stop flag must be set
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start();
    // Ends a pause between polls early (the stop, a command).
    void wake();
    void join();
    // Queues a checked command for the next pause between polls.
    void enqueue(CommandCall call, CommandRequest request);
    const TerminalConfig& config() const { return config_; }

    // For the replies that brought events: how long each poll exchange took (the terminal lets
    // go of its events during it) and how long their commit took after it. Read after join().
    struct Timings {
        std::vector<double> exchangeMs;
        std::vector<double> commitMs;
    };
    const Timings& timings() const { return timings_; }

private:
    void run();
    void pollOnce();
    void pollEvents();
    void walkLog();
    // Commits, trying again while the store refuses; the records stay in memory until then.
    void commitSafely(const Batch& batch);
    void runCommands();
    // Waits until the time or a command or the stop; true when the stop came.
    bool waitUntil(std::chrono::steady_clock::time_point when);

    TerminalConfig config_;
    TerminalSource source_;
    LogPosition position_;
    WorkerContext context_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<CommandCall, CommandRequest>> commands_;
    Timings timings_;
    std::thread thread_;
};

}  // namespace cynor::gateway
