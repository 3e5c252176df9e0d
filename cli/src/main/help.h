// The help text and the version.
#pragma once

namespace vellamora {

inline constexpr const char* CLI_VERSION = "4.3.0";
extern const char* const USAGE_TEXT;

int run_help_command();
int run_version_command();

}  // namespace vellamora
