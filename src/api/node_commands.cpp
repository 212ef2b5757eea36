// Node-addressed command exports: clock, memory, version, maintenance, the card list and the
// transaction log.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "api/boundary.h"
#include "api/clock_arguments.h"
#include "common/arguments.h"
#include "cynor.h"
#include "node/cards.h"
#include "node/clock_memory.h"
#include "node/log.h"
#include "node/log_record.h"
#include "node/maintenance.h"
#include "node/node_call.h"

namespace {

using cynor::IntOutput;
using cynor::api::guarded;
using cynor::node::CardMode;
using cynor::node::makeTarget;
using cynor::node::Target;

// Commands that take raw card bytes and their count.
int sendRawCard(int (*command)(const Target&, cynor::ConstBytes), int handle, int node,
                const unsigned char* card, int cardLength, unsigned int timeoutMs) {
    cynor::ConstBytes bytes;
    if (const int refused = cynor::viewInput(card, "card", cardLength, bytes);
        refused != CYNOR_OK) {
        return refused;
    }
    return command(makeTarget(handle, node, timeoutMs), bytes);
}

// Commands that take a digit text and its count.
int sendDigitCard(int (*command)(const Target&, std::string_view, std::size_t), int handle,
                  int node, const char* digits, int digitCount, unsigned int timeoutMs) {
    std::string_view text;
    if (const int refused = cynor::viewCountedText(digits, "digits", digitCount, text);
        refused != CYNOR_OK) {
        return refused;
    }
    return command(makeTarget(handle, node, timeoutMs), text, static_cast<std::size_t>(digitCount));
}

// Reads of a terminal store by address into a buffer of the size the header states.
template <typename Output>
int readStore(int (*read)(const Target&, int, Output, IntOutput), int handle, int node,
              unsigned char* out, int* outLength, int address, unsigned int timeoutMs) {
    std::optional<Output> store;
    if (const int refused = cynor::viewOutput(out, "out", store); refused != CYNOR_OK) {
        return refused;
    }
    return read(makeTarget(handle, node, timeoutMs), address, *store, IntOutput(outLength));
}

int pollLog(int handle, int node, int command, CYNORTextLogRecord* records, int* count,
            CardMode mode, unsigned int timeoutMs) {
    std::optional<cynor::node::PolledRecords> polled;
    if (const int refused = cynor::viewOutput(records, "records", polled); refused != CYNOR_OK) {
        return refused;
    }
    return cynor::node::pollLog(makeTarget(handle, node, timeoutMs), cynor::lowByte(command),
                                *polled, mode, IntOutput(count));
}

// The records of a stored-log read: as many as one read converts in the chosen mode.
int viewStoredRecords(CYNORTextLogRecord* records, CardMode mode,
                      std::span<CYNORTextLogRecord>& converted) {
    return cynor::viewOutput(records, "records", cynor::node::maxStoredRecords(mode), converted);
}

}  // namespace

extern "C" {

// ---- Clock, memory, version -------------------------------------------------------------

CYNOR_API int CYNOR_CALL qelGetDateTime(int handle, int node, char* dateText, char* timeText,
                                        unsigned int timeoutMs) noexcept {
    // The lambda's return type is deduced, so the early refusal and the final call must both give
    // int; a mix of types would not compile. The same holds for the other exports with an early
    // return.
    return guarded([&] {
        std::optional<cynor::node::DateTextOutput> date;
        std::optional<cynor::node::TimeTextOutput> time;
        // Both outputs are viewed in one step before the terminal is asked, so a refusal of either
        // one ends the call without a read.
        if (const int refused = cynor::api::viewClockOutputs(dateText, timeText, date, time);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::node::readDateTime(makeTarget(handle, node, timeoutMs), *date, *time);
    });
}

CYNOR_API int CYNOR_CALL qelSetDateTime(int handle, int node, const char* dateText,
                                        const char* timeText, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        cynor::api::ClockTexts texts;
        if (const int refused = cynor::api::viewClockTexts(dateText, timeText, texts);
            refused != CYNOR_OK) {
            return refused;
        }
        // The node layer gets the texts as viewClockTexts filled them in, not the host's raw
        // pointers, so this call must stay behind the check.
        return cynor::node::setDateTime(makeTarget(handle, node, timeoutMs), texts.date,
                                        texts.time);
    });
}

CYNOR_API int CYNOR_CALL qelGetMemoryData(int handle, int node, unsigned char* out, int* outLength,
                                          int address, int count, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        std::optional<cynor::node::MemoryOutput> memory;
        if (const int refused = cynor::viewOutput(out, "out", memory); refused != CYNOR_OK) {
            return refused;
        }
        return cynor::node::readMemory(makeTarget(handle, node, timeoutMs), *memory, address, count,
                                       IntOutput(outLength));
    });
}

// The count is both the length of data and the count byte of the request.
CYNOR_API int CYNOR_CALL qelSetMemoryData(int handle, int node, const unsigned char* data,
                                          int address, int count, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        cynor::ConstBytes bytes;
        if (const int refused = cynor::viewInput(data, "data", count, bytes); refused != CYNOR_OK) {
            return refused;
        }
        return cynor::node::writeMemory(makeTarget(handle, node, timeoutMs), bytes, address);
    });
}

