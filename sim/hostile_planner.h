// The planner of one stream a hostile terminal serves: the behaviour's script for each request
// (hostile_replies.h), with what the stream remembers between requests (the draw, the previous
// reply a stale reply repeats, the dump frames spoiled so far), and the endless streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hostile_replies.h"
#include "hostile_terminal.h"
#include "stream_planner.h"

namespace cynor::sim {

class HostilePlanner final : public StreamPlanner {
public:
    // The honest reply's bytes to any request: for the invented earlier request a stale reply
    // answers the first request with.
    using HonestBytes = std::function<std::vector<std::uint8_t>(const Request&)>;

    HostilePlanner(Hostility hostility, const HostileOptions& options, std::uint32_t seed,
                   HonestBytes honestBytes);

    StreamScript plan(const Request& request, const Reply& reply, StreamScript honest) override;
    bool endless() const override;
    std::vector<std::uint8_t> nextEndlessPiece() override;
    std::string_view name() const override;
    void setHostility(Hostility hostility) { hostility_ = hostility; }

private:
    std::vector<std::uint8_t> inventedEarlierReply(const Request& request);

    Hostility hostility_;
    HostileOptions options_;
    HonestBytes honestBytes_;
    StreamDraw draw_;
    std::optional<std::vector<std::uint8_t>> previous_;
    std::size_t dumpFrames_ = 0;
};

}  // namespace cynor::sim
