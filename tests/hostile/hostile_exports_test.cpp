// Every export against every behaviour of the hostile terminal, over loopback TCP and a
// pseudo-terminal: caller buffers of exactly the documented sizes between guard bytes, a
// documented result every time, each call within the bound of its exchanges, and afterwards a
// channel that still works once the terminal is honest again (or, when the terminal closed it,
// one that closes cleanly).
//
// One test per behaviour and transport, so that CTest runs them in parallel; inside one, the
// exports run on a few threads, each export on a channel of its own to a terminal of its own.
// With CYNOR_HOSTILE_RESULTS set in the environment, every export's result and time is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cynor.h"
#include "hostile/export_cases.h"
#include "hostile_terminal.h"
#include "support/session.h"
#include "support/temp_folder.h"
#include "support/timing.h"

namespace cynor::hostile {
namespace {

using sim::HostileTerminal;
using sim::Hostility;

enum class Transport { Tcp, Pty };

constexpr int kWorkers = 8;
// Each worker maps its pseudo-terminals to a COM number of its own.
constexpr int kFirstCom = 100;
constexpr unsigned kRecoveryTimeoutMs = 500;
constexpr std::chrono::milliseconds kQuietWait{3000};
// What a drain of a TCP channel reads at most before it gives up.
constexpr long long kDrainLimitBytes = 64LL << 20;

const char* transportName(Transport transport) {
    return transport == Transport::Tcp ? "tcp" : "pty";
}

struct JobReport {
    std::string name;
    int result = 0;
    long long elapsedMs = 0;
    long long boundMs = 0;
    std::vector<std::string> problems;
};

// Reads whatever the terminal still sends on a TCP channel, as a host does before it trusts the
// channel again: a transaction's purge drops what is waiting, but a reply to a raw write a case
// made, or the tail of a stream, may still be on its way when it runs.
void drainTcp(int handle) {
    std::vector<unsigned char> buffer(65531);
    long long drained = 0;
    while (drained < kDrainLimitBytes) {
        int length = 0;
        if (CYNORReadData(handle, buffer.data(), &length, 20) != 0) return;
        drained += length;
    }
}

// One honest transaction of the family, with a time-out that lets the terminal answer.
int goodTransaction(Family family, int handle) {
    char date[12];
    char time[7];
    if (family == Family::Node) {
        return qelGetDateTime(handle, kNode, date, time, kRecoveryTimeoutMs);
    }
    int detail = 0;
    return vqQEL412ReadTime(handle, date, time, &detail, kRecoveryTimeoutMs);
}

class Job {
public:
    Job(const ExportCase& exportCase, Hostility hostility, Transport transport, int worker,
        std::uint32_t seed, const std::string& folder)
        : case_(exportCase), hostility_(hostility), transport_(transport), worker_(worker) {
        report_.name = exportCase.name;
        context_.folder = folder;
        context_.timeoutMs = transport == Transport::Tcp ? kTcpTimeoutMs : kPtyTimeoutMs;
        context_.serial = transport == Transport::Pty;
        options_.pollingFamily =
            exportCase.family == Family::Gcu ? sim::Family::Gcu : sim::Family::Node;
        options_.seed = seed;
    }

    JobReport run() {
        if (case_.family == Family::None) {
            call();
            return report_;
        }
        HostileTerminal terminal(hostility_, options_);
        if (!reach(terminal)) return report_;
        if (case_.opensItself) {
            call();
        } else if (open()) {
            call();
            recover(terminal);
        }
        if (transport_ == Transport::Pty) CYNORMapSerialPort(com(), nullptr);
        return report_;
    }

private:
    int com() const { return kFirstCom + worker_; }

    void problem(std::string what) { report_.problems.push_back(std::move(what)); }

    bool reach(HostileTerminal& terminal) {
        if (transport_ == Transport::Tcp) {
            context_.address = "127.0.0.1";
            context_.portOrBaud = terminal.listenTcp();
            if (context_.portOrBaud == 0) problem("the hostile terminal does not listen");
            return context_.portOrBaud != 0;
        }
        const std::string path = terminal.openPty();
        if (path.empty() || CYNORMapSerialPort(com(), path.c_str()) != 0) {
            problem("no pseudo-terminal mapped");
            return false;
        }
        context_.address = "COM" + std::to_string(com());
        context_.portOrBaud = 115200;
        return true;
    }

    bool open() {
        const auto opener = case_.family == Family::Gcu ? vqOpenChannel : qelOpenChannel;
        const int opened = opener(&context_.handle, context_.address.c_str(), context_.portOrBaud);
        if (opened != 0) problem("the channel did not open: " + std::to_string(opened));
        if (opened == 0) test::applyTestPacing(context_.handle);
        return opened == 0;
    }

    void call() {
        report_.boundMs = durationBoundMs(case_, transport_ == Transport::Pty, context_.timeoutMs);
        const auto start = test::Clock::now();
        CallOutcome outcome = case_.call(context_);
        report_.elapsedMs = test::millisecondsSince(start);
        report_.result = outcome.result;
        for (auto& found : outcome.problems) problem(std::move(found));
        if (!isDocumented(case_, outcome.result)) {
            problem("undocumented result " + std::to_string(outcome.result));
        }
        checkLastErrorText(outcome.result);
        if (report_.elapsedMs > report_.boundMs) {
            problem("took " + std::to_string(report_.elapsedMs) + " ms, more than the bound of " +
                    std::to_string(report_.boundMs) + " ms");
        }
    }

