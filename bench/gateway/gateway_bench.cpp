// The gateway at scale: one cynor-gateway process, many simulated GCU terminals on loopback
// (one simulator, one port, a unit address each), a local mosquitto broker and a subscriber in
// this process. Events are injected at a known rate; the table gives what was stored and
// published per second, the gateway's CPU and resident memory, the latency from injection to
// the subscriber, and how fast the backlog of a broker outage drains.
//
// usage: gateway_bench [--terminals 256,1000] [--seconds 20] [--outage 60] [--rate 1]
//                      [--pacing reply|prescribed] [--gateway PATH]
//   --rate is events per terminal per second.
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "packed_time.h"
#include "simulator.h"
#include "util/free_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Options {
    std::vector<int> terminals{256, 1000};
    int seconds = 20;
    int outage = 60;
    double rate = 1.0;
    std::string pacing = "reply";
    std::string gateway;
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (auto& arg : copies) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stopChild(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Seconds of CPU (user + system) and resident kilobytes of a process.
struct ProcessUse {
    double cpuSeconds = 0;
    long rssKb = 0;
};
ProcessUse processUse(pid_t pid) {
    ProcessUse use;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoul(field);
            if (i == 15) stime = std::stoul(field);
        }
        use.cpuSeconds =
            static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) use.rssKb = std::stol(line.substr(6));
    }
    return use;
}

long long count(const fs::path& store, const char* sql) {
    sqlite3* db = nullptr;
    long long out = -1;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            out = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}
long long storedCount(const fs::path& store) {
    return count(store, "SELECT count(*) FROM records");
}
long long backlog(const fs::path& store) {
    return count(store, "SELECT count(*) FROM records WHERE published_ms IS NULL");
}

// The subscriber: arrival time of each event text (first arrival).
class Subscriber {
public:
    explicit Subscriber(int port) {
        client_ = mosquitto_new("bench-subscriber", false, this);
        mosquitto_message_callback_set(client_,
                                       [](mosquitto*, void* self, const mosquitto_message* m) {
                                           static_cast<Subscriber*>(self)->received(m);
                                       });
        mosquitto_connect_callback_set(client_, [](mosquitto* c, void*, int rc) {
            if (rc == 0) mosquitto_subscribe(c, nullptr, "cynor/bench/+/event", 1);
        });
        mosquitto_reconnect_delay_set(client_, 1, 1, false);
        mosquitto_connect_async(client_, "127.0.0.1", port, 30);
        mosquitto_loop_start(client_);
    }
    ~Subscriber() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        mosquitto_destroy(client_);
    }
    void expect(const std::string& text, Clock::time_point injected) {
        std::lock_guard lock(mutex_);
        injected_[text] = injected;
    }
    std::vector<double> latencies() {
        std::lock_guard lock(mutex_);
        return latencies_;
    }
    long long arrivals() const { return arrivals_.load(); }
    void reset() {
        std::lock_guard lock(mutex_);
        latencies_.clear();
    }

private:
    void received(const mosquitto_message* message) {
        const auto now = Clock::now();
        const std::string payload(static_cast<const char*>(message->payload),
                                  static_cast<std::size_t>(message->payloadlen));
        const auto at = payload.find("\"text\":\"");
        if (at == std::string::npos) return;
        const auto end = payload.find('"', at + 8);
        const std::string text = payload.substr(at + 8, end - at - 8);
        std::lock_guard lock(mutex_);
        const auto found = injected_.find(text);
        if (found == injected_.end()) return;  // a repeat
        latencies_.push_back(
            std::chrono::duration<double, std::milli>(now - found->second).count());
        injected_.erase(found);
        ++arrivals_;
    }

    mosquitto* client_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> injected_;
    std::vector<double> latencies_;
    std::atomic<long long> arrivals_{0};
};

double percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
}

struct Row {
    int terminals = 0;
    double injectedPerSecond = 0;
    double storedPerSecond = 0;
    double publishedPerSecond = 0;
    double cpuPercent = 0;
    double rssMb = 0;
    double latencyMedian = 0;
    double latencyP99 = 0;
    long long outageBacklog = 0;
    double drainPerSecond = 0;
    double reconnectSeconds = 0;  // from the broker's restart to the first acknowledgement
    std::string note;
    std::string lossWindow;  // the gateway's own line at its stop
};

