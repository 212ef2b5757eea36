// Every command and engine export over a channel of the in-memory platform whose terminal
// answers as the fuzz input says. Caller buffers have exactly the sizes the header documents
// and lie between guard bytes; after each call the result code, the guards, the counts, the
// texts and records, what stays untouched on failure, the count rule (no byte handed out that
// never arrived, no event counted that was not written) and, through a trace callback that
// records every reply, the reply check of the GCU commands are checked.
//
// Input: two bytes giving the length of the call part, low byte first; the call part: how the
// channel is opened (TCP or serial, the registry mutex's answers), then up to three export
// calls, each an index into the table of export_table.cpp and its arguments; then the
// terminal's part: one reply record for each request the library writes (see FuzzTerminal),
// read as the requests come.
#include <unistd.h>

#include <string>

#include "cynor.h"
#include "export_calls.h"
#include "platform/memory/control.h"

namespace {

using namespace cynor::fuzz;
namespace memory = cynor::platform::memory;

// The peer and the open in LLVMFuzzerTestOneInput both use this port. If the two differed, the
// open would not meet the fuzzed terminal.
constexpr std::uint16_t kPort = 4001;
// Has to agree with the "COM5" literal given to CYNOROpenChannel, because the serial peer is
// registered under this number.
constexpr int kComNumber = 5;
// Several calls share one channel, so a later call runs against whatever buffered bytes or state
// an earlier one left behind. The loop ends sooner when the call part runs out.
constexpr std::size_t kMaxCalls = 3;

// Records the bytes read after each frame written.
void CYNOR_CALL recordTrace(void* context, int, int direction, const unsigned char* bytes,
                            int length, unsigned long long) {
    auto& log = *static_cast<TraceLog*>(context);
    if (direction == CYNOR_TRACE_WRITTEN) {
        log.exchanges.emplace_back();
    } else if (!log.exchanges.empty()) {
        log.exchanges.back().insert(log.exchanges.back().end(), bytes, bytes + length);
    }
}

// Made once per process and shared by the inputs it runs, so fuzzing processes working side by
// side do not overwrite each other's files.
std::string scratchFolder() {
    static const std::string folder = [] {
        // Has to be a writable array: mkdtemp replaces the six X characters in place and returns
        // the same pointer, or NULL on failure, in which case /tmp itself is used.
        char pattern[] = "/tmp/cynor-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two parts: the calls (the length of their part first, two bytes, low byte first), then what
    // the terminal answers.
    const std::size_t callBytes =
        size < 2 ? 0 : std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const std::size_t terminalFrom = std::min<std::size_t>(size, 2 + callBytes);
    FuzzInput in(data + std::min<std::size_t>(size, 2), callBytes);
    FuzzInput answers(data + terminalFrom, size - terminalFrom);

    memory::reset();
    static TraceLog trace;
    trace = {};
    trace.on = CYNORSetTraceCallback(&recordTrace, &trace) == CYNOR_OK;
    FuzzTerminal terminal(answers);
    const bool tcp = in.boolean();
    memory::Peer peer = tcp ? memory::tcpPeer("127.0.0.1", kPort) : memory::serialPeer(kComNumber);
    terminal.attach(peer, tcp);
    // Now and then the registry mutex answers an open otherwise.
    if (in.inRange<int>(0, 15) == 15) {
        memory::scriptMutexWaits({static_cast<cynor::platform::MutexWait>(in.inRange<int>(0, 3))});
    }
    if (in.inRange<int>(0, 15) == 15) {
        memory::scriptMutexReleases({false});
    }
    int handle = -1;
    const int opened = tcp ? CYNOROpenChannel(&handle, "127.0.0.1", kPort)
                           : CYNOROpenChannel(&handle, "COM5", 9600);
    expectKnownResult(opened, "CYNOROpenChannel");
    if (opened != CYNOR_OK && opened != CYNOR_E_MUTEX_RELEASE) {
        if (peer.connected()) finding("a port left open by a failed open");
        return 0;
    }
    Call call{in, terminal, trace, handle, scratchFolder()};
    const auto table = fuzzedExports();
    for (std::size_t i = 0; i < kMaxCalls && in.remaining() > 0; ++i) {
        const FuzzedExport& entry = table[in.inRange<std::size_t>(0, table.size() - 1)];
        trace.exchanges.clear();
        const int result = entry.run(call);
        if (entry.oracle == Oracle::CleanGcuReplies) {
            expectCleanGcuReplies(trace, result, std::string(entry.name).c_str());
        }
    }
    const int closed = CYNORCloseChannel(handle);
    if (closed != CYNOR_OK) finding("a channel that would not close");
    if (peer.connected()) finding("a port left open after its close");
    return 0;
}
