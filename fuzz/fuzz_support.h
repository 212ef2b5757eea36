// What the fuzz targets share: reporting a finding, caller buffers of exact sizes between guard
// bytes, and a terminal on the in-memory platform that answers every request with a reply the
// fuzz input describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/memory/control.h"

namespace cynor::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Reports what went wrong and stops the run, so that libFuzzer keeps the input.
[[noreturn]] void finding(const char* what, const char* detail = "");

// The result codes an export may return: the library's own, and the in-memory platform's purge
// error (the system's error number a failed purge passes on).
bool isKnownResult(int result);
void expectKnownResult(int result, const char* exportName);

// A caller's buffer of exactly `size` bytes, filled with a mark, between guard bytes: every
// write before or after it is a finding (and AddressSanitizer sees any access beyond the
// guards, which end the allocation).
class GuardedBuffer {
public:
    static constexpr std::uint8_t kMark = 0xA7;
    static constexpr std::size_t kGuard = 32;

    explicit GuardedBuffer(std::size_t size);
    std::uint8_t* data() { return storage_.data() + kGuard; }
    const std::uint8_t* data() const { return storage_.data() + kGuard; }
    char* text() { return reinterpret_cast<char*>(data()); }
    std::size_t size() const { return size_; }
    std::span<const std::uint8_t> bytes() const { return {data(), size_}; }

    // The guards are intact; the export's name says who broke them.
    void checkGuards(const char* exportName) const;
    // No byte of the buffer from `from` on was written.
    bool untouchedFrom(std::size_t from) const;

private:
    std::vector<std::uint8_t> storage_;
    std::size_t size_;
};

// A NUL-terminated text of the fuzz input, in an allocation of its exact size.
std::vector<char> textFrom(FuzzInput& in, std::size_t maxLength);

// Plays a terminal on one peer: each request the library writes is answered by a reply the
// input describes (a raw byte string, or a frame built around a status, a count byte and data,
// in the short or the long form, with its CRC and end byte right or spoiled), sent in pieces
// after delays, with stray bytes in front, and sometimes with a failure scripted for the next
// read or write, a close or a reset. An input that has run out answers nothing.
class FuzzTerminal {
public:
    explicit FuzzTerminal(FuzzInput& in) : in_(in) {}

    void attach(platform::memory::Peer peer, bool tcp);
    // Every byte sent to the library, in order.
    const Bytes& sent() const { return sent_; }

private:
    void answer(platform::memory::Peer& peer, std::span<const std::uint8_t> request);
    Bytes reply(std::span<const std::uint8_t> request, std::uint8_t mode);
    void scriptTrouble(platform::memory::Peer& peer);

    FuzzInput& in_;
    Bytes sent_;
    bool tcp_ = true;
};

// The bytes out[0, count) stand one after the other somewhere in what the terminal sent: an
// export that copies by a count hands out only bytes that arrived.
void expectSentBytes(std::span<const std::uint8_t> out, const Bytes& sent, const char* exportName);

}  // namespace cynor::fuzz
