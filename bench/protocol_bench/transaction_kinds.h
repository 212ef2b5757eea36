// The transaction kinds of the side-by-side rows: for each, the library call and the exchange
// the floor makes in its place, and what the floor does beyond the exchange where the library
// call does more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cynor.h"
#include "floor_client.h"
#include "simulator.h"

namespace cynor::bench {

inline constexpr std::size_t kLongPayload = 1026;  // EEPROM address and 1024 bytes: long form
inline constexpr std::size_t kDumpBlock = 512;     // the simulator's default: 530-byte replies
inline constexpr std::size_t kPolledEvents = 30;

struct Buffers {
    std::vector<unsigned char> reply = std::vector<unsigned char>(65536);
    std::vector<unsigned char> data = std::vector<unsigned char>(512);
    std::vector<std::uint8_t> longPayload = std::vector<std::uint8_t>(kLongPayload, 0x5A);
    std::array<CYNOREventRecord, 255> records{};
    std::array<CYNOREventRecord, 255> floorRecords{};
};

// What the floor does after its exchange, where the library call does more than the exchange:
// read EX hands back the data bytes, the event poll decodes its events into records.
enum class Extra { None, CopyData, DecodeEvents };

struct Kind {
    std::string name;
    sim::Family family;
    std::function<int(int, Buffers&)> library;
    std::function<floor::Exchange(const Buffers&)> exchange;
    Extra extra = Extra::None;
    bool queuesEvents = false;
    bool dumps = false;
    // The library calls of the row run with a trace callback set (it counts the pieces).
    bool traced = false;
};

// Every kind, node-addressed first.
std::vector<Kind> kinds();

// Queues the events that one event poll collects.
void queueEvents(sim::Simulator& sim);

// Starts a dump of the GCU terminal's file store on the channel, with more blocks than a row of
// this many repetitions asks for, so that every block request of the row finds one.
void startDumpUnderWay(sim::Simulator& sim, int handle, int repetitions, Buffers& buffers);

// The floor's event decoding into records laid out as the library lays them out.
void decodeEvents(std::span<const std::uint8_t> reply, std::size_t length,
                  std::span<CYNOREventRecord> records);

}  // namespace cynor::bench
