// The metadata questions every host answers the same way from file_info.
#include "platform/files.h"

namespace vellamora::platform {

bool exists(const std::string& path) { return file_info(path).ok(); }

bool is_folder(const std::string& path) {
  auto info = file_info(path);
  return info.ok() && info->is_folder;
}

bool is_file(const std::string& path) {
  auto info = file_info(path);
  return info.ok() && info->is_file;
}

}  // namespace vellamora::platform
