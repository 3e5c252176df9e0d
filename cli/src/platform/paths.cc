// What every host answers the same way from its own rules.
#include "platform/paths.h"

#include "platform/console.h"

namespace vellamora::platform {

std::string absolutize_path(std::string_view path) {
  return absolutize(path, current_directory(), drive_current_directory);
}

std::optional<std::string> path_extension(std::string_view path) {
  std::optional<std::string> name = path_file_name(path);
  if (!name) return std::nullopt;
  auto dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

}  // namespace vellamora::platform
