/*
 * Hands path questions to the lexical rules of winpath, passing on drive_folder because each drive
 * can have a current folder of its own.
 */
#include "base/paths.h"
#include "platform/paths.h"

namespace vellamora::platform {

std::string absolutize(std::string_view path, const std::optional<std::string>& cwd,
                       const winpath::DriveFolder& drive_folder) {
  return winpath::absolutize(path, cwd, drive_folder);
}
bool path_is_absolute(std::string_view path) { return winpath::parse(path).is_absolute(); }
bool path_has_parent(std::string_view path) { return winpath::has_parent(path); }
// Windows accepts both slashes between names, so both are recognised, while preferred_separator
// gives only the backslash for writing.
bool is_path_separator(char c) { return c == '\\' || c == '/'; }
char preferred_separator() { return '\\'; }
std::optional<std::string> path_parent(std::string_view path) { return winpath::parent(path); }
std::optional<std::string> path_file_name(std::string_view path) { return winpath::file_name(path); }
std::string path_join(std::string_view base, std::string_view rel) { return winpath::join(base, rel); }

}  // namespace vellamora::platform
