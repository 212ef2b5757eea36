// Every export of the library as a case the hostile suite runs: the call with caller buffers
// of exactly the documented sizes, the result codes the export documents, and the exchanges it
// makes, from which the bound of its duration follows.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace cynor::hostile {

// The per-read time-out of the suite's calls. A serial read completes 50 ms after the last byte
// that arrived unless it filled its buffer, so over a pseudo-terminal a shorter time-out would
// end nearly every read before its reply.
inline constexpr unsigned kTcpTimeoutMs = 30;
inline constexpr unsigned kPtyTimeoutMs = 120;
// The node number and GCU unit address the calls address (the library's unit at load).
inline constexpr int kNode = 1;
inline constexpr int kUnit = 1;

// The terminal family whose frames a case sends; None for exports that talk to no terminal.
enum class Family { None, Node, Gcu };

// The exchanges of Parts of the protocol, each with its own pauses and further reads.
enum class ExchangeKind {
    NodeTransaction,  // read or write frame: 100 ms pause, 5 further reads 100 ms apart
    NodePolling,      // 100 ms pause, 10 further reads 50 ms apart
    NodeRestart,      // 200 ms pause, 5 further reads 100 ms apart
    GcuSetOrDump,     // 200 ms pause, one further read 300 ms later
    GcuPolling,       // 200 ms pause, 10 further reads 50 ms apart
    RawRead,          // one channel read
    RawWrite,         // one channel write
    Open,             // a TCP connect (5000 ms at most), or a serial open
    OpenProbe,        // an open with the 1000 ms close probe
    Close,            // the 100 ms pause of every close
};

struct Exchange {
    ExchangeKind kind;
    unsigned timeoutMs = 0;  // 0: the call's time-out
    int count = 1;
};

// What a case's call needs: an open channel (or, for the opens, where to open one).
struct CallContext {
    int handle = 0;
    unsigned timeoutMs = kTcpTimeoutMs;
    std::string address;  // "127.0.0.1" or "COMn"
    int portOrBaud = 0;
    std::string folder;   // a folder for the files of dumps and conversions
    bool serial = false;  // a read that succeeds only on a retry stores no NUL there
};

struct CallOutcome {
    int result = 0;
    std::vector<std::string> problems;
};

struct ExportCase {
    std::string name;  // the export's name, a variant after a slash ("qelHWReadCommand/cap13")
    Family family = Family::None;
    bool opensItself = false;  // the case opens (and closes) its own channel
    std::vector<Exchange> exchanges;
    std::set<int> codes;       // the documented result codes
    bool purgeErrors = false;  // the operating system's error numbers of a failed purge too
    std::function<CallOutcome(const CallContext&)> call;
};

// Adds the cases of one terminal family's exports: each purges first, so the operating
// system's error numbers of a failed purge count among its results.
class TerminalCases {
public:
    TerminalCases(std::vector<ExportCase>& cases, Family family) : cases_(cases), family_(family) {}
    void operator()(std::string name, std::vector<Exchange> exchanges, std::set<int> codes,
                    std::function<CallOutcome(const CallContext&)> call) const;

private:
    std::vector<ExportCase>& cases_;
    Family family_;
};

// Every case: each export of src/api/exports.inc at least once.
const std::vector<ExportCase>& exportCases();
// The export a case calls: its name up to the slash.
std::string exportOf(const ExportCase& exportCase);

// The longest the case's call may take, loosely: every exchange at its slowest (each read
// waiting its whole time-out and retried on a serial line, each write its 3000 ms), with a
// generous margin. The rule is no hang, not speed.
long long durationBoundMs(const ExportCase& exportCase, bool serial, unsigned timeoutMs);
long long durationBoundMs(const std::vector<Exchange>& exchanges, bool serial, unsigned timeoutMs);

// Whether the result is one the case documents.
bool isDocumented(const ExportCase& exportCase, int result);

// The cases of each family, in cases.cpp files of their own.
void addLibraryCases(std::vector<ExportCase>& cases);
void addChannelCases(std::vector<ExportCase>& cases);
void addNodeCases(std::vector<ExportCase>& cases);
void addGcuCases(std::vector<ExportCase>& cases);
void addGcuDataCases(std::vector<ExportCase>& cases);

// The result code sets the header documents, by family.
std::set<int> nodeTransactionCodes();
std::set<int> gcuSetCodes();
std::set<int> gcuPollingCodes();
std::set<int> rawReadCodes();
std::set<int> rawWriteCodes();
std::set<int> openCodes();
std::set<int> closeCodes();
std::set<int> with(std::set<int> codes, std::initializer_list<int> more);

}  // namespace cynor::hostile
