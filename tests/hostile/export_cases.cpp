#include "hostile/export_cases.h"

#include <algorithm>

namespace cynor::hostile {
namespace {

// The slowest a read can be: the wait for its whole time-out with its pauses and start
// retries, and on a serial line three more attempts 100 ms apart after a read that brought
// no byte.
long long readBoundMs(unsigned timeoutMs, bool serial) {
    const long long attempt = static_cast<long long>(std::max(timeoutMs, 10u)) + 120;
    // A time-out of 30 ms gives 150 ms over TCP; 120 ms on a serial line gives 4 * 240 + 300 =
    // 1260 ms.
    return serial ? 4 * attempt + 300 : attempt;
}

// Every write waits up to 3000 ms.
constexpr long long kWriteBoundMs = 3100;
constexpr long long kConnectBoundMs = 5000 + 200;
constexpr long long kProbeMs = 1000;
constexpr long long kCloseBoundMs = 200;
constexpr long long kPurgePauseMs = 10;

// An exchange's own time-out wins over the call's unless it is 0. The pauses and read counts here
// must stay in step with the list at ExchangeKind.
long long exchangeBoundMs(const Exchange& exchange, bool serial, unsigned timeoutMs) {
    const long long read =
        readBoundMs(exchange.timeoutMs != 0 ? exchange.timeoutMs : timeoutMs, serial);
    const long long start = kPurgePauseMs + kWriteBoundMs;
    switch (exchange.kind) {
        case ExchangeKind::NodeTransaction:
            return start + 100 + read + 5 * (100 + read);
        case ExchangeKind::NodePolling:
            return start + 100 + read + 10 * (50 + read);
        case ExchangeKind::NodeRestart:
            return start + 200 + read + 5 * (100 + read);
        case ExchangeKind::GcuSetOrDump:
            return start + 200 + read + 300 + read;
        case ExchangeKind::GcuPolling:
            return start + 200 + read + 10 * (50 + read);
        case ExchangeKind::RawRead:
            return read;
        case ExchangeKind::RawWrite:
            return kWriteBoundMs;
        case ExchangeKind::Open:
            return kConnectBoundMs;
        case ExchangeKind::OpenProbe:
            return kConnectBoundMs + kProbeMs;
        case ExchangeKind::Close:
            return kCloseBoundMs;
    }
    return 0;
}

}  // namespace

std::set<int> with(std::set<int> codes, std::initializer_list<int> more) {
    codes.insert(more.begin(), more.end());
    return codes;
}

std::set<int> nodeTransactionCodes() {
    return {0, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1025, 1026, 2225};
}
std::set<int> gcuPollingCodes() { return nodeTransactionCodes(); }
std::set<int> gcuSetCodes() { return with(gcuPollingCodes(), {1009}); }
std::set<int> rawReadCodes() { return {0, 1001, 1002, 1003, 1004, 1025, 1026, 2225}; }
std::set<int> rawWriteCodes() { return with(rawReadCodes(), {1009}); }
std::set<int> openCodes() { return {0, 1001, 1002, 1025, 1026, 1125, 1126, 1201}; }
std::set<int> closeCodes() { return {0, 1002, 1004}; }

void TerminalCases::operator()(std::string name, std::vector<Exchange> exchanges,
                               std::set<int> codes,
                               std::function<CallOutcome(const CallContext&)> call) const {
    cases_.push_back({.name = std::move(name),
                      .family = family_,
                      .exchanges = std::move(exchanges),
                      .codes = std::move(codes),
                      .purgeErrors = true,
                      .call = std::move(call)});
}

std::string exportOf(const ExportCase& exportCase) {
    // Without a slash find gives npos, and substr then keeps the whole name.
    return exportCase.name.substr(0, exportCase.name.find('/'));
}

long long durationBoundMs(const ExportCase& exportCase, bool serial, unsigned timeoutMs) {
    return durationBoundMs(exportCase.exchanges, serial, timeoutMs);
}

long long durationBoundMs(const std::vector<Exchange>& exchanges, bool serial, unsigned timeoutMs) {
    long long total = 0;
    for (const Exchange& exchange : exchanges) {
        total += exchange.count * exchangeBoundMs(exchange, serial, timeoutMs);
    }
    // One GcuSetOrDump over TCP at 30 ms is 3910 ms, so the bound is 3910 + 977 + 1000 = 5887 ms.
    return total + total / 4 + 1000;
}

bool isDocumented(const ExportCase& exportCase, int result) {
    if (exportCase.codes.count(result) == 1) return true;
    // Linux error numbers are far below the library's own codes.
    return exportCase.purgeErrors && result > 0 && result < 1000;
}

const std::vector<ExportCase>& exportCases() {
    // Built once and kept until the program ends, so references to the list and its cases stay
    // valid.
    static const std::vector<ExportCase> all = [] {
        std::vector<ExportCase> cases;
        addLibraryCases(cases);
        addChannelCases(cases);
        addNodeCases(cases);
        addGcuCases(cases);
        addGcuDataCases(cases);
        return cases;
    }();
    return all;
}

}  // namespace cynor::hostile
