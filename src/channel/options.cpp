// Per-channel options, kept as atomic words in the channel's registry slot.
#include "channel/options.h"

#include "channel/registry.h"
#include "common/last_error.h"

namespace cynor::channel {
namespace {

std::atomic<std::int32_t>* wordOf(OptionWords& words, int option) {
    switch (option) {
        case CYNOR_OPTION_UNIT_ADDRESS:
            return &words.unitAddress;
        case CYNOR_OPTION_PACING:
            return &words.pacing;
        case CYNOR_OPTION_GAP_MS:
            return &words.gapMs;
        default:
            return nullptr;
    }
}

bool inRange(int option, int value) {
    switch (option) {
        case CYNOR_OPTION_UNIT_ADDRESS:
            return value >= kProcessWideUnitAddress && value <= kHighestUnitAddress;
        case CYNOR_OPTION_PACING:
            return value == CYNOR_PACING_PRESCRIBED || value == CYNOR_PACING_REPLY;
        case CYNOR_OPTION_GAP_MS:
            return value >= 0 && static_cast<std::uint32_t>(value) <= kLongestGapMs;
        default:
            return false;
    }
}

int unknownOption(int option) {
    noteCause(CYNOR_E_STATUS1_OR_BAD_NAME, "option %d is not a channel option", option);
    return CYNOR_E_STATUS1_OR_BAD_NAME;
}

}  // namespace

void resetOptions(OptionWords& words) {
    words.unitAddress.store(kProcessWideUnitAddress, std::memory_order_relaxed);
    words.pacing.store(static_cast<std::int32_t>(Pacing::Prescribed), std::memory_order_relaxed);
    words.gapMs.store(static_cast<std::int32_t>(kDefaultGapMs), std::memory_order_relaxed);
}

ChannelOptions optionsOf(Handle handle) {
    const OptionWords* const words = optionWordsOf(handle);
    if (words == nullptr) {
        return {};
    }
    return {.unitAddress = words->unitAddress.load(std::memory_order_relaxed),
            .pacing = static_cast<Pacing>(words->pacing.load(std::memory_order_relaxed)),
            .gapMs = static_cast<std::uint32_t>(words->gapMs.load(std::memory_order_relaxed))};
}

int setChannelOption(Handle handle, int option, int value) {
    OptionWords* const words = optionWordsOf(handle);
    if (words == nullptr) {
        return noteNoChannel(handle);
    }
    std::atomic<std::int32_t>* const word = wordOf(*words, option);
    if (word == nullptr) {
        return unknownOption(option);
    }
    if (!inRange(option, value)) {
        noteCause(CYNOR_E_STATUS1_OR_BAD_NAME, "%d is outside the range of channel option %d",
                  value, option);
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    word->store(value, std::memory_order_relaxed);
    return CYNOR_OK;
}

int getChannelOption(Handle handle, int option, IntOutput value) {
    OptionWords* const words = optionWordsOf(handle);
    if (words == nullptr) {
        return noteNoChannel(handle);
    }
    const std::atomic<std::int32_t>* const word = wordOf(*words, option);
    if (word == nullptr) {
        return unknownOption(option);
    }
    value.set(word->load(std::memory_order_relaxed));
    return CYNOR_OK;
}

}  // namespace cynor::channel
