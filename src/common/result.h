// Errors are values: a failed step returns its reason, which reaches the operator's log and,
// when a request is being served, a page for the handheld. Nothing below the application
// object exits, throws past its own unit, or shows a dialog.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace lumaret {

struct Error {
  std::string message;
};

// Success, or an Error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  // NOLINTNEXTLINE: implicit by design
  Status(Error error) : m_error(std::move(error.message)), m_failed(true) {}

  static Status Ok() { return {}; }
  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return m_error; }

 private:
  std::string m_error;
  bool m_failed = false;
};

// A value, or an Error (or another failure type E with a message, when the caller needs more
// than the reason).
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : m_state(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(m_state); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(m_state); }
  const T& value() const { return std::get<T>(m_state); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return failure().message; }
  const E& failure() const { return std::get<E>(m_state); }
  Status status() const { return ok() ? Status::Ok() : Status(Error{error()}); }

 private:
  std::variant<T, E> m_state;
};

// The system's reason for code, an errno value, in its own words: the one place they are had.
inline std::string SystemReason(int code) { return std::strerror(code); }
// "what: " and the system's reason for code.
inline std::string SystemReason(std::string_view what, int code) {
  std::string reason(what);
  return reason.append(": ").append(SystemReason(code));
}

}  // namespace lumaret
