// The date and time texts that the clock exports of both families take or fill.
#pragma once

#include <optional>
#include <string_view>

#include "common/arguments.h"
#include "common/clock_text.h"
#include "cynor.h"

namespace cynor::api {

struct ClockTexts {
    std::string_view date;
    std::string_view time;
};

// The characters of both input texts that carry clock pieces; either text NULL: 1001.
inline int viewClockTexts(const char* dateText, const char* timeText, ClockTexts& texts) {
    if (const int refused = viewText(dateText, "dateText", kDateTextInput, texts.date);
        refused != CYNOR_OK) {
        return refused;
    }
    return viewText(timeText, "timeText", kTimeTextInput, texts.time);
}

// Both output texts at the sizes of the family's header; either buffer NULL: 1001.
template <typename DateOutput, typename TimeOutput>
int viewClockOutputs(char* dateText, char* timeText, std::optional<DateOutput>& date,
                     std::optional<TimeOutput>& time) {
    if (const int refused = viewOutput(dateText, "dateText", date); refused != CYNOR_OK) {
        return refused;
    }
    return viewOutput(timeText, "timeText", time);
}

}  // namespace cynor::api
