#include <array>

#include "event_model.h"

namespace cynor::sim {

// Each model's own file.
const EventModel& qel412Events();
const EventModel& qel437Events();

namespace {

// Every event model, once.
const std::array<const EventModel*, 2>& table() {
    static const std::array<const EventModel*, 2> models{&qel412Events(), &qel437Events()};
    return models;
}

}  // namespace

std::span<const EventModel* const> eventModels() { return table(); }

const EventModel& eventModel(GcuModel model) {
    for (const EventModel* entry : table()) {
        if (entry->model() == model) return *entry;
    }
    return *table().front();
}

const EventModel* eventModelNumbered(std::uint16_t number) {
    for (const EventModel* entry : table()) {
        if (entry->number() == number) return entry;
    }
    return nullptr;
}

std::string eventModelNumbers(const char* separator) {
    std::string text;
    for (const EventModel* entry : table()) {
        if (!text.empty()) text += separator;
        text += std::to_string(entry->number());
    }
    return text;
}

void putLe32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace cynor::sim
