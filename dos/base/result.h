// A value or the error that kept it from being made: what an operation that
// produces something returns, so that the value cannot be used without the
// error being looked at.
#pragma once

#include <utility>

#include "dos/base/codes.h"

namespace dos {

template <class T>
class [[nodiscard]] result {
public:
    result(T value) : value_(std::move(value)) {}  // NOLINT: a value is a result
    result(error e) : error_(e) {}                  // NOLINT: so is an error

    bool ok() const { return error_ == error::none; }
    // error::none when there is a value.
    error code() const { return error_; }
    T& value() & { return value_; }
    const T& value() const& { return value_; }
    T&& value() && { return std::move(value_); }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

private:
    T value_{};
    error error_ = error::none;
};

}  // namespace dos
