// Words for what went wrong: the names of the library's result codes and the meanings of the
// error details GCU-addressed terminals give with status 1.
#pragma once

#include <string>

namespace cynor::cli {

// "CYNOR_E_TIMEOUT" for 1025; "OS_ERROR" for an operating-system error number.
std::string resultName(int code);
// What the terminal means by the detail of a status-1 answer, in words.
std::string errorDetailMeaning(int detail);

}  // namespace cynor::cli
