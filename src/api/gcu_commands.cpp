// GCU-addressed command exports: configuration, clock, SRAM, tables and users.
#include <cstdint>
#include <optional>

#include "api/boundary.h"
#include "api/clock_arguments.h"
#include "common/arguments.h"
#include "cynor.h"
#include "gcu/clock.h"
#include "gcu/config.h"
#include "gcu/set_exchange.h"
#include "gcu/sram.h"
#include "gcu/tables.h"
#include "gcu/users.h"

namespace {

using cynor::ConstBytes;
using cynor::IntOutput;
using cynor::api::guarded;
using cynor::gcu::Call;
using cynor::gcu::TableBank;

// Turns the raw pointers, lengths and integers of the C exports into checked views and passes
// them, with a Call, to the matching cynor::gcu function. Exports that share an argument shape go
// through one helper that takes the command as a function pointer or a TableBank; the others build
// their views in place. Each export body is a lambda run by guarded, whose result is the export's
// result. Argument checks come first and their refusal code is returned unchanged, so a refused
// call never reaches callOf or the command, and the code here leaves errorDetail alone.
Call callOf(int handle, int* errorDetail, unsigned int timeoutMs) {
    // The braces fill Call by position: handle, error detail, time-out. A reordering of Call's
    // members has to be repeated here.
    return Call{handle, IntOutput(errorDetail), timeoutMs};
}

// Commands that send the host's bytes (their argument `data`) as they are.
int sendBytes(int (*command)(const Call&, ConstBytes), int handle, const unsigned char* data,
              int dataLength, int* errorDetail, unsigned int timeoutMs) {
    ConstBytes bytes;
    if (const int refused = cynor::viewInput(data, "data", dataLength, bytes);
        refused != CYNOR_OK) {
        return refused;
    }
    return command(callOf(handle, errorDetail, timeoutMs), bytes);
}

// Commands that fill a fixed-size block (the argument named name) and report the reply's count
// byte.
template <typename Block>
int readBlock(int (*command)(const Call&, Block, IntOutput), int handle, unsigned char* target,
              const char* name, int* dataCount, int* errorDetail, unsigned int timeoutMs) {
    std::optional<Block> block;
    if (const int refused = cynor::viewOutput(target, name, block); refused != CYNOR_OK) {
        return refused;
    }
    return command(callOf(handle, errorDetail, timeoutMs), *block, IntOutput(dataCount));
}

// The request bytes of a command, with the name the header gives their argument.
struct Request {
    const unsigned char* bytes;
    const char* name;
    int length;
};

// Commands that send the host's request bytes and copy the reply's counted data back to `out`.
int requestShortData(int (*command)(const Call&, ConstBytes, cynor::gcu::ShortDataOutput,
                                    IntOutput),
                     int handle, Request request, unsigned char* out, int* outLength,
                     int* errorDetail, unsigned int timeoutMs) {
    ConstBytes bytes;
    if (const int refused = cynor::viewInput(request.bytes, request.name, request.length, bytes);
        refused != CYNOR_OK) {
        return refused;
    }
    std::optional<cynor::gcu::ShortDataOutput> data;
    if (const int refused = cynor::viewOutput(out, "out", data); refused != CYNOR_OK) {
        return refused;
    }
    return command(callOf(handle, errorDetail, timeoutMs), bytes, *data, IntOutput(outLength));
}

int readTable(TableBank bank, int handle, int tableType, unsigned char* data, int* dataLength,
              int* errorDetail, unsigned int timeoutMs) {
    std::optional<cynor::gcu::TableOutput> table;
    if (const int refused = cynor::viewOutput(data, "data", table); refused != CYNOR_OK) {
        return refused;
    }
    return cynor::gcu::readTable(callOf(handle, errorDetail, timeoutMs), bank, tableType, *table,
                                 IntOutput(dataLength));
}

int writeTable(TableBank bank, int handle, int tableType, const unsigned char* data, int dataLength,
               int* errorDetail, unsigned int timeoutMs) {
    ConstBytes bytes;
    if (const int refused = cynor::viewInput(data, "data", dataLength, bytes);
        refused != CYNOR_OK) {
        return refused;
    }
    return cynor::gcu::writeTable(callOf(handle, errorDetail, timeoutMs), bank, tableType, bytes);
}

}  // namespace

