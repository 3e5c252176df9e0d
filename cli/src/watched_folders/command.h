// The watch sub-commands and the watched-folder change they ask for.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace vellamora {

// The preset choice for each media type of a watched folder, as typed.
struct FolderPresetOptions {
  std::optional<std::string> video;
  std::optional<std::string> image;
  std::optional<std::string> audio;
  bool operator==(const FolderPresetOptions&) const = default;
};

struct WatchedFolderChange {
  std::optional<std::string> id;
  std::optional<std::string> path;  // made absolute by the command line, only trimmed by the MCP tools
  std::optional<bool> enabled;
  std::optional<FolderPresetOptions> presets;
  bool operator==(const WatchedFolderChange&) const = default;
};

struct WatchList {
  bool json = false;
  bool operator==(const WatchList&) const = default;
};
struct WatchAdd {
  WatchedFolderChange change;
  bool json = false;
  bool operator==(const WatchAdd&) const = default;
};
struct WatchUpdate {
  WatchedFolderChange change;
  bool json = false;
  bool operator==(const WatchUpdate&) const = default;
};
struct WatchRemove {
  WatchedFolderChange change;
  bool json = false;
  bool operator==(const WatchRemove&) const = default;
};
using WatchCommand = std::variant<WatchList, WatchAdd, WatchUpdate, WatchRemove>;

}  // namespace vellamora
