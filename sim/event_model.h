// The event models of GCU terminals: how one event is laid out on the wire. Each model is one
// type of its own file (event_model_412.cpp, event_model_437.cpp), registered once in
// event_models.cpp; everything else (polling replies, the control command that chooses a model,
// cynor-sim's --model, the state file, the help texts) finds the models there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "gcu_events.h"

namespace cynor::sim {

class EventModel {
public:
    virtual ~EventModel() = default;
    virtual GcuModel model() const = 0;
    // The model's number, as cynor-sim, the state file and the control command name it.
    virtual std::uint16_t number() const = 0;
    // Bytes before the text.
    virtual std::size_t fixedSize() const = 0;
    // Writes the fixed fields into the first fixedSize() bytes of out.
    virtual void putFields(const GcuEvent& event, std::span<std::uint8_t> out) const = 0;
};

// The registered models, in the order of the table.
std::span<const EventModel* const> eventModels();
const EventModel& eventModel(GcuModel model);
// The model of that number, if one is registered.
const EventModel* eventModelNumbered(std::uint16_t number);
// "412|437": the numbers for help texts and messages.
std::string eventModelNumbers(const char* separator = "|");

// Little-endian 32-bit fields of an event.
void putLe32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value);

}  // namespace cynor::sim