    // The calling thread's last-error text follows the last export a case calls, which is the
    // one whose result it reports for every case that talks to a terminal.
    void checkLastErrorText(int result) {
        if (case_.family == Family::None) return;
        const std::string text = CYNORLastErrorText();
        if (result == 0 && !text.empty()) problem("a last-error text after success: " + text);
        if (result != 0 && (text.empty() || text.size() > 255)) {
            problem("the last-error text after a failure has " + std::to_string(text.size()) +
                    " characters");
        }
    }

    // The terminal turns honest; a channel it did not close must carry an honest transaction
    // again, once what the terminal left on a TCP connection has been read away.
    void recover(HostileTerminal& terminal) {
        terminal.setHostility(Hostility::Honest);
        // Once idle, the terminal has either dropped what it still planned (a reset, a close)
        // or done it.
        terminal.waitUntilIdle(kQuietWait);
        if (terminal.streamsEnded() == 0) {
            if (transport_ == Transport::Tcp) drainTcp(context_.handle);
            const int good = goodTransaction(case_.family, context_.handle);
            if (good != 0) {
                problem("an honest transaction after it failed with " + std::to_string(good));
            }
        }
        const auto closer = case_.family == Family::Gcu ? vqCloseChannel : qelCloseChannel;
        const int closed = closer(context_.handle);
        if (closed != 0) problem("closing the channel gave " + std::to_string(closed));
    }

    const ExportCase& case_;
    Hostility hostility_;
    Transport transport_;
    int worker_;
    sim::HostileOptions options_;
    CallContext context_;
    JobReport report_;
};

std::string describe(const JobReport& report, Hostility hostility, Transport transport) {
    std::ostringstream text;
    text << report.name << " against " << sim::hostilityName(hostility) << " over "
         << transportName(transport) << ": result " << report.result << " after "
         << report.elapsedMs << " ms (bound " << report.boundMs << " ms)";
    for (const std::string& found : report.problems) text << "\n    " << found;
    return text.str();
}

class HostileExports : public testing::TestWithParam<std::tuple<Hostility, Transport>> {};

TEST_P(HostileExports, EveryExportKeepsItsContract) {
    const auto [hostility, transport] = GetParam();
    test::TempFolder folder;
    const std::string folderPath = folder.file("");
    const std::vector<ExportCase>& cases = exportCases();

    // The slowest first, so that the workers finish together.
    std::vector<std::size_t> order(cases.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return durationBoundMs(cases[a], true, kPtyTimeoutMs) >
               durationBoundMs(cases[b], true, kPtyTimeoutMs);
    });

    std::vector<JobReport> reports(cases.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&, worker] {
            for (std::size_t i = next++; i < order.size(); i = next++) {
                const std::size_t index = order[i];
                reports[index] = Job(cases[index], hostility, transport, worker,
                                     static_cast<std::uint32_t>(index + 1), folderPath)
                                     .run();
            }
        });
    }
    for (auto& worker : workers) worker.join();

    std::map<int, int> results;
    long long slowest = 0;
    for (const JobReport& report : reports) {
        ++results[report.result];
        slowest = std::max(slowest, report.elapsedMs);
        EXPECT_TRUE(report.problems.empty()) << describe(report, hostility, transport);
        if (std::getenv("CYNOR_HOSTILE_RESULTS") != nullptr) {
            std::printf("  %s\n", describe(report, hostility, transport).c_str());
        }
    }
    std::ostringstream summary;
    summary << sim::hostilityName(hostility) << " over " << transportName(transport) << ": "
            << reports.size() << " export cases, slowest " << slowest << " ms, results";
    for (const auto& [code, count] : results) summary << ' ' << code << " x" << count;
    std::printf("%s\n", summary.str().c_str());
}

std::string testName(const testing::TestParamInfo<std::tuple<Hostility, Transport>>& info) {
    std::string name(sim::hostilityName(std::get<0>(info.param)));
    std::replace(name.begin(), name.end(), '-', '_');
    return name + "_" + transportName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Behaviours, HostileExports,
                         testing::Combine(testing::ValuesIn(sim::allHostilities().begin(),
                                                            sim::allHostilities().end()),
                                          testing::Values(Transport::Tcp, Transport::Pty)),
                         testName);

// The export table of the library names every export; each has a case here.
#define CYNOR_FUNCTION(returnType, name, parameters) #name,
#define CYNOR_DECORATED(returnType, name, parameters) #name,
#define CYNOR_DATA(type, name) #name,
#define CYNOR_SAMPLE_CLASS(name) #name,
constexpr const char* kExports[] = {
#include "api/exports.inc"
};
#undef CYNOR_FUNCTION
#undef CYNOR_DECORATED
#undef CYNOR_DATA
#undef CYNOR_SAMPLE_CLASS

TEST(HostileExportTable, EveryExportHasACase) {
    for (const char* name : kExports) {
        const bool covered =
            std::any_of(exportCases().begin(), exportCases().end(),
                        [&](const ExportCase& exportCase) { return exportOf(exportCase) == name; });
        EXPECT_TRUE(covered) << name << " has no case in the hostile suite";
    }
}

}  // namespace
}  // namespace cynor::hostile
