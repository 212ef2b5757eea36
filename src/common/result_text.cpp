// Short English meanings of the result codes, for hosts and tools to print.
#include "common/result_text.h"

#include "cynor.h"

namespace cynor {
namespace {

// Pairs one code with a literal, so the table owns no memory and needs no set-up at run time.
struct ResultMeaning {
    int code;
    const char* text;
};

// Some codes stand for several failures, so their texts name the alternatives. When no matching
// note exists, endExportCall puts the text and the number into a 256-byte buffer, where a longer
// text would be cut.
constexpr ResultMeaning kMeanings[] = {
    {CYNOR_OK, "success"},
    {CYNOR_E_STATUS1_OR_BAD_NAME,
     "terminal answered status 1, or the port name or an argument is invalid"},
    {CYNOR_E_IO_FAILED, "read, write, close or connection set-up failed"},
    {CYNOR_E_SHORT_REPLY, "reply shorter than 13 bytes, or no byte moved"},
    {CYNOR_E_BAD_HANDLE, "the handle names no open channel"},
    {CYNOR_E_NO_END_BYTE, "reply does not end with the end byte 0x03"},
    {CYNOR_E_CRC_OR_STATUS2, "reply CRC never matched, or terminal answered status 2"},
    {CYNOR_E_STATUS3, "terminal answered status 3"},
    {CYNOR_E_STATUS4, "terminal answered status 4"},
    {CYNOR_E_PAYLOAD_TOO_LONG, "payload too long for its frame, or a negative length"},
    {CYNOR_E_REPLY_DATA_SHORT, "reply carries fewer data bytes than the command needs"},
    {CYNOR_E_INPUT_FILE, "a file cannot be opened, created, read or written"},
    {CYNOR_E_TIMEOUT, "timed out"},
    {CYNOR_E_WAIT_FAILED, "the wait failed"},
    {CYNOR_E_USER_ID_TOO_LONG, "user identifier longer than its field"},
    {CYNOR_E_USER_NAME_TOO_LONG, "user name longer than its field"},
    {CYNOR_E_MUTEX_TIMEOUT, "registry mutex not owned within 100000 ms"},
    {CYNOR_E_MUTEX_RELEASE, "registry mutex could not be released"},
    {CYNOR_E_OPEN_FAILED, "port could not be opened, socket not created, or channel table full"},
    {CYNOR_E_PEER_CLOSED, "terminal closed the new connection at once"},
    {CYNOR_E_BIND_FAILED, "socket could not be bound to the local address"},
    {CYNOR_E_NO_DATA, "no data: a serial read or write moved no byte, or a reply is too short"},
};

}  // namespace

// Scans the table from the top, so the first entry wins if a code is entered twice. The result
// points to a string literal, which stays valid for the whole run and must not be freed.
const char* resultMeaning(int code) noexcept {
    for (const auto& meaning : kMeanings) {
        if (meaning.code == code) {
            return meaning.text;
        }
    }
    // Reached by any code without an entry, including a new CYNOR_E_ code that was not added to
    // the table.
    return "operating-system error number";
}

}  // namespace cynor
