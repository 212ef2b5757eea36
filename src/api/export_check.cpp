// Checks the export table against the header at compile time: every entry names a function or
// variable that include/cynor.h declares with exactly the entry's type, and on 32-bit Windows
// every parameter is one 32-bit word, so the @N byte counts written from the table are right.
#include <type_traits>

#include "cynor.h"

namespace cynor::api {
namespace {

template <typename Function>
struct Parameters;

template <typename Result, typename... Parameter>
struct Parameters<Result CYNOR_CALL(Parameter...) noexcept> {
    static constexpr bool allWords = ((sizeof(Parameter) == 4) && ...);
};

// Only a 32-bit build decorates names with argument bytes.
template <typename Function>
constexpr bool wordParameters() {
    return sizeof(void*) != 4 || Parameters<Function>::allWords;
}

#define CYNOR_CHECK_FUNCTION(result, name, parameters)                                   \
    static_assert(std::is_same_v<decltype(name), result CYNOR_CALL parameters noexcept>, \
                  #name ": the export table and cynor.h give different types");          \
    static_assert(wordParameters<decltype(name)>(),                                      \
                  #name ": a parameter is not one 32-bit word on 32-bit Windows");
#define CYNOR_FUNCTION(result, name, parameters) CYNOR_CHECK_FUNCTION(result, name, parameters)
#define CYNOR_DECORATED(result, name, parameters) CYNOR_CHECK_FUNCTION(result, name, parameters)
#define CYNOR_DATA(type, name)                          \
    static_assert(std::is_same_v<decltype(name), type>, \
                  #name ": the export table and cynor.h give different types");
#define CYNOR_SAMPLE_CLASS(name)                                                    \
    static_assert(std::is_empty_v<name> && std::is_default_constructible_v<name> && \
                      std::is_copy_assignable_v<name>,                              \
                  #name ": a sample class is empty, constructible and assignable");

#include "api/exports.inc"

}  // namespace
}  // namespace cynor::api
