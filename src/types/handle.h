// One owner for every operating-system handle: file descriptors, GObjects, window, icon and process handles.
#pragma once

#include <type_traits>
#include <utility>

namespace qirano {

// Owns one `T` and hands it to `Release` once. `Empty` is the value that owns nothing: a constant (nullptr, -1)
// or, where that is no constant expression (INVALID_HANDLE_VALUE), a function returning it.
template <class T, auto Release, auto Empty = T{}>
class Handle {
 public:
  static T empty() {
    if constexpr (std::is_invocable_r_v<T, decltype(Empty)>) {
      return Empty();
    } else {
      return static_cast<T>(Empty);
    }
  }

  Handle() noexcept : value_(empty()) {}
  explicit Handle(T value) noexcept : value_(value) {}
  Handle(Handle&& other) noexcept : value_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  T get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != empty(); }

  // Gives up ownership without releasing.
  T release() noexcept { return std::exchange(value_, empty()); }
  void reset(T value = empty()) noexcept {
    const T old = std::exchange(value_, value);
    if (old != empty()) Release(old);
  }
  // For functions that write a new handle through a pointer: releases the current one first.
  T* put() noexcept {
    reset();
    return &value_;
  }

 private:
  T value_;
};

}  // namespace qirano
