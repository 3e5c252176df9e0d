// Finding and starting the desktop app, the name of its pipe and its settings snapshot file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include "base/error.h"
#include "platform/pipe.h"
#include "records.h"

namespace vellamora {

// The app's identifier: the start of its pipe name and the name of its data folder.
inline constexpr std::string_view APP_ID = "com.vellamora.app";
inline constexpr std::array<std::string_view, 2> APP_EXECUTABLE_NAMES = {"Vellamora.exe", "vellamora.exe"};

// "\\.\pipe\" + APP_ID + "-" + the user name (USERNAME as set; empty when unset or not
// valid Unicode). Built anew at every call.
std::string app_pipe_name();

// Opens the app's pipe without waiting; no stream when the app does not serve it, marked busy
// when it serves it but has no instance free.
platform::PipeOpen open_app_pipe(const asio::any_io_executor& executor);

// Starts the app detached with "--background": the program named by VELLAMORA_APP when that
// variable is present (whatever its value), else the first of APP_EXECUTABLE_NAMES found in
// the folder of this executable (its canonical path) or in that folder's parent. Returns as
// soon as the process exists.
Status launch_app();

// The first folder/name pair (folders first, then names) that names an existing path that
// is not a folder.
// A file that is `except` itself is passed over.
std::optional<std::string> find_file_in_dirs(const std::vector<std::optional<std::string>>& folders,
                                             const std::vector<std::string>& names,
                                             const std::optional<std::string>& except = std::nullopt);
std::optional<std::string> find_file_in_dir(const std::string& folder, const std::vector<std::string>& names,
                                            const std::optional<std::string>& except = std::nullopt);
// The app's executable beside this program: the first of APP_EXECUTABLE_NAMES in the folder
// of `own_executable` (its canonical path when one can be made), then in that folder's parent.
// This program is never its own app: on Windows "vellamora.exe" names it whatever the case.
std::optional<std::string> find_app_beside(const std::string& own_executable);

// APPDATA joined with APP_ID and "cli-settings.json"; none when APPDATA is absent.
std::optional<std::string> settings_snapshot_path();
// The app's settings from its snapshot file; none, silently, when the file is missing or
// unreadable, is not UTF-8, or does not hold one readable Settings document.
std::optional<Settings> read_settings_snapshot();

}  // namespace vellamora
