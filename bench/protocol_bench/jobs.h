// The whole jobs a host runs against one terminal (whole_jobs.cpp): what each one took and how
// many exchanges, run by both pacings' rows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "context.h"

namespace cynor::bench {

struct Job {
    std::string name;
    double seconds = 0;
    std::size_t exchanges = 0;
    std::size_t minimum = 0;
    double pauseMs = 0;  // prescribed pacing's pauses per exchange
    bool correct = false;
    std::string detail;
    bool gcu = false;  // the family of its exchanges
    // For the bare client's floor, which sends the job's frames again: what puts the terminal
    // back in the state the job began from, and what cleans up after it.
    std::function<void()> prepareReplay;
    std::function<void()> cleanUpReplay;
};

// The second node terminal whose log the walk reads.
inline constexpr std::uint8_t kSecondLogNode = 2;

// A walk of the stored log of two node terminals, qelGetLogRecordCall page by page.
Job logWalk(Context& context, int handle);
// A dump of a GCU terminal's event log into a file, vqQEL412DumpEventLog.
Job eventLogDump(Context& context, int handle);
// An upload of users in batches of 255, vqQEL412InsertMultiUserRecord.
Job userUpload(Context& context, int handle);

// Opens the jobs' TCP channels to the simulator's node and GCU ports; false, with a message,
// when one cannot be opened.
bool openJobChannels(Context& context, int& nodeHandle, int& gcuHandle);

}  // namespace cynor::bench