// Injects events round-robin at the total rate until told to stop.
class Injector {
public:
    Injector(cynor::sim::Simulator& sim, int terminals, double perSecond, Subscriber& subscriber)
        : sim_(sim),
          terminals_(terminals),
          perSecond_(perSecond),
          subscriber_(subscriber),
          thread_([this] { run(); }) {}
    ~Injector() {
        stop_ = true;
        thread_.join();
    }
    long long injected() const { return injected_.load(); }

private:
    void run() {
        const auto start = Clock::now();
        long long n = 0;
        while (!stop_) {
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(n / perSecond_));
            if (Clock::now() < due) {
                std::this_thread::sleep_until(std::min(due, Clock::now() + 50ms));
                continue;
            }
            const int unit = 1 + static_cast<int>(n % terminals_);
            const std::string text = "b" + std::to_string(n);
            subscriber_.expect(text, Clock::now());
            sim_.gcu(static_cast<std::uint16_t>(unit))
                .injectEvent({cynor::sim::packTimestamp(2027, 1, 2, 3, 4, 5), 1, 1, 2, text});
            ++n;
            injected_ = n;
        }
    }

    cynor::sim::Simulator& sim_;
    int terminals_;
    double perSecond_;
    Subscriber& subscriber_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> injected_{0};
    std::thread thread_;
};

std::string configText(const fs::path& store, int brokerPort, int simPort, int terminals,
                       const std::string& pacing) {
    std::string text = "site = \"bench\"\n[store]\npath = \"" + store.string() +
                       "\"\n[broker]\nhost = \"127.0.0.1\"\nport = " + std::to_string(brokerPort) +
                       "\nclient_id = \"bench-gateway\"\nmax_inflight = 1000\n";
    for (int unit = 1; unit <= terminals; ++unit) {
        text += "[[terminal]]\nname = \"t" + std::to_string(unit) +
                "\"\nfamily = \"gcu\"\nhost = \"127.0.0.1\"\nport = " + std::to_string(simPort) +
                "\nunit = " + std::to_string(unit) + "\npacing = \"" + pacing +
                "\"\npoll_interval_ms = 1000\n";
    }
    return text;
}

