/*
 * Locates, starts and connects to the desktop app, and reads the settings it leaves on disk. A
 * launch takes its program from the environment or else searches near the running executable,
 * through folder and name lookups that report a miss as an empty optional. Only the launch turns a
 * miss into an error with a message; the settings reader folds every failure into an empty result.
 */
#include "app.h"

#include <utility>

#include "base/limits.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"

namespace vellamora {
namespace {

constexpr const char* kNotFound = "Vellamora could not be found. Reinstall Vellamora, then try again.";
constexpr const char* kCouldNotStart = "Vellamora could not be started: ";

// Copies the names into owned strings, the form the lookup functions take.
std::vector<std::string> executable_names() { return {APP_EXECUTABLE_NAMES.begin(), APP_EXECUTABLE_NAMES.end()}; }

}  // namespace

std::string app_pipe_name() { return "\\\\.\\pipe\\" + std::string(APP_ID) + "-" + platform::pipe_user_name(); }

platform::PipeOpen open_app_pipe(const asio::any_io_executor& executor) {
  return platform::open_pipe(executor, app_pipe_name());
}

std::optional<std::string> find_file_in_dir(const std::string& folder, const std::vector<std::string>& names,
                                            const std::optional<std::string>& except) {
  for (const std::string& name : names) {
    std::string candidate = platform::path_join(folder, name);
    auto info = platform::file_info(candidate);
    if (!info.ok() || info->is_folder) continue;
    // Compares the files rather than the path text, since two spellings can name one file.
    if (except && platform::same_file(candidate, *except)) continue;
    return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> find_file_in_dirs(const std::vector<std::optional<std::string>>& folders,
                                             const std::vector<std::string>& names,
                                             const std::optional<std::string>& except) {
  for (const std::optional<std::string>& folder : folders) {
    // An empty entry is passed over, so callers can hand in a parent folder without testing it
    // first.
    if (!folder) continue;
    if (std::optional<std::string> found = find_file_in_dir(*folder, names, except)) return found;
  }
  return std::nullopt;
}

std::optional<std::string> find_app_beside(const std::string& own_executable) {
  std::string resolved = platform::canonical_path(own_executable).value_or(own_executable);
  std::optional<std::string> folder = platform::path_parent(resolved);
  if (!folder) return std::nullopt;
  std::optional<std::string> above = platform::path_parent(*folder);
  // With this program at C:\V\cli\vellamora.exe, C:\V\cli is searched first. On Windows both names
  // match this program there and are passed over, so C:\V\Vellamora.exe is found next.
  return find_file_in_dirs({folder, above}, executable_names(), own_executable);
}

Status launch_app() {
  std::string program;
  if (std::optional<std::string> named = platform::get_env("VELLAMORA_APP")) {
    program = std::move(*named);  // used as given: not tested, not made absolute
  } else {
    std::optional<std::string> own = platform::executable_path();
    if (!own) return app_unavailable_error(kNotFound);
    std::optional<std::string> found = find_app_beside(*own);
    if (!found) return app_unavailable_error(kNotFound);
    program = std::move(*found);
  }
  // A value here is the failure text, and an empty optional means the process was started.
  if (std::optional<std::string> failure = platform::start_detached(program, {"--background"})) {
    return app_unavailable_error(kCouldNotStart + *failure);
  }
  return ok_status();
}

std::optional<std::string> settings_snapshot_path() {
  std::optional<std::string> appdata = platform::get_env("APPDATA");
  if (!appdata) return std::nullopt;
  return platform::path_join(platform::path_join(*appdata, APP_ID), "cli-settings.json");
}

std::optional<Settings> read_settings_snapshot() {
  std::optional<std::string> path = settings_snapshot_path();
  if (!path) return std::nullopt;
  // The read is given kMaxLineBytes as its limit, and the text must pass the UTF-8 check before it
  // is parsed.
  auto text = platform::read_file(*path, kMaxLineBytes);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  RecordResult<Settings> settings = settings_from_text(*text);
  if (!settings) return std::nullopt;
  return std::move(settings).value();
}

}  // namespace vellamora
