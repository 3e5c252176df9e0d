// The host's path rules over the lexical rules of base/paths.h: Windows rules in the Windows
// build, POSIX rules in the Linux build. The one place that chooses between them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"

namespace vellamora::platform {

// Made absolute lexically against `cwd` (none: a current folder that cannot be read); a path
// relative to a drive ("Z:clip.mov") starts from what `drive_folder` tells of that drive.
std::string absolutize(std::string_view path, const std::optional<std::string>& cwd,
                       const winpath::DriveFolder& drive_folder);
// The same, against the process's current folder and its drives' folders.
std::string absolutize_path(std::string_view path);
bool path_is_absolute(std::string_view path);
// Whether the path has a parent folder (a filesystem root has none).
bool path_has_parent(std::string_view path);
bool is_path_separator(char c);
// The separator the host writes between names.
char preferred_separator();
std::optional<std::string> path_parent(std::string_view path);
std::optional<std::string> path_file_name(std::string_view path);
std::string path_join(std::string_view base, std::string_view rel);
// The text after the last "." of the file name; none without a ".", when the only "." is
// the first character, or without a file name. A name ending in "." has the empty extension.
std::optional<std::string> path_extension(std::string_view path);

}  // namespace vellamora::platform
