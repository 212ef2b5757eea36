// The GCU terminal fixture with a temporary folder for dump and text files, the dump exports
// by store, and faults for chosen dump exchanges.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cynor.h"
#include "frame/crc.h"
#include "support/bytes.h"
#include "support/frame_bytes.h"
#include "support/session.h"
#include "support/temp_folder.h"

namespace cynor::gcutest {

using namespace cynor::test;
using sim::Family;
using sim::Fault;
using sim::Request;

using DumpExport = int (*)(int, const char*, int*, unsigned int);
using Convert = int (*)(int, const char*, const char*, int*, unsigned int);

struct DumpKind {
    const char* name;
    DumpExport run;
    std::uint8_t kindByte;
    sim::GcuStore store;
};

inline const DumpKind kDumpKinds[] = {
    {"file", &vqQEL412DumpFile, 0x02, sim::GcuStore::File},
    {"legal cards", &vqQEL412DumpLegalCard, 0x01, sim::GcuStore::LegalCards},
    {"event log", &vqQEL412DumpEventLog, 0x03, sim::GcuStore::EventLog},
};

inline constexpr int kUntouched = -7;

// A long-form reply frame of exactly size bytes (256 or more): byte i of its data area is
// i + 12 (mod 256), so every byte shows its own offset; CRC and end byte close it.
inline Bytes longReply(std::size_t size) {
    Bytes frame{0x19, 0x00, kUnit, 0x00, 0x00, 0x00, sim::kGcuDump, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::size_t data = size - frame.size() - 3;
    frame[9] = static_cast<std::uint8_t>(data & 0xFF);
    frame[10] = static_cast<std::uint8_t>(data >> 8);
    for (std::size_t i = 0; i < data; ++i) frame.push_back(static_cast<std::uint8_t>(12 + i));
    const std::uint16_t crc = frame::computeFrameCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(0x03);
    return frame;
}

inline Bytes slice(const Bytes& from, std::size_t first, std::size_t count) {
    return Bytes(from.begin() + static_cast<std::ptrdiff_t>(first),
                 from.begin() + static_cast<std::ptrdiff_t>(first + count));
}

class GcuDumps : public cynor::test::GcuExports {
protected:
    // The dump exchange with this index (0: the start request) and those after it get fault,
    // as many as fault.times says; the ones before are answered by the terminal.
    void faultDumpExchange(int index, const Fault& fault) {
        const sim::FaultMatch dumps{Family::Gcu, std::nullopt, sim::kGcuDump};
        if (index > 0) {
            Fault pass;
            pass.times = index;
            sim().addFault(dumps, pass);
        }
        sim().addFault(dumps, fault);
    }
    void replyToDumpExchange(int index, const Bytes& reply) {
        Fault fault;
        fault.rawReply = reply;
        fault.times = 1;
        faultDumpExchange(index, fault);
    }

    // The payloads of the dump requests received, in order.
    std::vector<Bytes> dumpPayloads() const {
        std::vector<Bytes> payloads;
        for (const Request& request : requests()) {
            if (request.frameType == sim::kGcuDump) payloads.push_back(request.payload);
        }
        return payloads;
    }

    int dump(DumpExport run, const std::string& path, unsigned timeoutMs = kTimeoutMs) {
        return run(handle(), path.c_str(), &detail_, timeoutMs);
    }

    // The name length L of the records in the terminal's parameter block.
    void setNameLength(std::uint8_t length) {
        auto parameters = terminal().parameterBlock();
        parameters[sim::GcuTerminal::kParameterNameLengthOffset] = length;
        terminal().setParameterBlock(parameters);
    }
    int convert(Convert run, const std::string& binary, const std::string& text) {
        return run(handle(), binary.c_str(), text.c_str(), &detail_, kTimeoutMs);
    }

    TempFolder folder_;
    int detail_ = kUntouched;
};

}  // namespace cynor::gcutest
