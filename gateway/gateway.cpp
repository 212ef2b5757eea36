#include "gateway.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "credentials.h"
#include "diagnostics.h"
#include "publisher.h"
#include "store_writer.h"
#include "worker.h"

namespace cynor::gateway {
namespace {

// Serial devices are opened through COM numbers mapped to them; the gateway takes them from the
// top, one per serial terminal.
constexpr int kFirstComNumber = 255;

std::string topicTerminal(const std::string& topic, const std::string& site, std::string& command) {
    // cynor/<site>/<terminal>/cmd/<name>
    const std::string prefix = "cynor/" + site + "/";
    if (topic.rfind(prefix, 0) != 0) return "";
    const std::string rest = topic.substr(prefix.size());
    const auto cmd = rest.find("/cmd/");
    if (cmd == std::string::npos) return "";
    command = rest.substr(cmd + 5);
    return rest.substr(0, cmd);
}

class Fleet {
public:
    Fleet(const Config& config, util::StopRequest& stop) : config_(config), stop_(stop) {}

    int run() {
        std::optional<Credentials> credentials;
        if (config_.broker) {
            try {
                credentials = loadCredentials(*config_.broker);
            } catch (const CredentialsError& error) {
                note(error.what());
                return 1;
            }
        }
        std::map<std::string, std::optional<LogPosition>> positions;
        std::unique_ptr<StoreWriter> writer;
        try {
            Store store(config_.storePath, config_.storeFullSync);
            for (const auto& terminal : config_.terminals) {
                positions[terminal.name] = store.logPosition(terminal.name);
            }
            writer = std::make_unique<StoreWriter>(config_.storePath, config_.storeFullSync,
                                                   [this] { wakePublisher(); });
            if (config_.broker) {
                publisher_ = std::make_unique<Publisher>(
                    config_, std::move(credentials), board_, *writer,
                    [this](CommandRequest request) { dispatch(std::move(request)); });
            }
        } catch (const StoreError& error) {
            note(error.what());
            return 1;
        }
        note("started: site " + config_.site + ", " + std::to_string(config_.terminals.size()) +
             " terminal(s), store " + config_.storePath +
             (config_.broker
                  ? ", broker " + config_.broker->host + ":" + std::to_string(config_.broker->port)
                  : ", no broker"));
        int comNumber = kFirstComNumber;
        for (const auto& terminal : config_.terminals) {
            WorkerContext context{*writer,
                                  board_,
                                  stop_,
                                  [this](CommandResponse response) {
                                      if (publisher_) publisher_->respond(std::move(response));
                                  },
                                  config_.backoffInitial,
                                  config_.backoffMax};
            workers_.push_back(std::make_unique<Worker>(terminal,
                                                        terminal.isSerial() ? comNumber-- : 0,
                                                        positions[terminal.name], context));
        }
        if (publisher_) publisher_->start();
        for (auto& worker : workers_) worker->start();

        while (!stop_.waitFor(std::chrono::hours(1))) {
        }
        note("stopping");
        for (auto& worker : workers_) worker->wake();
        for (auto& worker : workers_) worker->join();
        board_.allOffline("gateway stopped");
        if (publisher_) publisher_->finish();
        writer.reset();  // everything fetched is committed, the last marks with it
        noteLossWindow();
        note("stopped");
        return 0;
    }

private:
    // A GCU terminal lets go of its events when it answers a poll; a gateway killed before
    // their commit loses them. That window lies within the poll exchange plus the commit.
    void noteLossWindow() const {
        std::vector<double> exchange;
        std::vector<double> commit;
        for (const auto& worker : workers_) {
            const auto& timings = worker->timings();
            exchange.insert(exchange.end(), timings.exchangeMs.begin(), timings.exchangeMs.end());
            commit.insert(commit.end(), timings.commitMs.begin(), timings.commitMs.end());
        }
        if (commit.empty()) return;
        std::vector<double> window(commit.size());
        for (std::size_t i = 0; i < commit.size(); ++i) window[i] = exchange[i] + commit[i];
        note("loss window over " + std::to_string(commit.size()) +
             " replies with events (poll exchange + commit): " + percentiles(window) +
             "; commit alone: " + percentiles(commit));
    }

    static std::string percentiles(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const auto at = [&](double q) {
            return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
        };
        char text[128];
        std::snprintf(text, sizeof text, "median %.2f ms, p99 %.2f ms, max %.2f ms", at(0.5),
                      at(0.99), values.back());
        return text;
    }

    void wakePublisher() {
        if (publisher_) publisher_->wake();
    }

    void dispatch(CommandRequest request) {
        std::string name;
        const std::string terminal = topicTerminal(request.name, config_.site, name);
        for (auto& worker : workers_) {
            if (worker->config().name != terminal) continue;
            request.terminal = terminal;
            request.name = name;
            Checked checked = checkCommand(worker->config(), name, request.payload);
            if (!checked.call) {
                note("terminal " + terminal + ": command " + name + " refused: " + checked.reason);
                if (!request.responseTopic.empty()) {
                    publisher_->respond(CommandResponse{request.responseTopic, request.correlation,
                                                        refusal(name, checked.reason)});
                }
                return;
            }
            worker->enqueue(std::move(*checked.call), std::move(request));
            return;
        }
    }

    const Config& config_;
    util::StopRequest& stop_;
    StatusBoard board_{[this] { wakePublisher(); }};
    std::unique_ptr<Publisher> publisher_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace

int runGateway(const Config& config, util::StopRequest& stop) {
    Fleet fleet(config, stop);
    return fleet.run();
}

}  // namespace cynor::gateway
