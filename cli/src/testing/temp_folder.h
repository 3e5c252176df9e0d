// A folder of a test's own under the system's temporary folder, removed with everything in it
// when the scope ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace vellamora::testing {

class TempFolder {
 public:
  explicit TempFolder(std::string_view tag)
      : root_(std::filesystem::temp_directory_path() /
              ("vlm-" + std::string(tag) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The path of `name` inside, joined by the host's rules.
  std::string at(std::string_view name) const { return platform::path_join(root_.string(), name); }
  void make_folder(std::string_view name) const { std::filesystem::create_directories(root_ / std::string(name)); }
  void make_file(std::string_view name, std::string_view content) const {
    std::ofstream(root_ / std::string(name), std::ios::binary) << content;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace vellamora::testing
