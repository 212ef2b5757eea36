#include "gateway_fixture.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace cynor::gateway::test {

bool brokerToolsPresent() {
    static const bool present = [] {
        return std::system(
                   "command -v mosquitto >/dev/null 2>&1 && "
                   "command -v mosquitto_passwd >/dev/null 2>&1 && "
                   "/usr/bin/python3 -c 'import paho.mqtt.client' >/dev/null 2>&1") == 0;
    }();
    return present;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

Child::Child(const std::vector<std::string>& argv, const std::filesystem::path& out,
             const std::filesystem::path& err, const std::vector<std::string>& environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (auto& arg : copies) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> envCopies;
    for (char** e = environ; *e != nullptr; ++e) envCopies.emplace_back(*e);
    for (const auto& extra : environment) envCopies.push_back(extra);
    std::vector<char*> env;
    for (auto& e : envCopies) env.push_back(e.data());
    env.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    if (pid_ > 0 && running()) stop(SIGKILL);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0 && running()) stop(SIGKILL);
        pid_ = std::exchange(other.pid_, -1);
        status_ = other.status_;
    }
    return *this;
}

bool Child::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return false;
    }
    return true;
}

int Child::wait(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (running()) {
        if (std::chrono::steady_clock::now() > until) return -1;
        std::this_thread::sleep_for(10ms);
    }
    return status_;
}

int Child::stop(int signal, std::chrono::milliseconds patience) {
    if (!running()) return status_;
    ::kill(pid_, signal);
    const int status = wait(patience);
    if (status == -1) {
        ::kill(pid_, SIGKILL);
        wait(5s);
        return -1;
    }
    return status;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

namespace {

bool acceptsConnections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Broker::Broker(const std::filesystem::path& dir, const std::string& extraConfig)
    : dir_(dir / "broker"), port_(util::freeLoopbackPort()) {
    std::filesystem::create_directories(dir_);
    std::string config = "listener " + std::to_string(port_) + " 127.0.0.1\n";
    config +=
        extraConfig.find("allow_anonymous") == std::string::npos ? "allow_anonymous true\n" : "";
    config += "persistence true\npersistence_location " + dir_.string() + "/\n";
    // As root the broker would switch to the mosquitto user, who cannot write the test's folder.
    if (::geteuid() == 0) config += "user root\n";
    config += extraConfig;
    writeFile(dir_ / "mosquitto.conf", config);
    start();
}

Broker::~Broker() { stop(); }

void Broker::start() {
    child_ = Child({"mosquitto", "-c", (dir_ / "mosquitto.conf").string()}, dir_ / "out.log",
                   dir_ / "broker.log");
    eventually([this] { return acceptsConnections(port_) || !child_.running(); }, 10s);
}

void Broker::stop() { child_.stop(SIGTERM); }

std::string Broker::log() const { return readFile(dir_ / "broker.log"); }

Subscriber::Subscriber(const std::filesystem::path& dir, std::uint16_t port,
                       const std::string& filter, const std::string& clientId)
    : out_(dir / (clientId + ".out")), err_(dir / (clientId + ".err")) {
    const std::string script =
        (std::filesystem::path(CYNOR_GATEWAY_TEST_DIR) / "subscriber.py").string();
    child_ =
        Child({"/usr/bin/python3", script, std::to_string(port), filter, clientId}, out_, err_);
}

Subscriber::~Subscriber() { child_.stop(SIGTERM, 5s); }

std::vector<std::pair<std::string, std::string>> Subscriber::messages() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(readFile(out_));
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return out;
}

bool Subscriber::waitSubscribed(std::chrono::milliseconds patience) const {
    return eventually([this] { return readFile(err_).find("subscribed") != std::string::npos; },
                      patience);
}

std::map<std::string, Arrivals> recordsByTerminal(
    const std::vector<std::pair<std::string, std::string>>& messages, const std::string& leaf) {
    std::map<std::string, Arrivals> out;
    for (const auto& [topic, payload] : messages) {
        if (topic.size() < leaf.size() + 1 ||
            topic.compare(topic.size() - leaf.size() - 1, std::string::npos, "/" + leaf) != 0) {
            continue;
        }
        const auto document = nlohmann::json::parse(payload, nullptr, false);
        if (document.is_discarded()) continue;
        auto& arrivals = out[document.value("terminal", "")];
        arrivals.sequences.push_back(document.value("sequence", 0LL));
        arrivals.documents.push_back(document);
    }
    return out;
}

nlohmann::json lastOn(const std::vector<std::pair<std::string, std::string>>& messages,
                      const std::string& topic) {
    nlohmann::json last;
    for (const auto& [name, payload] : messages) {
        if (name == topic) last = nlohmann::json::parse(payload, nullptr, false);
    }
    return last;
}

bool firstArrivalsAreOneTo(const std::vector<long long>& sequences, long long count) {
    long long next = 1;
    for (const long long sequence : sequences) {
        if (sequence == next) {
            ++next;
        } else if (sequence > next) {
            return false;  // one skipped, or out of order
        }
    }
    return next == count + 1;
}

GatewayProcess::GatewayProcess(const std::filesystem::path& dir,
                               const std::filesystem::path& config,
                               const std::vector<std::string>& environment, const std::string& name)
    : dir_(dir), config_(config), environment_(environment), name_(name) {}

void GatewayProcess::start() {
    const std::size_t before = errors().size();
    child_ = Child({CYNOR_GATEWAY_PROGRAM, "--config", config_.string()}, dir_ / (name_ + ".out"),
                   dir_ / (name_ + ".err"), environment_);
    // Its signal handling is in place once it has said it started.
    eventually(
        [&] { return errors().find("started", before) != std::string::npos || !child_.running(); },
        10s);
}

int GatewayProcess::stop(int signal) { return child_.stop(signal); }

std::string GatewayProcess::errors() const { return readFile(dir_ / (name_ + ".err")); }

RunResult runGatewayProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment) {
    static int runs = 0;
    const std::string stem = "run" + std::to_string(++runs);
    std::vector<std::string> argv{CYNOR_GATEWAY_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, dir / (stem + ".out"), dir / (stem + ".err"), environment);
    RunResult result;
    result.status = child.wait(30s);
    result.out = readFile(dir / (stem + ".out"));
    result.err = readFile(dir / (stem + ".err"));
    return result;
}

namespace {

template <typename Visit>
void query(const std::filesystem::path& store, const char* sql, Visit visit) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) visit(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace

std::map<std::string, std::vector<long long>> storedSequences(const std::filesystem::path& store) {
    std::map<std::string, std::vector<long long>> out;
    query(store, "SELECT terminal, sequence FROM records ORDER BY id", [&](sqlite3_stmt* row) {
        out[reinterpret_cast<const char*>(sqlite3_column_text(row, 0))].push_back(
            sqlite3_column_int64(row, 1));
    });
    return out;
}

long long unpublishedCount(const std::filesystem::path& store) {
    long long count = -1;
    query(store, "SELECT count(*) FROM records WHERE published_ms IS NULL",
          [&](sqlite3_stmt* row) { count = sqlite3_column_int64(row, 0); });
    return count;
}

}  // namespace cynor::gateway::test
