// Whole jobs over loopback TCP: a stored-log walk, an event-log dump and a user upload. The floor
// of a job is the number of exchanges the protocol needs times the pauses of one exchange; the
// simulator counts the frames it received, which must be that minimum.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context.h"
#include "cynor.h"
#include "jobs.h"
#include "measure.h"

namespace cynor::bench {
namespace {

// The pauses of one exchange on a TCP channel whose reply is there when it is read: 10 ms after
// the purge, 100 ms (node write) or 200 ms (GCU set and dump) after the write, 10 ms before the
// read's result is fetched.
constexpr double kNodeWritePauseMs = 10 + 100 + 10;
constexpr double kGcuPauseMs = 10 + 200 + 10;

constexpr std::size_t kLogPage = 256;
constexpr std::size_t kCompressedEntry = 12;
constexpr std::uint8_t kEntryFlags = 0x05;  // flag 1, code 2; the card gives the count
// A dump block of 1006 file bytes makes a 1024-byte reply, the most one dump read takes.
constexpr std::size_t kDumpBlock = 1006;
constexpr std::size_t kUsersPerBatch = 255;
constexpr int kIdWidth = 8;
constexpr int kNameWidth = 8;

void addRow(Report& report, const Job& job) {
    // Ten exchanges of 220 ms give a floor of 2.2 s, so the 1.01 goal allows 2.222 s. The goal
    // also needs a correct result and exactly the minimum number of exchanges; a fast run with one
    // frame too many still misses it.
    const double floorSeconds = static_cast<double>(job.minimum) * job.pauseMs / 1000.0;
    const double ratio = job.seconds / floorSeconds;
    const bool minimal = job.exchanges == job.minimum;
    std::string name = job.name;
    if (!job.correct) {
        name += " (WRONG RESULT: " + job.detail + ")";
    }
    report.add({.section = "Whole jobs over TCP: floor = minimum exchanges x pauses",
                .name = name,
                .measure = "s; exchanges " + std::to_string(job.exchanges) + " of minimum " +
                           std::to_string(job.minimum),
                .library = fixed(job.seconds, 3),
                .floor = fixed(floorSeconds, 3),
                .ratio = ratio,
                .goal = "<= 1.01, minimum",
                .met = job.correct && minimal && ratio <= 1.01,
                .values = {{"library_s", job.seconds},
                           {"floor_s", floorSeconds},
                           {"exchanges", static_cast<double>(job.exchanges)},
                           {"minimum_exchanges", static_cast<double>(job.minimum)},
                           {"pause_per_exchange_ms", job.pauseMs},
                           {"correct", job.correct ? 1.0 : 0.0}}});
}

std::size_t framesSince(sim::Simulator& sim) { return sim.receivedCount(); }

}  // namespace

// The walk a host makes: successive log addresses, each call's carry handed to the next, until a
// page holds fewer whole entries than its bytes would (the end marker stopped the conversion).
Job logWalk(Context& context, int handle) {
    Job job;
    job.name = "stored-log walk, " + std::to_string(context.settings.logEntries) +
               " entries (qelGetLogRecordCall)";
    job.pauseMs = kNodeWritePauseMs;
    // The simulated log memory holds 64 KiB, 5461 compressed entries: the entries are split
    // between two terminals on the one channel, each walked from address 0.
    const std::size_t perNode = context.settings.logEntries / 2;
    const std::uint8_t nodes[] = {kNode, kSecondLogNode};
    for (const std::uint8_t number : nodes) {
        sim::NodeTerminal& terminal = context.sim->node(number);
        terminal.setLogMode(sim::NodeLog::Mode::Compressed);
        for (std::size_t i = 0; i < perNode; ++i) {
            // Second and minute take six bits each, bits 0 to 5 and 6 to 11, and the higher fields
            // are constant. Entry 125 gets second 5 and minute 2, so its low twelve bits are 5 +
            // 128 = 133.
            const auto second = static_cast<std::uint32_t>(i % 60);
            const auto minute = static_cast<std::uint32_t>((i / 60) % 60);
            const std::uint32_t word =
                second | (minute << 6) | (12u << 12) | (15u << 17) | (3u << 22) | (24u << 26);
            terminal.recordTransaction(kEntryFlags, word, {0x12, 0x34, 0x5F});
        }
        // Pages rounded up, with one byte added for the end marker. 5000 entries are 60001 bytes
        // with it and need 235 pages. 64 entries fill exactly 3 pages, and the added byte makes it
        // 4, since the walk learns of the end from the page after them.
        job.minimum += (perNode * kCompressedEntry + 1 + kLogPage - 1) / kLogPage;
    }
    context.sim->clearReceived();
    // Room for the largest page: with a carry of up to 11 bytes, a page yields at most (11 + 256)
    // / 12 = 22 entries.
    std::vector<CYNORTextLogRecord> records(64);
    std::size_t converted = 0;
    int failure = 0;
    const auto start = WallClock::now();
    for (const std::uint8_t number : nodes) {
        // Starts empty for each terminal; bytes left over from the first log would otherwise be
        // put in front of the second one's entries.
        unsigned char carry[32] = {};
        int carryLength = 0;
        for (int address = 0; address <= 0xFFFF; ++address) {
            int count = 0;
            // The call overwrites carryLength with the new carry, but the end test below needs the
            // length that went in.
            const int carriedIn = carryLength;
            const int result =
                qelGetLogRecordCall(handle, number, address, records.data(), &count, 1, carry,
                                    carryLength, carry, &carryLength, kTimeoutMs);
            // Ends the walk of this terminal only. A later success does not reset failure, so the
            // job still counts as wrong.
            if (result != 0) {
                failure = result;
                break;
            }
            converted += static_cast<std::size_t>(count);
            // With no carry, 256 / 12 gives 21 entries and leaves 4 bytes; the next page has 260
            // bytes, again 21 entries, leaving 8; the third has 264 and gives 22. A smaller count
            // than this means that the log has ended.
            const int whole =
                (carriedIn + static_cast<int>(kLogPage)) / static_cast<int>(kCompressedEntry);
            if (count < whole) {
                break;
            }
        }
    }
    job.seconds = millisecondsBetween(start, WallClock::now()) / 1000.0;
    job.exchanges = framesSince(*context.sim);
    job.correct = failure == 0 && converted == perNode * 2;
    job.detail =
        "result " + std::to_string(failure) + ", " + std::to_string(converted) + " records";
    // Empties the logs after the time and the frame count have been taken, so these calls do not
    // show in the figures.
    for (const std::uint8_t number : nodes) {
        qelDeleteAllLog(handle, number, kTimeoutMs);
    }
    return job;
}

Job eventLogDump(Context& context, int handle) {
    Job job;
    job.name = "event-log dump, " + std::to_string(context.settings.dumpBytes) +
               " bytes (vqQEL412DumpEventLog)";
    job.pauseMs = kGcuPauseMs;
    job.gcu = true;
    std::vector<std::uint8_t> store(context.settings.dumpBytes);
    for (std::size_t i = 0; i < store.size(); ++i) {
        store[i] = static_cast<std::uint8_t>((i * 131) >> 3);
    }
    sim::GcuTerminal& terminal = context.sim->gcu(kGcuUnit);
    terminal.setStore(sim::GcuStore::EventLog, store);
    terminal.setDumpBlockSize(kDumpBlock);
    job.prepareReplay = [&terminal, store] {
        terminal.setStore(sim::GcuStore::EventLog, store);
        terminal.setDumpBlockSize(kDumpBlock);
    };
    job.cleanUpReplay = [&terminal] { terminal.setStore(sim::GcuStore::EventLog, {}); };
    // The start, every block, and the end block.
    job.minimum = 1 + (store.size() + kDumpBlock - 1) / kDumpBlock + 1;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("cynor-bench-dump-" + std::to_string(::getpid()) + ".bin"))
                                 .string();
    context.sim->clearReceived();
    int detail = 0;
    const auto start = WallClock::now();
    const int result = vqQEL412DumpEventLog(handle, path.c_str(), &detail, kTimeoutMs);
    job.seconds = millisecondsBetween(start, WallClock::now()) / 1000.0;
    job.exchanges = framesSince(*context.sim);
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> dumped{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    job.correct = result == 0 && dumped == store;
    job.detail = "result " + std::to_string(result) + ", " + std::to_string(dumped.size()) +
                 " bytes in the file";
    terminal.setStore(sim::GcuStore::EventLog, {});
    return job;
}

Job userUpload(Context& context, int handle) {
    Job job;
    const std::size_t total = context.settings.users;
    job.name = "user upload, " + std::to_string(total) + " users in batches of " +
               std::to_string(kUsersPerBatch) + " (vqQEL412InsertMultiUserRecord)";
    job.pauseMs = kGcuPauseMs;
    job.gcu = true;
    std::vector<CYNORUserInputRecord> users(total);
    for (std::size_t i = 0; i < total; ++i) {
        const auto number = static_cast<unsigned>(i % 1'000'000);
        std::snprintf(users[i].Id, sizeof users[i].Id, "U%06u", number);
        users[i].UserValue[0] = static_cast<unsigned char>(i & 0xFF);
        users[i].UserValue[1] = static_cast<unsigned char>(i >> 8);
        std::snprintf(users[i].Name, sizeof users[i].Name, "N%06u", number);
    }
    constexpr int kDeleteAllUsers = 8;
    unsigned char reply[64];
    int length = 0;
    int detail = 0;
    vqQEL412Set(handle, kDeleteAllUsers, nullptr, 0, reply, &length, &detail, kTimeoutMs);
    job.prepareReplay = [handle] {
        unsigned char emptied[64];
        int emptiedLength = 0;
        int emptiedDetail = 0;
        vqQEL412Set(handle, kDeleteAllUsers, nullptr, 0, emptied, &emptiedLength, &emptiedDetail,
                    kTimeoutMs);
    };
    job.minimum = (total + kUsersPerBatch - 1) / kUsersPerBatch;
    context.sim->clearReceived();
    int failure = 0;
    const auto start = WallClock::now();
    for (std::size_t first = 0; first < total; first += kUsersPerBatch) {
        const std::size_t count = std::min(kUsersPerBatch, total - first);
        const int result =
            vqQEL412InsertMultiUserRecord(handle, kIdWidth, kNameWidth, static_cast<int>(count),
                                          users.data() + first, &detail, kTimeoutMs);
        if (result != 0) {
            failure = result;
            break;
        }
    }
    job.seconds = millisecondsBetween(start, WallClock::now()) / 1000.0;
    job.exchanges = framesSince(*context.sim);
    const std::size_t stored = context.sim->gcu(kGcuUnit).users().size();
    job.correct = failure == 0 && stored == total;
    job.detail = "result " + std::to_string(failure) + ", " + std::to_string(stored) + " stored";
    return job;
}

bool openJobChannels(Context& context, int& nodeHandle, int& gcuHandle) {
    if (CYNOROpenChannel(&nodeHandle, "127.0.0.1", context.nodePort) != 0 ||
        CYNOROpenChannel(&gcuHandle, "127.0.0.1", context.gcuPort) != 0) {
        std::fprintf(stderr, "no channels to the simulator\n");
        return false;
    }
    return true;
}

bool runWholeJobs(Context& context) {
    int nodeHandle = -1;
    int gcuHandle = -1;
    if (!openJobChannels(context, nodeHandle, gcuHandle)) {
        return false;
    }
    const auto run = [&](const char* what, Job (*job)(Context&, int), int handle) {
        std::fprintf(stderr, "  %s\n", what);
        const Job done = job(context, handle);
        context.prescribedJobSeconds[what] = done.seconds;
        addRow(context.report, done);
    };
    run("log walk", logWalk, nodeHandle);
    run("user upload", userUpload, gcuHandle);
    run("event-log dump", eventLogDump, gcuHandle);
    CYNORCloseChannel(nodeHandle);
    CYNORCloseChannel(gcuHandle);
    return true;
}

}  // namespace cynor::bench
