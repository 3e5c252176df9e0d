// The one error record of the command line, and the result type that carries it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/json.h"

namespace vellamora {

struct CliError {
  std::string message;
  // Always one of the fixed code words; never built at run time or taken from a peer.
  const char* code = "usage";
  std::int32_t exit_code = 2;

  std::string_view code_word() const { return code; }
};

CliError app_unavailable_error(std::string_view message);
CliError usage_error(std::string_view message);
CliError new_cli_error(std::int32_t exit_code, const char* code, std::string_view message);

// {"status":"error","code":...,"message":...}
Json cli_error_json(const CliError& error);

// Prints the error (compact JSON on stdout with `json`, else "vellamora: " + message on
// stderr) and returns its exit code.
std::int32_t report_cli_error(const CliError& error, bool json);

// A value or a CliError (or another error type), like std::expected.
template <class T, class E = CliError>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

struct Unit {};
// For operations that yield nothing or an error.
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace vellamora
