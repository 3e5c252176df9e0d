/*
 * Hands most path questions to the lexical rules of posixpath, and answers those about separators
 * and absolute paths itself. Only "/" separates names, so a backslash is an ordinary character.
 */
#include "base/paths.h"
#include "platform/paths.h"

namespace vellamora::platform {

// No drives here.
std::string absolutize(std::string_view path, const std::optional<std::string>& cwd, const winpath::DriveFolder&) {
  return posixpath::absolutize(path, cwd);
}
// The empty check comes first because path[0] needs a character; an empty path is relative.
bool path_is_absolute(std::string_view path) { return !path.empty() && path[0] == '/'; }
bool path_has_parent(std::string_view path) { return posixpath::has_parent(path); }
bool is_path_separator(char c) { return c == '/'; }
char preferred_separator() { return '/'; }
std::optional<std::string> path_parent(std::string_view path) { return posixpath::parent(path); }
std::optional<std::string> path_file_name(std::string_view path) { return posixpath::file_name(path); }
std::string path_join(std::string_view base, std::string_view rel) { return posixpath::join(base, rel); }

}  // namespace vellamora::platform
