// A value read from a text, or the short reason why the text holds none.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace cynor::util {

template <typename T>
class Parsed {
public:
    Parsed(T value) : value_(std::move(value)) {}  // NOLINT: a value converts implicitly
    static Parsed failure(std::string error) { return Parsed(std::nullopt, std::move(error)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    // Empty when ok().
    const std::string& error() const { return error_; }

private:
    Parsed(std::nullopt_t, std::string error) : error_(std::move(error)) {}

    std::optional<T> value_;
    std::string error_;
};

}  // namespace cynor::util
