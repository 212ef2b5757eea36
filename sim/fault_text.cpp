#include "fault_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "terminal_family.h"
#include "util/hex_text.h"
#include "util/number_text.h"

namespace cynor::sim {
namespace {

using Setter = std::function<bool(FaultRule&, std::string_view value)>;

template <typename T>
Setter number(std::function<void(FaultRule&, T)> apply,
              unsigned long long max = std::numeric_limits<T>::max()) {
    return [apply, max](FaultRule& rule, std::string_view value) {
        constexpr auto kMostReadable =
            static_cast<unsigned long long>(std::numeric_limits<long long>::max());
        const auto parsed =
            util::parseNumber(value, 0, static_cast<long long>(std::min(max, kMostReadable)));
        if (parsed) apply(rule, static_cast<T>(*parsed));
        return parsed.ok();
    };
}

Setter hex(std::function<void(FaultRule&, std::vector<std::uint8_t>)> apply) {
    return [apply](FaultRule& rule, std::string_view value) {
        auto parsed = util::parseHex(value);
        if (parsed) apply(rule, std::move(parsed).value());
        return parsed.ok();
    };
}

// "silent" and "silent=" both arrive with an empty value and are accepted; "silent=1" is refused.
Setter flag(std::function<void(FaultRule&)> apply) {
    return [apply](FaultRule& rule, std::string_view value) {
        if (!value.empty()) return false;
        apply(rule);
        return true;
    };
}

// Ten minutes, the upper limit for both delay settings.
constexpr unsigned long long kMaxMilliseconds = 600000;
constexpr unsigned long long kMaxPieces = 65536;

const std::map<std::string_view, Setter>& setters() {
    using ms = std::chrono::milliseconds;
    static const std::map<std::string_view, Setter> table{
        {"family",
         [](FaultRule& rule, std::string_view value) {
             for (const TerminalFamily& family : terminalFamilies()) {
                 if (value != family.name) continue;
                 rule.match.family = family.family;
                 return true;
             }
             return false;
         }},
        {"command",
         number<std::uint8_t>([](FaultRule& r, std::uint8_t v) { r.match.command = v; })},
        {"type", number<std::uint8_t>([](FaultRule& r, std::uint8_t v) { r.match.frameType = v; })},
        {"status", number<std::uint8_t>([](FaultRule& r, std::uint8_t v) { r.fault.status = v; })},
        {"detail",
         number<std::uint16_t>([](FaultRule& r, std::uint16_t v) { r.fault.errorDetail = v; })},
        {"raw", hex([](FaultRule& r, std::vector<std::uint8_t> v) { r.fault.rawReply = v; })},
        {"wrong-crc", flag([](FaultRule& r) { r.fault.wrongCrc = true; })},
        {"no-end", flag([](FaultRule& r) { r.fault.dropEndByte = true; })},
        {"truncate",
         number<std::size_t>([](FaultRule& r, std::size_t v) { r.fault.truncateTo = v; })},
        {"stray", hex([](FaultRule& r, std::vector<std::uint8_t> v) { r.fault.strayBefore = v; })},
        {"silent", flag([](FaultRule& r) { r.fault.silent = true; })},
        {"close", flag([](FaultRule& r) { r.fault.closeConnection = true; })},
        {"first-delay", number<int>([](FaultRule& r, int v) { r.fault.firstByteDelay = ms{v}; },
                                    kMaxMilliseconds)},
        {"pieces", number<int>([](FaultRule& r, int v) { r.fault.pieces = v; }, kMaxPieces)},
        {"piece-delay",
         number<int>([](FaultRule& r, int v) { r.fault.pieceDelay = ms{v}; }, kMaxMilliseconds)},
        {"times", number<int>([](FaultRule& r, int v) { r.fault.times = v; })},
    };
    return table;
}

}  // namespace

// Settings apply from left to right, so a repeated key overwrites its earlier value. Empty text
// gives the default rule, and error is written only on failure.
std::optional<FaultRule> parseFaultText(std::string_view text, std::string& error) {
    FaultRule rule;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // For "family=node,command=1" the comma is at 11: item becomes "family=node" and text
        // "command=1". Without a comma the item is the whole rest, and the empty view ends the
        // loop.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // Lets doubled and trailing commas pass.
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        const std::string_view key = item.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
        const auto setter = setters().find(key);
        if (setter == setters().end()) {
            error = "unknown fault setting '" + std::string(key) + "'";
            return std::nullopt;
        }
        if (!setter->second(rule, value)) {
            error = "bad value for fault setting '" + std::string(item) + "'";
            return std::nullopt;
        }
    }
    // The setter for pieces has only an upper limit, so 0 gets this far. planDelivery would
    // quietly raise it to 1; here it is reported instead.
    if (rule.fault.pieces < 1) {
        error = "pieces must be at least 1";
        return std::nullopt;
    }
    return rule;
}

// Nothing ties this text to the table in setters(), so a setting added or renamed there has to be
// changed here by hand.
std::string faultTextHelp() {
    return "      family=node|gcu    which family's requests it spoils (default node)\n"
           "      command=N          only this command byte\n"
           "      type=N             only this frame type\n"
           "      status=N           answer with this status byte\n"
           "      detail=N           with status=1: the error detail of a GCU-addressed reply\n"
           "      raw=HEX            send exactly these bytes instead of the reply\n"
           "      wrong-crc          spoil the CRC's low byte\n"
           "      no-end             leave out the end byte 0x03\n"
           "      truncate=N         send only the first N bytes\n"
           "      stray=HEX          send these bytes before the reply\n"
           "      silent             answer nothing\n"
           "      close              close a TCP connection instead of answering (silent on a "
           "pty)\n"
           "      first-delay=MS     pause before the first byte\n"
           "      pieces=K           split the reply into K pieces\n"
           "      piece-delay=MS     pause between the pieces\n"
           "      times=N            spoil only N replies (default: all)\n";
}

}  // namespace cynor::sim
