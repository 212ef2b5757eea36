#include "gcu/fingerprints.h"

#include <algorithm>

#include "common/last_error.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kUploadCommand = 31;
constexpr std::uint8_t kQueryUserCommand = 32;
constexpr std::uint8_t kInfoCommand = 34;
constexpr std::uint8_t kMasterCommand = 35;
constexpr std::uint8_t kModuleCommand = 36;
constexpr std::uint8_t kMasterQuery = 0x01;
constexpr std::uint8_t kMasterUpdate = 0x02;

// A user query's reply carries one user record of the form from byte 12; the templates stand
// where they stand in the caller's record.
constexpr std::size_t kUserTemplatesAt = kLongReplyDataOffset + kFingerprintTemplatesOffset;
// A first-form reply takes 12 + 278 + 3 trailer bytes = 293, a second-form one 12 + 806 + 3 = 821.
// Each buffer must hold that and the appended NUL.
constexpr std::size_t kQueryReplyBuffer = 512;
constexpr std::size_t kQuery2ReplyBuffer = 1024;

// The master fingerprint: two second-form templates from byte 12 of a reply of more than 14
// bytes; the update sends the sub-command byte and both templates.
constexpr std::size_t kMasterReplyBuffer = 1024;
// The 12 bytes before the data plus the 3-byte trailer; a reply with both templates has 12 + 2 x
// 386 + 3 = 787 bytes.
constexpr int kMasterMinimumReply = 15;
constexpr std::size_t kMasterTemplatesAt = kLongReplyDataOffset;
constexpr std::size_t kMasterUpdateSize = 1 + 2 * kTemplate2Bytes;

template <std::size_t ReplyBuffer>
int runSetInto(const Call& call, std::uint8_t command, ConstBytes payload,
               std::array<std::uint8_t, ReplyBuffer>& reply, int& replyLength) {
    return runSetForData(call, command, payload, reply, static_cast<int>(ReplyBuffer - 1),
                         replyLength);
}

// Shared by both record forms: the template arguments fix the buffer, the template size and the
// record whose size is reported. The outputs are touched only after the exchange has succeeded.
template <std::size_t ReplyBuffer, std::size_t TemplateSize, typename Record>
int queryTemplates(const Call& call, ConstBytes key, std::span<std::uint8_t, TemplateSize> first,
                   std::span<std::uint8_t, TemplateSize> second, int& recordSize) {
    std::array<std::uint8_t, ReplyBuffer> reply{};
    int replyLength = 0;
    const int result = runSetInto(call, kQueryUserCommand, key, reply, replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    // The first template starts at 12 + 34 = 46, the second directly behind it: at 168 with
    // 122-byte templates, at 432 with 386-byte ones. Bytes the reply does not carry become 0 and
    // the call still succeeds.
    copyReplyData(reply, replyLength, kUserTemplatesAt, first);
    copyReplyData(reply, replyLength, kUserTemplatesAt + TemplateSize, second);
    recordSize = static_cast<int>(sizeof(Record));
    return CYNOR_OK;
}

// Expects a real refusal: a result other than the id code is worded as a name. Records are counted
// from 0 in the text.
void noteRefusal(const FieldRefusal& refusal) {
    const char* field = refusal.result == CYNOR_E_USER_ID_TOO_LONG ? "id" : "name";
    noteCause(refusal.result, "record %u: the %s has %u characters, more than %d",
              static_cast<unsigned>(refusal.record), field, static_cast<unsigned>(refusal.length),
              refusal.limit);
}

}  // namespace

int uploadFingerprints(const Call& call, FingerprintForm form, int count, ConstBytes records,
                       FingerprintFieldWidths widths) {
    // Must come before the size is computed, which relies on widths that have passed this check.
    if (const FieldRefusal refusal = checkFingerprintFields(form, records, widths);
        refusal.result != CYNOR_OK) {
        noteRefusal(refusal);
        return refusal.result;
    }
    const std::size_t users = records.size() / fingerprintRecordSize(form);
    // With no records the widths went unchecked, so the size is tested only when there are users.
    // It is kept in 64 bits to compare correctly before anything is allocated.
    if (const std::uint64_t size = fingerprintUploadSize(form, users, widths);
        users > 0 && size > kMaxSetPayload) {
        noteCause(CYNOR_E_PAYLOAD_TOO_LONG,
                  "an upload of %u users takes %llu bytes, more than one exchange carries (%u)",
                  static_cast<unsigned>(users), static_cast<unsigned long long>(size),
                  static_cast<unsigned>(kMaxSetPayload));
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    return runSet(call, kUploadCommand, packFingerprintUpload(form, count, records, widths));
}

int queryUserTemplates(const Call& call, ConstBytes key, TemplateOutput first,
                       TemplateOutput second, int& recordSize) {
    return queryTemplates<kQueryReplyBuffer, kTemplateBytes, CYNORFingerprintUserRecord>(
        call, key, first, second, recordSize);
}

int queryUserTemplates2(const Call& call, ConstBytes key, Template2Output first,
                        Template2Output second, int& recordSize) {
    return queryTemplates<kQuery2ReplyBuffer, kTemplate2Bytes, CYNORFingerprintUserRecord2>(
        call, key, first, second, recordSize);
}

int queryMasterFingerprint(const Call& call, Template2Output first, Template2Output second) {
    std::array<std::uint8_t, kMasterReplyBuffer> reply{};
    int replyLength = 0;
    const std::array<std::uint8_t, 1> payload{kMasterQuery};
    const int result = runSetInto(call, kMasterCommand, payload, reply, replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    // Tested before the copies because copyReplyData would turn a reply without data into zeros
    // and report nothing.
    if (replyLength < kMasterMinimumReply) {
        noteCause(CYNOR_E_NO_DATA, "the master fingerprint reply has %d bytes, at least %d needed",
                  replyLength, kMasterMinimumReply);
        return CYNOR_E_NO_DATA;
    }
    copyReplyData(reply, replyLength, kMasterTemplatesAt, first);
    copyReplyData(reply, replyLength, kMasterTemplatesAt + kTemplate2Bytes, second);
    return CYNOR_OK;
}

int updateMasterFingerprint(const Call& call, Template2Input first, Template2Input second) {
    // The three writes fill the array exactly: 1 + 2 x 386 = 773 bytes. Writing more or less means
    // changing kMasterUpdateSize too.
    std::array<std::uint8_t, kMasterUpdateSize> payload{};
    ByteWriter writer(payload);
    writer.put(kMasterUpdate);
    writer.put(first);
    writer.put(second);
    return runSet(call, kMasterCommand, payload);
}

int getFingerprintInfo(const Call& call, FingerprintInfo& info, int& dataCount) {
    ShortReplyBuffer reply{};
    int replyLength = 0;
    const int result = runSetForData(call, kInfoCommand, {}, reply, kReplyCapacity, replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    copyReplyData(reply, replyLength, kReplyDataOffset, info);
    dataCount = shortReplyCount(reply, replyLength);
    return CYNOR_OK;
}

int fingerprintModuleCommand(const Call& call, ConstBytes command, ShortDataOutput out,
                             int& outLength) {
    return runSetForShortData(call, kModuleCommand, command, out, IntOutput(&outLength));
}

}  // namespace cynor::gcu
