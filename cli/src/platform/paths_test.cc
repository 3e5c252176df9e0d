/*
 * Checks path_extension against a table of last, leading, trailing and absent dots and paths
 * without a file name, printing the path of a failing case.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace vellamora::platform {
namespace {

TEST(Paths, Extension) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/v/clip.MP4", "MP4"}, {"/v/archive.tar.gz", "gz"}, {"/v/.hidden", std::nullopt},
      {"/v/noext", std::nullopt}, {"/v/photos.", ""}, {"/v/..", std::nullopt}, {"/", std::nullopt},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(path_extension(path), expected) << path;
}

}  // namespace
}  // namespace vellamora::platform
