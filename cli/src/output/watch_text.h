// The watch command's output: the list of watched folders, and the sentence on what an add,
// update or remove did followed by the list. The printers read the JSON leniently: a missing
// or odd value prints as "?" or is left out, never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vellamora {

// Each folder of `result`'s "watchedFolders" with its marker, name, state, path, id, presets
// and warnings, and a closing hint; or "No watched folders." (with a hint to add one when the
// list is there and empty).
std::string watched_folders_text(const Json& result);
// The sentence for the action word ("add", "update", "remove"), an empty line, then the list.
std::string watch_change_text(const Json& result, std::string_view action);

void print_watched_folders(const Json& result);
void print_watch_change(const Json& result, std::string_view action);

// With `json` the result as indented JSON, else its text (the change sentence when there is
// an action word). Returns the exit code, 0.
std::int32_t emit_watch_result(Json result, bool json, std::optional<std::string_view> action);

}  // namespace vellamora
