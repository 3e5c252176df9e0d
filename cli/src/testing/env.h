// Setting and clearing environment variables in unit tests, restored when the scope ends.
#pragma once

#include <optional>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include "platform/win32_text.h"
#else
#include <stdlib.h>
#endif

#include "platform/console.h"

namespace vellamora::testing {

inline void put_env(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  SetEnvironmentVariableW(platform::to_wide(name).c_str(), value ? platform::to_wide(*value).c_str() : nullptr);
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)), old_(platform::get_env(name_)) {
    put_env(name_, value);
  }
  ~ScopedEnv() { put_env(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vellamora::testing
