// The names and one-line descriptions of the hostile behaviours.
#include <algorithm>
#include <array>

#include "hostile_terminal.h"

namespace cynor::sim {
namespace {

// Both views point at string literals, so a row owns nothing and stays valid for the whole run.
struct NameEntry {
    Hostility hostility;
    std::string_view name;
    std::string_view help;
};

// The array size is written by hand. A row too many fails to compile, but a row too few compiles
// and leaves a last entry with an empty name, so change the 26 together with the rows. The row
// order is also the order of the help text and of allHostilities().
constexpr std::array<NameEntry, 26> kNames{{
    {Hostility::Honest, "honest", "the honest reply"},
    {Hostility::RandomBytes, "random-bytes", "an endless stream of random bytes"},
    {Hostility::EndlessFrames, "endless-frames", "an endless stream of valid reply frames"},
    {Hostility::CountTooBig, "count-too-big", "byte 9 or the long length claims more data"},
    {Hostility::CountTooSmall, "count-too-small", "byte 9 or the long length claims fewer data"},
    {Hostility::ZeroLength, "zero-length", "the count or length field is 0"},
    {Hostility::EntryCountsLie, "entry-counts-lie", "polling replies announce 255 entries"},
    {Hostility::TextsWithoutNul, "texts-without-nul", "texts and events without any NUL"},
    {Hostility::OversizedEvents, "oversized-events", "events of 48 bytes, fields at their most"},
    {Hostility::LongFormForShort, "long-form-for-short", "short GCU replies in the long form"},
    {Hostility::ShortFormForLong, "short-form-for-long", "long GCU replies in the short form"},
    {Hostility::OneBytePieces, "one-byte-pieces", "the reply one byte per write"},
    {Hostility::ReplyThenReset, "reply-then-reset", "the reply, then a TCP reset or a hang-up"},
    {Hostility::Slowloris, "slowloris", "one byte every 25 ms, never an end byte"},
    {Hostility::Silence, "silence", "no reply at all"},
    {Hostility::StaleReply, "stale-reply", "the reply to the previous request"},
    {Hostility::LateReply, "late-reply", "the reply, 800 ms late"},
    {Hostility::WrongEndByte, "wrong-end-byte", "CRC right, end byte 0x02"},
    {Hostility::StrayBeforeReply, "stray-before-reply", "junk bytes before the reply"},
    {Hostility::PartialThenSilence, "partial-then-silence", "half the reply, then nothing"},
    {Hostility::DisconnectMidReply, "disconnect-mid-reply", "half the reply, then a close"},
    {Hostility::HangUp, "hang-up", "the stream is closed when a request arrives"},
    {Hostility::ShortFrames, "short-frames", "frames of 3 to 12 bytes, CRC and end byte right"},
    {Hostility::HugeReply, "huge-reply", "a valid frame longer than any capacity"},
    {Hostility::FailingStatus, "failing-status", "status 1 (with a detail), 2, 3 or 4"},
    {Hostility::MutatedReplies, "mutated-replies", "random bytes of the reply changed, CRC right"},
}};

// Built at compile time from kNames, so the list of behaviours can't drift from the table and a
// new row needs no second edit here.
constexpr std::array<Hostility, kNames.size()> kAll = [] {
    std::array<Hostility, kNames.size()> all{};
    for (std::size_t i = 0; i < kNames.size(); ++i) all[i] = kNames[i].hostility;
    return all;
}();

}  // namespace

// The span refers to a constant of static storage, so callers may keep it.
std::span<const Hostility> allHostilities() { return kAll; }

// The fallback is no table name, so hostilityFromName does not turn it back into a behaviour.
std::string_view hostilityName(Hostility hostility) {
    for (const NameEntry& entry : kNames) {
        if (entry.hostility == hostility) return entry.name;
    }
    return "unknown";
}

// The match is exact, including case and hyphens. "help" has no row and gives nullopt, so the
// program has to handle that word before it asks here.
std::optional<Hostility> hostilityFromName(std::string_view name) {
    for (const NameEntry& entry : kNames) {
        if (entry.name == name) return entry.hostility;
    }
    return std::nullopt;
}

std::string hostilityHelp() {
    std::string text;
    for (const NameEntry& entry : kNames) {
        std::string name(entry.name);
        // Pads the name to a column of 24, or to two blanks past a longer name. "honest" (6) grows
        // to 24; a name of 23 would grow to 25 and push its own help text one column right instead
        // of running into it.
        name.resize(std::max<std::size_t>(name.size() + 2, 24), ' ');
        text += "  " + name + std::string(entry.help) + "\n";
    }
    return text;
}

}  // namespace cynor::sim
