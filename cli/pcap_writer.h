// Writes traced pieces as a pcap capture that Wireshark and tshark open.
//
// Link type LINKTYPE_USER0 (147). Each packet is one traced piece (a request frame written, or
// one piece of a reply as it was read) behind a 4-byte pseudo-header:
//   byte 0    direction: 1 = written by the host, 2 = read from the terminal
//   bytes 1-2 the channel handle, big-endian
//   byte 3    the family of the command that moved it: 0 unknown, 1 node, 2 GCU
// Timestamps are the trace's monotonic microseconds moved onto the wall clock of the moment the
// capture was opened, so the intervals between packets are exactly those traced.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "util/output_file.h"

namespace cynor::cli {

class PcapWriter {
public:
    static constexpr std::uint32_t kLinkTypeUser0 = 147;
    static constexpr std::size_t kPseudoHeaderSize = 4;

    // Creates the file (the output-file rules: no planted link is followed) and writes the
    // capture header; throws FileError.
    explicit PcapWriter(const std::string& path);
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // One packet, written at once, so a capture cut short by a signal stays readable. It runs
    // inside the library's trace callback, so it never throws: the first failure is kept for
    // close().
    void write(int direction, int handle, int family, std::span<const std::uint8_t> bytes,
               std::uint64_t monotonicMicroseconds) noexcept;
    // Closes the file; throws FileError for a failed write or close.
    void close();

private:
    util::StreamFile file_;
    std::optional<std::string> failure_;
    std::uint64_t wallAtOpen_ = 0;       // microseconds since the epoch
    std::uint64_t monotonicAtOpen_ = 0;  // the monotonic clock at the same moment
};

}  // namespace cynor::cli
