// The app's error replies turned into CliError: the general form, and the preset-and-contract
// form that lists a contract's faults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vellamora {

// The app's error codes that reach a CliError, with their exit codes; any other code
// becomes "appUnavailable" (4).
struct AppErrorCode {
  const char* word;
  std::int32_t exit_code;
};
inline constexpr AppErrorCode APP_ERROR_CODES[] = {
    {"noMedia", 2},         {"outputFolder", 2},          {"unknownPreset", 2},     {"ambiguousPreset", 2},
    {"presetExists", 2},    {"standardPresetReadOnly", 2}, {"mediaTypeMismatch", 2}, {"revisionConflict", 2},
    {"invalidContract", 2}, {"missingInput", 2},          {"unknownWatchedFolder", 2}, {"missingFolder", 2},
    {"rootFolder", 2},      {"invalidRequest", 2},        {"accessDenied", 4},      {"notReady", 4},
};
// The codes that a preset or contract error reply passes on (exit code 2); any other code
// becomes "invalidContract".
inline constexpr const char* PRESET_ERROR_CODES[] = {
    "presetDisallowedField", "presetExists",      "unknownPreset",   "ambiguousPreset",
    "standardPresetReadOnly", "mediaTypeMismatch", "revisionConflict",
};

// An object whose "type" is exactly "error".
bool is_error_reply(const Json& reply);
// The general form: the app's message and, when listed, its code.
CliError app_error_from_reply(const Json& reply);
// The same from the reply's "message" and "code" texts (null when absent or not text).
CliError app_error_from_fields(const std::string* message, const std::string* code);
// The preset-and-contract form: one "path: message" line per listed fault, or the general
// form when the reply lists none.
CliError preset_error_from_reply(const Json& reply);
std::vector<std::string> contract_error_lines(const Json::array_t& items);
// The reply's listed faults ("errors") as one message of "path: message" lines joined by
// "; ", or none when it lists none.
std::optional<std::string> contract_faults_message(const Json& reply);
// The reply without its "type" key (the last key moves into its place).
Json strip_reply_type(Json reply);

}  // namespace vellamora