// The version is read with a time-out of its own; the fourth argument is not used.
CYNOR_API int CYNOR_CALL qelGetVersion(int handle, int node, char* version,
                                       int /*reserved*/) noexcept {
    return guarded([&] {
        std::optional<std::span<char, cynor::node::kVersionSize>> record;
        if (const int refused = cynor::viewOutput(version, "version", record);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::node::readVersion(makeTarget(handle, node, 0), *record);
    });
}

// ---- Maintenance ---------------------------------------------------------------------------

CYNOR_API int CYNOR_CALL qelEraseFlash(int handle, int node, unsigned int timeoutMs) noexcept {
    // There is no pointer to view, so the target is the whole request and the call goes straight
    // to the node layer. The next three exports have the same shape.
    return guarded([&] { return cynor::node::eraseFlash(makeTarget(handle, node, timeoutMs)); });
}

CYNOR_API int CYNOR_CALL qelDeleteAllLog(int handle, int node, unsigned int timeoutMs) noexcept {
    return guarded([&] { return cynor::node::deleteAllLog(makeTarget(handle, node, timeoutMs)); });
}

CYNOR_API int CYNOR_CALL qelDeleteAllCard(int handle, int node, unsigned int timeoutMs) noexcept {
    return guarded(
        [&] { return cynor::node::deleteAllCards(makeTarget(handle, node, timeoutMs)); });
}

// This restart goes through the node layer with a target, whereas qelRestart hands the handle,
// node byte and time-out directly to the frame layer.
CYNOR_API int CYNOR_CALL qelRestartSet(int handle, int node, unsigned int timeoutMs) noexcept {
    return guarded([&] { return cynor::node::restartSet(makeTarget(handle, node, timeoutMs)); });
}

// ---- Card list -----------------------------------------------------------------------------

CYNOR_API int CYNOR_CALL qelAddCard(int handle, int node, const unsigned char* card, int cardLength,
                                    unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // The function pointer is the only difference from qelDelCard. addCard and deleteCard fit
        // the same pointer type, so naming the wrong one would compile and turn adding into
        // deleting.
        return sendRawCard(&cynor::node::addCard, handle, node, card, cardLength, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelDelCard(int handle, int node, const unsigned char* card, int cardLength,
                                    unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return sendRawCard(&cynor::node::deleteCard, handle, node, card, cardLength, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelAddZCard(int handle, int node, const char* digits, int digitCount,
                                     unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // Digit commands take a text and a count, so their pointer type differs from that of the
        // raw card commands and the two helpers cannot be interchanged.
        return sendDigitCard(&cynor::node::addDigitCard, handle, node, digits, digitCount,
                             timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelDelZCard(int handle, int node, const char* digits, int digitCount,
                                     unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return sendDigitCard(&cynor::node::deleteDigitCard, handle, node, digits, digitCount,
                             timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelGetCardData(int handle, int node, unsigned char* out, int* outLength,
                                        int address, int /*reserved*/,
                                        unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // address alone selects what is read: the unnamed int is ignored, and the buffer's size
        // follows from the output type of readCardMemory.
        return readStore(&cynor::node::readCardMemory, handle, node, out, outLength, address,
                         timeoutMs);
    });
}

// ---- Transaction log -----------------------------------------------------------------------

CYNOR_API int CYNOR_CALL qelPolling(int handle, int node, int command, CYNORTextLogRecord* records,
                                    int* count, int compress, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // The host's compress value is converted to a mode once, here; the two exports that follow
        // skip this conversion and pass a constant mode.
        return pollLog(handle, node, command, records, count, cynor::node::cardModeOf(compress),
                       timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelPollingCompress(int handle, int node, int command,
                                            CYNORTextLogRecord* records, int* count,
                                            unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return pollLog(handle, node, command, records, count, CardMode::Compressed, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelPollingUnCompress(int handle, int node, int command,
                                              CYNORTextLogRecord* records, int* count,
                                              unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return pollLog(handle, node, command, records, count, CardMode::Uncompressed, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelGetLogData(int handle, int node, unsigned char* out, int* outLength,
                                       int address, int /*reserved*/,
                                       unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // The store function brings its own output type, so the buffer this export needs may
        // differ in size from the one qelGetCardData needs.
        return readStore(&cynor::node::readLogData, handle, node, out, outLength, address,
                         timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelGetLogRecordCall(int handle, int node, int address,
                                             CYNORTextLogRecord* records, int* count, int compress,
                                             const unsigned char* carryIn, int carryInLength,
                                             unsigned char* carryOut, int* carryOutLength,
                                             unsigned int timeoutMs) noexcept {
    return guarded([&] {
        const CardMode mode = cynor::node::cardModeOf(compress);
        std::span<CYNORTextLogRecord> converted;
        if (const int refused = viewStoredRecords(records, mode, converted); refused != CYNOR_OK) {
            return refused;
        }
        std::optional<std::span<std::uint8_t, cynor::node::kCarryOutSize>> carried;
        if (const int refused = cynor::viewOutput(carryOut, "carryOut", carried);
            refused != CYNOR_OK) {
            return refused;
        }
        cynor::ConstBytes carriedIn;
        if (const int refused = cynor::viewInput(carryIn, "carryIn", carryInLength, carriedIn);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::node::readLogRecords(makeTarget(handle, node, timeoutMs), address, converted,
                                           mode, carriedIn, {*carried, IntOutput(carryOutLength)},
                                           IntOutput(count));
    });
}

CYNOR_API int CYNOR_CALL qelGetLogRecord(int handle, int node, int address,
                                         CYNORTextLogRecord* records, int* count, int compress,
                                         unsigned int timeoutMs) noexcept {
    return guarded([&] {
        const CardMode mode = cynor::node::cardModeOf(compress);
        std::span<CYNORTextLogRecord> converted;
        if (const int refused = viewStoredRecords(records, mode, converted); refused != CYNOR_OK) {
            return refused;
        }
        // This form of readLogRecords has no carry arguments, so the export neither accepts
        // carried bytes nor hands any back.
        return cynor::node::readLogRecords(makeTarget(handle, node, timeoutMs), address, converted,
                                           mode, IntOutput(count));
    });
}

}  // extern "C"
