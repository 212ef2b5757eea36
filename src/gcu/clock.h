// The GCU-addressed terminal's clock.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "common/clock_text.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {

// The host's date text and its NUL: "20YYMMDDW " (a second weekday digit for a weekday byte of
// 0x10 or more); the time text "hhmmss" and its NUL.
using DateTextOutput = std::span<char, kDateTextBuffer>;
using TimeTextOutput = std::span<char, kTimeTextBuffer>;

// Sets the clock from the pieces of the two texts (see clockBytesFromTexts).
int writeTime(const Call& call, std::string_view dateText, std::string_view timeText);
// Reads the clock and writes both texts, only on success.
int readTime(const Call& call, DateTextOutput date, TimeTextOutput time);

}  // namespace cynor::gcu
