// The watch command (also spelled watched-folders) and the four operations under it, which
// the MCP watched-folder tools run too. The operations print nothing; run_watch_command
// prints the result or the error.
#pragma once

#include <cstdint>

#include <asio/awaitable.hpp>

#include "base/clock.h"
#include "client/app_access.h"
#include "base/error.h"
#include "base/json.h"
#include "records.h"
#include "watched_folders/command.h"

namespace vellamora {

// When a listing may answer from the settings snapshot file instead of asking the app.
enum class WatchListSnapshot {
  WhenReadable,      // any snapshot that reads (the watch command)
  WhenItListsFolders,  // only one that carries a watchedFolders list (the MCP tool)
};

// {"watchedFolders": [...]}: one status object per watched folder of the settings.
Json watched_folders_list(const Settings& settings);

// The list object, from the snapshot when `snapshot` allows, else from the app.
asio::awaitable<Result<Json>> watch_list(WatchListSnapshot snapshot = WatchListSnapshot::WhenReadable,
                                         Clock* clock = nullptr, AppAccess* access = nullptr);
// Each checks what needs no app first, then opens one session for the settings and the
// change, and yields the change's result object.
asio::awaitable<Result<Json>> watch_add(WatchedFolderChange change, Clock* clock = nullptr, AppAccess* access = nullptr);
asio::awaitable<Result<Json>> watch_update(WatchedFolderChange change, Clock* clock = nullptr, AppAccess* access = nullptr);
asio::awaitable<Result<Json>> watch_remove(WatchedFolderChange change, Clock* clock = nullptr, AppAccess* access = nullptr);

// Runs the sub-command, prints its result (text, or JSON with --json) or its error, and
// returns the exit code.
asio::awaitable<std::int32_t> run_watch_command(WatchCommand command);

}  // namespace vellamora
