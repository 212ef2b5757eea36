// The fingerprint side of a simulated GCU-addressed terminal: users with two templates each
// (120-byte or 384-byte templates, each with its 16-bit value), the master fingerprint (two
// 384-byte templates), the module's 16-byte information block and a small module.
//
// Commands:
//   31 upload: a count byte, then that many entries. The entry's form is told from its size,
//      with the identifier and name widths of the terminal's user list: identifier field, two
//      user-value bytes, name field, then 244 bytes (first form) or 772 bytes (second form) of
//      templates; or the 527 form: a 14-byte identifier area (identifier, colon, 0xFF bytes),
//      two user-value bytes, two zero bytes, name field, 772 bytes of templates. Where the
//      second and the 527 form have the same size (16-byte identifier fields) the terminal's
//      527 setting decides. A user already stored is replaced, whatever its template size. A
//      payload of any other size is refused (status 1, bad request).
//   32 query: the key names a user by its identifier (compared without trailing zero bytes);
//      the reply data are the user's record as a host hands it to the upload: identifier (16
//      bytes, NUL-padded), user value, name (16 bytes, NUL-padded, blanks the upload padded it
//      with removed), both templates: 278 bytes for 120-byte templates, 806 for 384-byte ones,
//      so the reply goes in the long form. An unknown user gives status 1, no such user.
//   34 information: the 16-byte information block.
//   35 master fingerprint: payload 01 answers both templates (772 bytes); payload 02 followed
//      by both templates replaces them. Anything else is refused.
//   36 module command, by its first byte: 00 answers no data (the module is ready); 01
//      answers the number of stored users (16 bits, low byte first); 02 answers the bytes after
//      it; 03 erases every stored user and answers no data. Anything else, or no byte, is
//      refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "keyed_list.h"

namespace cynor::sim {

struct GcuFingerprintUser {
    std::vector<std::uint8_t> id;  // the identifier text, padding removed
    std::array<std::uint8_t, 2> value{};
    std::vector<std::uint8_t> name;  // the name text, padding removed
    // Both templates, each followed by its 16-bit value: 244 or 772 bytes.
    std::vector<std::uint8_t> templates;
    // 120 or 384.
    std::size_t templateSize() const;
    // The user as a host's upload record: 278 or 806 bytes.
    std::vector<std::uint8_t> record() const;
};

class GcuFingerprints {
public:
    static constexpr std::size_t kTemplatePair = 2 * (120 + 2);
    static constexpr std::size_t kTemplate2Pair = 2 * (384 + 2);
    static constexpr std::size_t kInfoBlockSize = 16;
    using MasterFingerprint = std::array<std::uint8_t, kTemplate2Pair>;
    using InfoBlock = std::array<std::uint8_t, kInfoBlockSize>;

    GcuFingerprints();

    // Upload (command 31) with the user list's widths; false when the payload has none of the
    // forms' sizes.
    bool upload(std::span<const std::uint8_t> payload, std::size_t idWidth, std::size_t nameWidth);
    // Query (command 32): the user's record, if stored.
    std::optional<std::vector<std::uint8_t>> query(std::span<const std::uint8_t> key) const;
    // Master fingerprint (command 35): the data of the reply, or nothing for a refused payload.
    std::optional<std::vector<std::uint8_t>> master(std::span<const std::uint8_t> payload);
    // Module command (command 36): the data of the reply, or nothing for a refused command.
    std::optional<std::vector<std::uint8_t>> module(std::span<const std::uint8_t> command);

    // Equal-sized second-form and 527 entries are taken as 527 entries.
    void setTerminal527(bool terminal527) { terminal527_ = terminal527; }
    bool terminal527() const { return terminal527_; }
    // In the order they were first stored.
    std::vector<GcuFingerprintUser> users() const { return users_.values(); }
    const MasterFingerprint& masterFingerprint() const { return master_; }
    void setMasterFingerprint(const MasterFingerprint& master) { master_ = master; }
    const InfoBlock& infoBlock() const { return info_; }
    void setInfoBlock(const InfoBlock& info) { info_ = info; }
    // Stores the user, replacing one with the same identifier.
    void store(GcuFingerprintUser user);

private:
    bool terminal527_ = false;
    KeyedList<GcuFingerprintUser> users_;  // by identifier
    MasterFingerprint master_{};
    InfoBlock info_;
};

}  // namespace cynor::sim