extern "C" {

// ---- Configuration -------------------------------------------------------------------------

CYNOR_API int CYNOR_CALL vqQEL412ReadParameter(int handle, unsigned char* parameterBlock,
                                               int* dataCount, int* errorDetail,
                                               unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return readBlock(&cynor::gcu::readParameter, handle, parameterBlock, "parameterBlock",
                         dataCount, errorDetail, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412WriteParameter(int handle, const unsigned char* data,
                                                int dataLength, int* errorDetail,
                                                unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return sendBytes(&cynor::gcu::writeParameter, handle, data, dataLength, errorDetail,
                         timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412Initial(int handle, int value, int* errorDetail,
                                         unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // The value is not refused for being out of range; it goes through lowByte first, so the
        // command receives that function's result and not the host's int.
        return cynor::gcu::initialise(callOf(handle, errorDetail, timeoutMs),
                                      cynor::lowByte(value));
    });
}

CYNOR_API int CYNOR_CALL vqQEL412GetInfo(int handle, unsigned char* info, int* dataCount,
                                         int* errorDetail, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return readBlock(&cynor::gcu::getInfo, handle, info, "info", dataCount, errorDetail,
                         timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412SetEEPROM(int handle, const unsigned char* data, int dataLength,
                                           int* errorDetail, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return sendBytes(&cynor::gcu::setEeprom, handle, data, dataLength, errorDetail, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412ReadEEPROM(int handle, const unsigned char* request,
                                            int requestLength, unsigned char* out, int* outLength,
                                            int* errorDetail, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return requestShortData(&cynor::gcu::readEeprom, handle,
                                {request, "request", requestLength}, out, outLength, errorDetail,
                                timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412SetMifareReader(int handle, const unsigned char* data,
                                                 int dataLength, int* errorDetail,
                                                 unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return sendBytes(&cynor::gcu::setCardReader, handle, data, dataLength, errorDetail,
                         timeoutMs);
    });
}

// The second parameter is unnamed and has no effect, but it must stay: the signature has to match
// the header and the export table. On 32-bit Windows the four parameters are four words, 4 * 4 =
// 16 argument bytes, and dropping one would make it 12.
CYNOR_API int CYNOR_CALL vqQEL412RemoteOpen(int handle, int /*reserved*/, int* errorDetail,
                                            unsigned int timeoutMs) noexcept {
    return guarded([&] { return cynor::gcu::remoteOpen(callOf(handle, errorDetail, timeoutMs)); });
}

// ---- Clock ---------------------------------------------------------------------------------

CYNOR_API int CYNOR_CALL vqQEL412WriteTime(int handle, const char* dateText, const char* timeText,
                                           int* errorDetail, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // The date is checked before the time, so when both pointers are NULL the refusal is the
        // one for the date.
        cynor::api::ClockTexts texts;
        if (const int refused = cynor::api::viewClockTexts(dateText, timeText, texts);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::gcu::writeTime(callOf(handle, errorDetail, timeoutMs), texts.date,
                                     texts.time);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412ReadTime(int handle, char* dateText, char* timeText,
                                          int* errorDetail, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // Both buffers are checked before the clock is read, so a missing time buffer also
        // prevents the date from being filled. Their sizes come from the two output types, since
        // the host passes none.
        std::optional<cynor::gcu::DateTextOutput> date;
        std::optional<cynor::gcu::TimeTextOutput> time;
        if (const int refused = cynor::api::viewClockOutputs(dateText, timeText, date, time);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::gcu::readTime(callOf(handle, errorDetail, timeoutMs), *date, *time);
    });
}

// ---- SRAM ----------------------------------------------------------------------------------

CYNOR_API int CYNOR_CALL vqQEL412WriteSRAM(int handle, int address, const unsigned char* data,
                                           int dataLength, int* errorDetail,
                                           unsigned int timeoutMs) noexcept {
    return guarded([&] {
        ConstBytes bytes;
        if (const int refused = cynor::viewInput(data, "data", dataLength, bytes);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::gcu::writeSram(callOf(handle, errorDetail, timeoutMs),
                                     static_cast<std::uint32_t>(address), bytes);
    });
}

// ---- Tables --------------------------------------------------------------------------------

CYNOR_API int CYNOR_CALL vqQEL412ReadTable(int handle, int tableType, unsigned char* data,
                                           int* dataLength, int* errorDetail,
                                           unsigned int timeoutMs) noexcept {
    // Only the bank separates this export from vqQEL412ReadTableEx; the same tableType number is
    // passed in both, so the bank must not be mixed up.
    return guarded([&] {
        return readTable(TableBank::Plain, handle, tableType, data, dataLength, errorDetail,
                         timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412ReadTableEx(int handle, int tableType, unsigned char* data,
                                             int* dataLength, int* errorDetail,
                                             unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return readTable(TableBank::Ex, handle, tableType, data, dataLength, errorDetail,
                         timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412WriteTable(int handle, int tableType, const unsigned char* data,
                                            int dataLength, int* errorDetail,
                                            unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return writeTable(TableBank::Plain, handle, tableType, data, dataLength, errorDetail,
                          timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412WriteTableEx(int handle, int tableType, const unsigned char* data,
                                              int dataLength, int* errorDetail,
                                              unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return writeTable(TableBank::Ex, handle, tableType, data, dataLength, errorDetail,
                          timeoutMs);
    });
}

// ---- Users ---------------------------------------------------------------------------------

CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserRecord(int handle, int idFieldLength,
                                                       int nameFieldLength, int count,
                                                       const CYNORUserInputRecord* users,
                                                       int* errorDetail,
                                                       unsigned int timeoutMs) noexcept {
    return guarded([&] {
        cynor::gcu::UserRecords records;
        if (const int refused = cynor::viewRecords(users, "users", count, records);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::gcu::uploadUsers(callOf(handle, errorDetail, timeoutMs), count, records,
                                       {idFieldLength, nameFieldLength});
    });
}

// The length comes before the pointer here, unlike in vqQEL412SetEEPROM, while sendBytes takes the
// pointer first. The arguments therefore change places in the call below.
CYNOR_API int CYNOR_CALL vqQEL412DeleteUserRecord(int handle, int dataLength,
                                                  const unsigned char* data, int* errorDetail,
                                                  unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return sendBytes(&cynor::gcu::deleteUser, handle, data, dataLength, errorDetail, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412QueryUserRecord(int handle, int dataLength,
                                                 const unsigned char* data, unsigned char* out,
                                                 int* outLength, int* errorDetail,
                                                 unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return requestShortData(&cynor::gcu::queryUser, handle, {data, "data", dataLength}, out,
                                outLength, errorDetail, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412DeleteAllUserRecord(int handle, int* errorDetail,
                                                     unsigned int timeoutMs) noexcept {
    // There is no buffer to check, so the command runs straight away on any call.
    return guarded(
        [&] { return cynor::gcu::deleteAllUsers(callOf(handle, errorDetail, timeoutMs)); });
}

}  // extern "C"
