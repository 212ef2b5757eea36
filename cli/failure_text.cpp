#include "failure_text.h"

#include <array>
#include <utility>

#include "cynor.h"

namespace cynor::cli {
namespace {

constexpr std::array<std::pair<int, const char*>, 22> kResultNames{{
    {CYNOR_OK, "CYNOR_OK"},
    {CYNOR_E_STATUS1_OR_BAD_NAME, "CYNOR_E_STATUS1_OR_BAD_NAME"},
    {CYNOR_E_IO_FAILED, "CYNOR_E_IO_FAILED"},
    {CYNOR_E_SHORT_REPLY, "CYNOR_E_SHORT_REPLY"},
    {CYNOR_E_BAD_HANDLE, "CYNOR_E_BAD_HANDLE"},
    {CYNOR_E_NO_END_BYTE, "CYNOR_E_NO_END_BYTE"},
    {CYNOR_E_CRC_OR_STATUS2, "CYNOR_E_CRC_OR_STATUS2"},
    {CYNOR_E_STATUS3, "CYNOR_E_STATUS3"},
    {CYNOR_E_STATUS4, "CYNOR_E_STATUS4"},
    {CYNOR_E_PAYLOAD_TOO_LONG, "CYNOR_E_PAYLOAD_TOO_LONG"},
    {CYNOR_E_REPLY_DATA_SHORT, "CYNOR_E_REPLY_DATA_SHORT"},
    {CYNOR_E_INPUT_FILE, "CYNOR_E_INPUT_FILE"},
    {CYNOR_E_TIMEOUT, "CYNOR_E_TIMEOUT"},
    {CYNOR_E_WAIT_FAILED, "CYNOR_E_WAIT_FAILED"},
    {CYNOR_E_USER_ID_TOO_LONG, "CYNOR_E_USER_ID_TOO_LONG"},
    {CYNOR_E_USER_NAME_TOO_LONG, "CYNOR_E_USER_NAME_TOO_LONG"},
    {CYNOR_E_MUTEX_TIMEOUT, "CYNOR_E_MUTEX_TIMEOUT"},
    {CYNOR_E_MUTEX_RELEASE, "CYNOR_E_MUTEX_RELEASE"},
    {CYNOR_E_OPEN_FAILED, "CYNOR_E_OPEN_FAILED"},
    {CYNOR_E_PEER_CLOSED, "CYNOR_E_PEER_CLOSED"},
    {CYNOR_E_BIND_FAILED, "CYNOR_E_BIND_FAILED"},
    {CYNOR_E_NO_DATA, "CYNOR_E_NO_DATA"},
}};

// The details the terminals this tool speaks to give with status 1.
constexpr std::array<std::pair<int, const char*>, 3> kDetailMeanings{{
    {0x0001,
     "the terminal could not take the request as it came: a payload of the wrong shape, such "
     "as user or fingerprint records whose field widths (--id-width, --name-width) are not the "
     "terminal's"},
    {0x0002, "the terminal has no such user"},
    {0x0003, "the terminal has no such store to dump"},
}};

}  // namespace

std::string resultName(int code) {
    for (const auto& [value, name] : kResultNames) {
        if (value == code) return name;
    }
    return "OS_ERROR";
}

std::string errorDetailMeaning(int detail) {
    for (const auto& [value, meaning] : kDetailMeanings) {
        if (value == detail) return meaning;
    }
    return "a detail this tool does not know; the terminal's documentation gives its meaning";
}

}  // namespace cynor::cli
