// A fresh folder of the test's own under the system's temporary folder, removed with
// everything in it when the scope ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellamora::testing {

class ScopedTempDir {
 public:
  explicit ScopedTempDir(std::string_view prefix)
      : root_(std::filesystem::temp_directory_path() /
              (std::string(prefix) + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  // The text of a path inside the folder.
  std::string at(std::string_view relative) const { return (root_ / relative).string(); }

 private:
  std::filesystem::path root_;
};

}  // namespace vellamora::testing