Row runRow(const Options& options, int terminals, const fs::path& dir) {
    Row row;
    row.terminals = terminals;
    fs::create_directories(dir);
    const fs::path store = dir / "store.db";
    const int brokerPort = cynor::util::freeLoopbackPort();
    std::ofstream(dir / "mosquitto.conf")
        << "listener " << brokerPort << " 127.0.0.1\nallow_anonymous true\nmax_queued_messages 0\n"
        << "persistence false\n"
        << (::geteuid() == 0 ? "user root\n" : "");
    pid_t broker =
        spawn({"mosquitto", "-c", (dir / "mosquitto.conf").string()}, dir / "broker.log");
    std::this_thread::sleep_for(300ms);

    cynor::sim::Simulator sim;
    for (int unit = 1; unit <= terminals; ++unit) sim.gcu(static_cast<std::uint16_t>(unit));
    const int simPort = sim.listenTcp("127.0.0.1", 0, cynor::sim::Family::Gcu);
    std::ofstream(dir / "gateway.toml")
        << configText(store, brokerPort, simPort, terminals, options.pacing);

    Subscriber subscriber(brokerPort);
    const pid_t gateway =
        spawn({options.gateway, "--config", (dir / "gateway.toml").string()}, dir / "gateway.log");
    // Every terminal answered once: the workers are up.
    const auto warm = Clock::now();
    while (msSince(warm) < 30000) {
        std::ifstream log(dir / "gateway.log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        std::size_t ups = 0;
        for (auto at = text.find(" up\n"); at != std::string::npos; at = text.find(" up\n", at + 1))
            ++ups;
        if (ups >= static_cast<std::size_t>(terminals)) break;
        std::this_thread::sleep_for(100ms);
    }
    if (msSince(warm) >= 30000) row.note = "not every terminal came up within 30 s; ";

    const double total = options.rate * terminals;
    {
        Injector injector(sim, terminals, total, subscriber);
        std::this_thread::sleep_for(3s);  // steady state
        subscriber.reset();
        const long long stored0 = storedCount(store);
        const long long published0 = subscriber.arrivals();
        const long long injected0 = injector.injected();
        const ProcessUse use0 = processUse(gateway);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
        const double seconds = msSince(t0) / 1000;
        const ProcessUse use1 = processUse(gateway);
        row.injectedPerSecond = static_cast<double>(injector.injected() - injected0) / seconds;
        row.storedPerSecond = static_cast<double>(storedCount(store) - stored0) / seconds;
        row.publishedPerSecond = static_cast<double>(subscriber.arrivals() - published0) / seconds;
        row.cpuPercent = 100.0 * (use1.cpuSeconds - use0.cpuSeconds) / seconds;
        row.rssMb = static_cast<double>(use1.rssKb) / 1024.0;
        const auto latencies = subscriber.latencies();
        row.latencyMedian = percentile(latencies, 0.5);
        row.latencyP99 = percentile(latencies, 0.99);

        // The broker away for the outage, events still coming; then the drain.
        stopChild(broker);
        std::this_thread::sleep_for(std::chrono::seconds(options.outage));
        row.outageBacklog = backlog(store);
        broker = spawn({"mosquitto", "-c", (dir / "mosquitto.conf").string()}, dir / "broker.log");
        const char* publishedSql = "SELECT count(*) FROM records WHERE published_ms IS NOT NULL";
        const long long published0b = count(store, publishedSql);
        const auto restarted = Clock::now();
        // The drain runs from the gateway's reconnection (its first acknowledged record) until
        // the backlog is down to what a second of steady injection keeps in flight.
        const auto steady = std::max<long long>(10, static_cast<long long>(total));
        while (msSince(restarted) < 60000 && count(store, publishedSql) == published0b) {
            std::this_thread::sleep_for(10ms);
        }
        row.reconnectSeconds = msSince(restarted) / 1000;
        const auto t1 = Clock::now();
        const long long published1 = count(store, publishedSql);
        while (msSince(t1) < 300000 && backlog(store) > steady) std::this_thread::sleep_for(10ms);
        const double drainSeconds = std::max(0.001, msSince(t1) / 1000);
        const double drained = static_cast<double>(count(store, publishedSql) - published1);
        row.drainPerSecond = row.outageBacklog > steady ? drained / drainSeconds : 0;
    }
    stopChild(gateway);
    stopChild(broker);
    std::ifstream log(dir / "gateway.log");
    std::string line;
    while (std::getline(log, line)) {
        const auto at = line.find("loss window");
        if (at != std::string::npos) row.lossWindow = line.substr(at);
    }
    return row;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--terminals") {
            options.terminals.clear();
            std::stringstream list(value);
            std::string item;
            while (std::getline(list, item, ',')) options.terminals.push_back(std::stoi(item));
        } else if (key == "--seconds") {
            options.seconds = std::stoi(value);
        } else if (key == "--outage") {
            options.outage = std::stoi(value);
        } else if (key == "--rate") {
            options.rate = std::stod(value);
        } else if (key == "--pacing") {
            options.pacing = value;
        } else if (key == "--gateway") {
            options.gateway = value;
        }
    }
    if (options.gateway.empty()) {
        options.gateway =
            (fs::read_symlink("/proc/self/exe").parent_path() / "cynor-gateway").string();
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (std::system("command -v mosquitto >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "gateway_bench: needs Debian's mosquitto broker\n");
        return 77;
    }
    mosquitto_lib_init();
    std::string pattern = (fs::temp_directory_path() / "cynor-gateway-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;
    std::printf(
        "gateway scale: %s pacing, polled every 1000 ms, %.2f events/s per terminal, "
        "%d s measured, %d s broker outage\n\n",
        options.pacing.c_str(), options.rate, options.seconds, options.outage);
    std::printf(
        "| terminals | injected/s | stored/s | published/s | gateway CPU | RSS MB | "
        "latency median ms | latency p99 ms | outage backlog | reconnect s | drain/s |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<std::string> windows;
    for (const int terminals : options.terminals) {
        const Row row = runRow(options, terminals, dir / std::to_string(terminals));
        windows.push_back(std::to_string(terminals) + " terminals: " + row.lossWindow);
        std::printf(
            "| %d | %.0f | %.0f | %.0f | %.1f%% | %.1f | %.0f | %.0f | %lld | %.1f | %.0f |%s\n",
            row.terminals, row.injectedPerSecond, row.storedPerSecond, row.publishedPerSecond,
            row.cpuPercent, row.rssMb, row.latencyMedian, row.latencyP99, row.outageBacklog,
            row.reconnectSeconds, row.drainPerSecond,
            row.note.empty() ? "" : (" " + row.note).c_str());
        std::fflush(stdout);
    }
    std::printf("\nThe gateway's %s\n", "loss window as it stated it at its stop:");
    for (const auto& window : windows) std::printf("  %s\n", window.c_str());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    mosquitto_lib_cleanup();
    return 0;
}
