#include "stream_script.h"

#include <algorithm>

#include "util/hex_text.h"

namespace cynor::sim {
namespace {

using std::chrono::milliseconds;

std::vector<ScriptChunk> chunksOf(const std::vector<std::uint8_t>& bytes, std::size_t size,
                                  milliseconds first, milliseconds gap) {
    std::vector<ScriptChunk> chunks;
    for (std::size_t offset = 0; offset < bytes.size(); offset += size) {
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        const std::size_t count = std::min(size, bytes.size() - offset);
        chunks.push_back(
            {{from, from + static_cast<std::ptrdiff_t>(count)}, chunks.empty() ? first : gap});
    }
    return chunks;
}

}  // namespace

StreamScript StreamScript::of(std::vector<std::uint8_t> bytes) {
    StreamScript script;
    if (!bytes.empty()) script.chunks.push_back({std::move(bytes), milliseconds{0}});
    return script;
}

std::vector<std::uint8_t> StreamScript::bytes() const {
    std::vector<std::uint8_t> all;
    all.reserve(size());
    for (const ScriptChunk& chunk : chunks) {
        all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return all;
}

std::size_t StreamScript::size() const {
    std::size_t total = 0;
    for (const ScriptChunk& chunk : chunks) total += chunk.bytes.size();
    return total;
}

void StreamScript::replaceBytes(std::vector<std::uint8_t> replacement) {
    if (chunks.empty()) {
        if (!replacement.empty()) chunks.push_back({std::move(replacement), milliseconds{0}});
        return;
    }
    std::size_t offset = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const bool last = i + 1 == chunks.size();
        const std::size_t left = replacement.size() - std::min(offset, replacement.size());
        const std::size_t count = last ? left : std::min(chunks[i].bytes.size(), left);
        const auto from = replacement.begin() + static_cast<std::ptrdiff_t>(offset);
        chunks[i].bytes.assign(from, from + static_cast<std::ptrdiff_t>(count));
        offset += count;
    }
    std::erase_if(chunks, [](const ScriptChunk& chunk) { return chunk.bytes.empty(); });
    if (chunks.empty() && !replacement.empty()) chunks.push_back({std::move(replacement), {}});
}

void StreamScript::splitInto(std::size_t pieces, milliseconds gap) {
    const std::size_t total = size();
    if (pieces <= 1 || total == 0) return;
    splitEvery((total + pieces - 1) / pieces, gap);
}

void StreamScript::splitEvery(std::size_t pieceSize, milliseconds gap) {
    if (chunks.empty() || pieceSize == 0) return;
    const milliseconds first = chunks.front().pause;
    chunks = chunksOf(bytes(), pieceSize, first, gap);
}

void StreamScript::delayBy(milliseconds delay) {
    if (!chunks.empty()) chunks.front().pause += delay;
}

std::string StreamScript::describe(std::size_t mostBytes) const {
    std::string text =
        size() == 0 ? std::string("(nothing)") : util::toHexAbbreviated(bytes(), mostBytes);
    if (!chunks.empty() && chunks.front().pause.count() > 0) {
        text += " after " + std::to_string(chunks.front().pause.count()) + " ms";
    }
    if (chunks.size() > 1) {
        text += " in " + std::to_string(chunks.size()) + " pieces";
        const milliseconds gap = chunks[1].pause;
        if (gap.count() > 0) text += " " + std::to_string(gap.count()) + " ms apart";
    }
    if (drip) text += " dripping";
    if (end == StreamEnd::CloseSocket || end == StreamEnd::Close) text += ", then closed";
    if (end == StreamEnd::Reset) text += ", then reset";
    return text;
}

}  // namespace cynor::sim
