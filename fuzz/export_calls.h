// The exports target's pieces: one call of an export with arguments from the fuzz input and
// caller buffers of their documented sizes, the checks made after it, and the table of every
// export the target calls, checked against the library's export table when it is compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace cynor::fuzz {

// What the trace callback saw during one export call: the bytes read after each frame written,
// one entry per exchange.
struct TraceLog {
    bool on = false;  // the harness's callback is the one set
    std::vector<Bytes> exchanges;
};

// Everything one call needs: the input, the channel and the terminal on its far end.
struct Call {
    FuzzInput& in;
    FuzzTerminal& terminal;
    TraceLog& trace;
    int handle;
    std::string scratch;  // a folder of this process for the files of dumps and conversions

    // The channel's handle, now and then any other number.
    int anyHandle() { return in.inRange<int>(0, 15) == 15 ? in.integral<int>() : handle; }
    int node() { return in.integral<int>(); }
    unsigned timeout() { return in.inRange<unsigned>(0, 3000); }
    // A length near the range an export accepts, now and then far outside it.
    int length(int usual);
    // An input byte string of exactly its length, and its pointer (NULL now and then).
    std::vector<std::uint8_t> bytes(int length);
    const unsigned char* pointer(std::vector<std::uint8_t>& data) {
        return in.inRange<int>(0, 31) == 31 ? nullptr : data.data();
    }
    std::string file(const char* name) const { return scratch + "/" + name; }
};

// The checks of outputs.
void expectCount(int count, int low, int high, const char* exportName);
void expectText(const GuardedBuffer& text, std::size_t longest, const char* exportName);

// The checks of the replies an export took: after a GCU command that takes data or a status
// out of set or dump replies returned 0 or a status result, every exchange's reply was one
// frame whose CRC matched.
void expectCleanGcuReplies(const TraceLog& trace, int result, const char* exportName);

// Which check the harness makes after an export's call, beyond those the call makes itself.
enum class Oracle { None, CleanGcuReplies };

// One entry of the target's table: the export it calls (and a second one it calls instead now
// and then, such as an alias), and the call, which returns the export's result.
struct FuzzedExport {
    std::string_view name;
    std::string_view alsoCalls;
    Oracle oracle;
    int (*run)(Call&);
};

std::span<const FuzzedExport> fuzzedExports();

// ---- The calls, by family ----------------------------------------------------------------

int rawNode(Call& c, int kind);  // 0 read, 1 write, 2 polling
int clockRead(Call& c, bool gcu);
int polling(Call& c, int form);  // 0 qelPolling, 1 compressed, 2 uncompressed
int storedLog(Call& c, bool withCarry);
int countedCopy(Call& c, const char* name, std::size_t size, bool zeroedLead,
                int (*run)(Call&, unsigned char*, int*));
int rawRead(Call& c, bool qel);
int rawWrite(Call& c);
int channelOption(Call& c);
int traceCallback(Call& c);
int libraryTexts(Call& c);

int rawGcu(Call& c, int kind);  // 0 set, 1 polling, 2 dump
int block(Call& c, int which);  // 0 parameter, 1 information, 2 fingerprint information
int templates(Call& c, int which);
int events(Call& c, bool qel437);
int decodedEvents(Call& c);
int userUpload(Call& c);
int fingerprintUpload(Call& c, int which);  // 1 first form, 2 second form, 3 the 527 form
int payloadExport(Call& c, const char* name,
                  int (*run)(int, const unsigned char*, int, int*, unsigned), int usual);
int dump(Call& c, int which);
int dumpToHost(Call& c);
int binToText(Call& c, int form);  // 0 and 1 through the terminal, 2 with a given length
int plain(const char* name, int result);

}  // namespace cynor::fuzz
