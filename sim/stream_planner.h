// What turns a terminal's honest reply into the script a stream sends (stream_script.h): the
// planner of one served stream. The honest planner sends what the terminal said; the fault
// planner (fault_planner.h) and the hostile planner (hostile_planner.h) derive their scripts
// from it. A planner that only spoils bytes keeps the script's timing; one that times the
// reply replaces it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "frames.h"
#include "stream_script.h"

namespace cynor::sim {

class StreamPlanner {
public:
    virtual ~StreamPlanner() = default;

    // reply: the terminal's answer to the request; honest: that answer framed and timed by the
    // terminal's own pacing.
    virtual StreamScript plan(const Request& request, const Reply& reply, StreamScript honest) = 0;

    // A behaviour that sends an endless stream from the stream's start, whatever is asked.
    virtual bool endless() const { return false; }
    virtual std::vector<std::uint8_t> nextEndlessPiece() { return {}; }

    // The behaviour's name in traces; empty for the honest one.
    virtual std::string_view name() const { return {}; }
};

class HonestPlanner final : public StreamPlanner {
public:
    StreamScript plan(const Request&, const Reply&, StreamScript honest) override { return honest; }
};

}  // namespace cynor::sim
