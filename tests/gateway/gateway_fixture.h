// What the gateway's suites run against: a real mosquitto broker with a config file of its own
// on a fresh loopback port, a real subscriber (python3-paho-mqtt), the simulator's terminals
// over loopback TCP, and the built cynor-gateway program, each in a scratch folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "util/free_port.h"

namespace cynor::gateway::test {

using namespace std::chrono_literals;

// Whether Debian's mosquitto, mosquitto_passwd (mosquitto-clients), openssl and
// python3-paho-mqtt are installed.
bool brokerToolsPresent();

// Skips a test that needs them when they are missing; under CI=true it fails instead.
#define CYNOR_REQUIRE_BROKER_TOOLS()                                                      \
    do {                                                                                  \
        if (!::cynor::gateway::test::brokerToolsPresent()) {                              \
            const char* ci = std::getenv("CI");                                           \
            if (ci != nullptr && std::string(ci) == "true") {                             \
                FAIL() << "mosquitto, mosquitto-clients or python3-paho-mqtt is missing"; \
            }                                                                             \
            GTEST_SKIP() << "install mosquitto, mosquitto-clients and python3-paho-mqtt"; \
        }                                                                                 \
    } while (false)

// A folder removed with everything in it at the end.
using cynor::test::TempFolder;

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

// A loopback port no one listens on at the moment.

// A child process with its stdout and stderr in files.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::filesystem::path& out,
          const std::filesystem::path& err, const std::vector<std::string>& environment = {});
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;

    pid_t pid() const { return pid_; }
    bool running();
    // Sends the signal and waits for the end: the exit status (128 + signal when killed).
    int stop(int signal, std::chrono::milliseconds patience = 20s);
    // Waits for the end: the exit status, or -1 on time-out.
    int wait(std::chrono::milliseconds patience);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Debian's broker on 127.0.0.1:port with persistence in its folder, so that a restart keeps
// the subscriber's session and what was queued for it.
class Broker {
public:
    explicit Broker(const std::filesystem::path& dir, const std::string& extraConfig = "");
    ~Broker();
    void start();
    void stop();
    std::uint16_t port() const { return port_; }
    std::string log() const;

private:
    std::filesystem::path dir_;
    std::uint16_t port_;
    Child child_;
};

// Waits until the predicate holds, polling every 20 ms; false on time-out.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience);

// A subscriber to `filter` that keeps every message it receives.
class Subscriber {
public:
    Subscriber(const std::filesystem::path& dir, std::uint16_t port, const std::string& filter,
               const std::string& clientId);
    ~Subscriber();
    // Lines "TOPIC<TAB>PAYLOAD" received so far.
    std::vector<std::pair<std::string, std::string>> messages() const;
    bool waitSubscribed(std::chrono::milliseconds patience = 10s) const;

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    Child child_;
};

// The published records of one terminal, in order of arrival: sequence numbers and documents.
struct Arrivals {
    std::vector<long long> sequences;
    std::vector<nlohmann::json> documents;
};
std::map<std::string, Arrivals> recordsByTerminal(
    const std::vector<std::pair<std::string, std::string>>& messages, const std::string& leaf);
// The last payload on a topic, parsed; null when none came.
nlohmann::json lastOn(const std::vector<std::pair<std::string, std::string>>& messages,
                      const std::string& topic);
// Whether the sequence numbers, first arrivals only, are 1, 2, ..., count.
bool firstArrivalsAreOneTo(const std::vector<long long>& sequences, long long count);

// The built gateway program, run with a config file.
class GatewayProcess {
public:
    // Its stdout and stderr go to NAME.out and NAME.err in dir, every run appended.
    GatewayProcess(const std::filesystem::path& dir, const std::filesystem::path& config,
                   const std::vector<std::string>& environment = {},
                   const std::string& name = "gateway");
    void start();
    int stop(int signal = 15);
    std::string errors() const;
    bool running() { return child_.running(); }

private:
    std::filesystem::path dir_;
    std::filesystem::path config_;
    std::vector<std::string> environment_;
    std::string name_;
    Child child_;
};

// Runs cynor-gateway with the arguments to the end: exit status, stdout and stderr.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
RunResult runGatewayProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment = {});

// Rows of the store: terminal -> sequence numbers in store order, and the count of records not
// yet acknowledged.
std::map<std::string, std::vector<long long>> storedSequences(const std::filesystem::path& store);
long long unpublishedCount(const std::filesystem::path& store);

}  // namespace cynor::gateway::test
