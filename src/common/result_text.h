// Short English meanings of the result codes.
#pragma once

namespace cynor {

// Never NULL; codes outside the table are described as operating-system error numbers.
const char* resultMeaning(int code) noexcept;

}  // namespace cynor
