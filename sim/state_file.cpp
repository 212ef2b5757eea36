// The state document: one section per terminal family (state_json_node.cpp,
// state_json_gcu.cpp, registered below) and the simulator's own next synthetic card.
#include "state_file.h"

#include <array>
#include <set>

#include "state_json.h"
#include "util/quoted_text.h"

namespace cynor::sim {
namespace {

using state::FamilyState;
using state::Json;
using state::StateError;
using state::Value;

// Every family's section of the document, in the order they are written.
const std::array<const FamilyState*, 2>& familyStates() {
    static const std::array<const FamilyState*, 2> table{&state::nodeState(), &state::gcuState()};
    return table;
}

constexpr const char* kNextCard = "nextSyntheticCard";
// Parse errors quote the text near the fault; this much of it, escaped.
constexpr std::size_t kMostErrorText = 300;

std::vector<const char*> documentKeys() {
    std::vector<const char*> keys;
    for (const FamilyState* family : familyStates()) keys.push_back(family->section);
    keys.push_back(kNextCard);
    return keys;
}

// Each terminal once: a second object for the same terminal is refused.
void readSection(const Value& root, const FamilyState& family, Simulator& simulator) {
    if (!root.has(family.section)) return;
    std::set<long long> seen;
    for (const Value& item : root.at(family.section).array()) {
        if (!item.isObject()) item.fail("expected an object");
        const long long address = item.at(family.key).number(0, family.maxAddress);
        if (!seen.insert(address).second) {
            item.fail(std::string(family.key) + " " + std::to_string(address) + " is listed twice");
        }
        family.read(item, simulator.terminal(family.family, static_cast<std::uint16_t>(address)));
    }
}

}  // namespace

bool loadStateText(const std::string& text, Simulator& simulator, std::string& error) {
    try {
        const Json document = Json::parse(text);
        const Value root(document, "state");
        root.expectKeys(documentKeys());
        for (const FamilyState* family : familyStates()) readSection(root, *family, simulator);
        if (root.has(kNextCard)) {
            simulator.setNextSyntheticCard(
                static_cast<std::uint64_t>(root.at(kNextCard).number(0, 1'000'000'000'000'000)));
        }
        return true;
    } catch (const Json::exception& failure) {
        // The parser quotes what it read, bytes of the file as they are: shown escaped.
        error = "not JSON: " + util::escapedText(failure.what(), kMostErrorText);
    } catch (const StateError& failure) {
        error = failure.what();
    }
    return false;
}

std::string stateText(Simulator& simulator) {
    Json document = Json::object();
    const std::vector<Terminal*> terminals = simulator.terminals();
    for (const FamilyState* family : familyStates()) {
        Json section = Json::array();
        for (const Terminal* terminal : terminals) {
            if (terminal->family() == family->family) section.push_back(family->write(*terminal));
        }
        document[family->section] = std::move(section);
    }
    document[kNextCard] = simulator.nextSyntheticCard();
    // Texts are Latin-1 mapped to UTF-8 and keys are the tables': the dump never meets bytes
    // it cannot write.
    return document.dump(2) + "\n";
}

}  // namespace cynor::sim
