// What a served stream sends for one request: the one reply plan of the simulator. An honest
// terminal's reply becomes a script of one chunk; a terminal's own pacing, each fault and
// each hostile behaviour derive their script from it (stream_planner.h).
//
// A script is timed chunks of bytes, each sent after its pause (counted from the end of the
// chunk before it, the first from the arrival of the request), then what ends the stream, if
// anything. A dripping script hands its bytes to the stream's slow drip instead: one byte per
// interval, then filler bytes for as long as the behaviour lasts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cynor::sim {

struct ScriptChunk {
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds pause{0};  // before these bytes
};

// What follows the chunks on the stream.
enum class StreamEnd {
    None,
    CloseSocket,  // TCP: an orderly close; a pseudo-terminal stays up and says nothing more
    Close,        // TCP: an orderly close; a pseudo-terminal: a hang-up
    Reset,        // TCP: a reset (SO_LINGER 0); a pseudo-terminal: a hang-up
};

struct StreamScript {
    std::vector<ScriptChunk> chunks;
    StreamEnd end = StreamEnd::None;
    bool drip = false;
    std::chrono::milliseconds dripInterval{0};

    // One chunk of the bytes, sent at once; nothing at all for no bytes.
    static StreamScript of(std::vector<std::uint8_t> bytes);

    // Every byte of the chunks, in order.
    std::vector<std::uint8_t> bytes() const;
    std::size_t size() const;
    bool sendsNothing() const { return size() == 0 && end == StreamEnd::None; }

    // Replaces the bytes, keeping the chunks' pauses and, as far as the new bytes reach, their
    // boundaries; the last chunk takes whatever is left.
    void replaceBytes(std::vector<std::uint8_t> bytes);
    // The bytes in `pieces` chunks of equal size (the last one shorter), `gap` apart; the first
    // keeps the script's first pause.
    void splitInto(std::size_t pieces, std::chrono::milliseconds gap);
    // The bytes in chunks of `size` bytes (the last one shorter), `gap` apart.
    void splitEvery(std::size_t size, std::chrono::milliseconds gap);
    // The whole script starts `delay` later.
    void delayBy(std::chrono::milliseconds delay);

    // "19 00 01 ... after 800 ms, in 3 pieces 20 ms apart, then reset", for traces.
    std::string describe(std::size_t mostBytes) const;
};

}  // namespace cynor::sim
