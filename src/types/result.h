// A value or an error: how ports and start-up report failures without exceptions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace qirano {

// Where a native code comes from, so that it is written the way that system's documentation writes it.
enum class ErrorCategory {
  Shell,    // the shell's own finding; no native code
  Errno,    // a POSIX errno value
  Hresult,  // a Windows HRESULT (or a Win32 error code turned into one)
  GLib,     // a GError code
};

struct Error {
  ErrorCategory category = ErrorCategory::Shell;
  std::int64_t code = 0;  // the native code; 0 for the shell's own errors
  std::string text;       // what went wrong, in words

  static Error shell(std::string text) { return {ErrorCategory::Shell, 0, std::move(text)}; }
  static Error native(ErrorCategory category, std::int64_t code, std::string text) {
    return {category, code, std::move(text)};
  }

  // "0x80070002 (file not found)", "errno 2 (No such file or directory)", "GLib error 1 (...)", or the text alone.
  std::string describe() const {
    std::string code_text;
    switch (category) {
      case ErrorCategory::Shell: return text;
      case ErrorCategory::Errno: code_text = "errno " + std::to_string(code); break;
      case ErrorCategory::Hresult: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
        code_text = hex;
        break;
      }
      case ErrorCategory::GLib: code_text = "GLib error " + std::to_string(code); break;
    }
    return text.empty() ? code_text : code_text + " (" + text + ")";
  }
  bool operator==(const Error&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.describe(); }

template <class T>
class Result {
 public:
  static Result success(T value) { return Result(std::move(value), {}); }
  static Result failure(Error error) { return Result(std::nullopt, std::move(error)); }
  static Result failure(std::string text) { return failure(Error::shell(std::move(text))); }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& value() const& { return *value_; }
  const Error& error() const { return error_; }

 private:
  Result(std::optional<T> value, Error error) : value_(std::move(value)), error_(std::move(error)) {}
  std::optional<T> value_;
  Error error_;
};

}  // namespace qirano
