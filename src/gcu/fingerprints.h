// Fingerprint templates: upload of users with two templates each, query of a user's templates,
// query and replacement of the master fingerprint, the module's information block and a
// pass-through command to the module (commands 31, 32, 35, 34 and 36).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"
#include "cynor.h"
#include "gcu/fingerprint_upload.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {

// A template with its 16-bit value, as the host hands it over or receives it.
inline constexpr std::size_t kTemplateBytes = sizeof(CYNORFingerprintTemplate);
inline constexpr std::size_t kTemplate2Bytes = sizeof(CYNORFingerprintTemplate2);
using TemplateOutput = std::span<std::uint8_t, kTemplateBytes>;
using Template2Output = std::span<std::uint8_t, kTemplate2Bytes>;
using Template2Input = std::span<const std::uint8_t, kTemplate2Bytes>;

// The module's information block: reply bytes 10-25 of command 34.
inline constexpr std::size_t kFingerprintInfoSize = 16;
using FingerprintInfo = std::array<std::uint8_t, kFingerprintInfoSize>;

// Uploads records (a whole number of records of the form, count of them when count is
// positive) in one request: 1101 or 1102 when a text does not fit, 1009 when the request does
// not fit one exchange; nothing is sent then.
int uploadFingerprints(const Call& call, FingerprintForm form, int count, ConstBytes records,
                       FingerprintFieldWidths widths);

// The user's two templates from the reply to the key; recordSize receives the size of a user
// record of the form (278 or 806). Outputs are written only on success.
int queryUserTemplates(const Call& call, ConstBytes key, TemplateOutput first,
                       TemplateOutput second, int& recordSize);
int queryUserTemplates2(const Call& call, ConstBytes key, Template2Output first,
                        Template2Output second, int& recordSize);

// The master fingerprint: 2225 (nothing written) when the reply is too short to carry it.
int queryMasterFingerprint(const Call& call, Template2Output first, Template2Output second);
int updateMasterFingerprint(const Call& call, Template2Input first, Template2Input second);

// The information block and reply byte 9, written only on success.
int getFingerprintInfo(const Call& call, FingerprintInfo& info, int& dataCount);

// Sends the host's bytes to the module; on success out receives reply byte 9's count of data
// bytes from byte 10, and outLength that count.
int fingerprintModuleCommand(const Call& call, ConstBytes command, ShortDataOutput out,
                             int& outLength);

}  // namespace cynor::gcu
