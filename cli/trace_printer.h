// Prints traced pieces as time-stamped hex lines, with the decoded header when a piece starts a
// frame:
//   13:45:09.123456 257 >> 13  19 00 01 00 00 00 02 FE 01 04 70 6D 03  | gcu set seq=0 unit=1 ...
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "frame_header.h"

namespace cynor::cli {

class TracePrinter {
public:
    explicit TracePrinter(std::FILE* out);

    void print(int direction, int handle, FamilyHint family, std::span<const std::uint8_t> bytes,
               std::uint64_t monotonicMicroseconds);

    // The line print() writes, without its newline.
    std::string line(int direction, int handle, FamilyHint family,
                     std::span<const std::uint8_t> bytes,
                     std::uint64_t monotonicMicroseconds) const;

private:
    std::FILE* out_;
    std::uint64_t wallAtStart_ = 0;
    std::uint64_t monotonicAtStart_ = 0;
};

}  // namespace cynor::cli
