/*
 * Checks the Windows and POSIX path rules with tables of typed paths and expected results. The
 * current folder is passed in as text and the per-drive folders come from a small fake, so the
 * results depend neither on the host system nor on its real folders. Most of the tables go through
 * absolutize, often twice, because its result must stay the same when it is fed back in. The later
 * tests cover the questions asked of a finished path: whether it is absolute, what its parent and
 * name are, and how it joins with another.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellamora {
namespace {

TEST(WindowsPaths, AbsolutizeExamples) {
  const std::optional<std::string> cwd = std::string("C:\\work");
  // "D:clips" stays relative because the current folder is on C: and no lookup is given.
  // "\\server\share" gains its root separator, and "//server/share" keeps its slashes because a
  // prefix is copied as written while the rest is rebuilt with backslashes. The ".." cases differ
  // by prefix: kept under "C:\", folded under "\\?\C:\".
  const std::pair<const char*, const char*> cases[] = {
      {"clip.mov", "C:\\work\\clip.mov"},
      {".\\clips\\a.mov", "C:\\work\\clips\\a.mov"},
      {"..\\a.mov", "C:\\work\\..\\a.mov"},
      {"clips\\\\a.mov\\", "C:\\work\\clips\\a.mov"},
      {"", "C:\\work"},
      {".", "C:\\work"},
      {"\\clips\\a.mov", "C:\\clips\\a.mov"},
      {"D:clips", "D:clips"},
      {"C:/Users/me/clip.mov", "C:\\Users\\me\\clip.mov"},
      {"C:\\clips\\", "C:\\clips"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\clips\\.\\a.mov", "\\\\server\\share\\clips\\a.mov"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      {"//server/share/clips/a.mov", "//server/share\\clips\\a.mov"},
      {"\\\\?\\C:\\clips\\.\\a.mov", "\\\\?\\C:\\clips\\a.mov"},
      {"\\\\?\\C:\\clips\\..\\a.mov", "\\\\?\\C:\\a.mov"},
      {"C:\\work\\..\\clips", "C:\\work\\..\\clips"},
      {"c:\\Clips", "c:\\Clips"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
      {"\\\\?\\C:\\..\\a", "\\\\?\\C:\\a"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(winpath::absolutize(given, cwd), expected) << given;
    // Applying it twice gives the same result.
    EXPECT_EQ(winpath::absolutize(winpath::absolutize(given, cwd), cwd), expected) << given;
  }
}

TEST(WindowsPaths, VerbatimCurrentFolderFollowsVerbatimRules) {
  const std::optional<std::string> cwd = std::string("\\\\?\\C:\\work");
  // The joined text is "\\?\C:\work\.\a\..\b". It is read as verbatim because of the folder's
  // prefix, so "." goes and ".." takes "a" with it.
  EXPECT_EQ(winpath::absolutize(".\\a\\..\\b", cwd), "\\\\?\\C:\\work\\b");
  // A current folder that already ends in a separator must not get a second one.
  EXPECT_EQ(winpath::absolutize("x", std::string("C:\\")), "C:\\x");
}

TEST(WindowsPaths, UnreadableCurrentFolderLeavesRelativePaths) {
  // The text is still tidied, and even the leading "." that parse keeps is dropped.
  EXPECT_EQ(winpath::absolutize(".\\a\\\\b\\", std::nullopt), "a\\b");
  // The result must not become "C:\a", which would be a different place.
  EXPECT_EQ(winpath::absolutize("C:.\\a", std::nullopt), "C:a");
}

// Drive Z's current folder is Z:\tmp\x, R's its root; Y has none that can be told. Records
// every drive asked.
struct DriveFolders {
  std::vector<std::string> asked;
  // The returned function holds a pointer to this object, so the object must outlive it.
  winpath::DriveFolder lookup() {
    return [this](std::string_view drive) -> std::optional<std::string> {
      asked.emplace_back(drive);
      // Both cases are listed because the drive is asked for as typed, not in upper case.
      if (drive == "Z:" || drive == "z:") return std::string("Z:\\tmp\\x");
      if (drive == "R:") return std::string("R:\\");
      if (drive == "Q:") return std::string("Q:relative");  // no answer to build on
      return std::nullopt;
    };
  }
};

TEST(WindowsPaths, DriveRelativePathsStartFromTheirDrivesFolder) {
  const std::optional<std::string> cwd = std::string("C:\\work");
  // The answer's spelling wins over the typed one, so "z:" comes out as "Z:" and "c:" as "C:". In
  // "Z:.\a/./b\" the part after the drive is joined to "Z:\tmp\x" first, and only then are the
  // dots, slashes and trailing separator tidied. "R:clip.mov" shows that a folder that is a root
  // adds no doubled separator.
  const std::pair<const char*, const char*> cases[] = {
      {"Z:clip.mov", "Z:\\tmp\\x\\clip.mov"},
      {"Z:sub\\..\\clip.mov", "Z:\\tmp\\x\\sub\\..\\clip.mov"},
      {"Z:", "Z:\\tmp\\x"},
      {"Z:.", "Z:\\tmp\\x"},
      {"Z:.\\a/./b\\", "Z:\\tmp\\x\\a\\b"},
      {"z:clip.mov", "Z:\\tmp\\x\\clip.mov"},
      {"R:clip.mov", "R:\\clip.mov"},
      // The current drive starts from the current folder, whatever the letter's case.
      {"C:clip.mov", "C:\\work\\clip.mov"},
      {"c:..\\clip.mov", "C:\\work\\..\\clip.mov"},
      // A drive whose folder cannot be told keeps the path as typed, rebuilt.
      {"Y:clip.mov", "Y:clip.mov"},
      {"Y:.\\a", "Y:a"},
      {"Q:clip.mov", "Q:clip.mov"},
      // The other forms keep their rules.
      {"Z:\\clips\\a.mov", "Z:\\clips\\a.mov"},
      {"\\clips\\a.mov", "C:\\clips\\a.mov"},
      {"clip.mov", "C:\\work\\clip.mov"},
      {"\\\\server\\share\\a.mov", "\\\\server\\share\\a.mov"},
      {"\\\\?\\Z:\\a\\..\\b", "\\\\?\\Z:\\b"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
  };
  for (const auto& [given, expected] : cases) {
    DriveFolders drives;
    EXPECT_EQ(winpath::absolutize(given, cwd, drives.lookup()), expected) << given;
    // The second pass usually sees an absolute path. For Y and Q it sees a relative one again,
    // asks again and must reach the same result.
    EXPECT_EQ(winpath::absolutize(winpath::absolutize(given, cwd, drives.lookup()), cwd, drives.lookup()), expected)
        << given;
  }
  // None of the next three calls may ask for a folder: the first is answered by the current
  // folder, and the other two are already absolute.
  DriveFolders drives;
  winpath::absolutize("C:clip.mov", cwd, drives.lookup());
  winpath::absolutize("\\\\?\\Z:\\a", cwd, drives.lookup());
  winpath::absolutize("Z:\\a", cwd, drives.lookup());
  EXPECT_TRUE(drives.asked.empty());
  winpath::absolutize("Z:a", std::nullopt, drives.lookup());
  // Exactly one question, with the drive and its colon but nothing of the path after it.
  EXPECT_EQ(drives.asked, std::vector<std::string>{"Z:"});
}

TEST(WindowsPaths, DriveRelativePathWithoutACurrentFolder) {
  DriveFolders drives;
  EXPECT_EQ(winpath::absolutize("Z:clip.mov", std::nullopt, drives.lookup()), "Z:\\tmp\\x\\clip.mov");
  // The fake has no folder for C, so with no current folder either, the path stays as typed.
  EXPECT_EQ(winpath::absolutize("C:clip.mov", std::nullopt, drives.lookup()), "C:clip.mov");
  // A current folder on no drive (a share) leaves every drive to the lookup.
  const std::optional<std::string> share = std::string("\\\\server\\share\\work");
  EXPECT_EQ(winpath::absolutize("Z:a", share, drives.lookup()), "Z:\\tmp\\x\\a");
  // A path without a drive still starts from the share; only paths that name a drive go to the
  // lookup.
  EXPECT_EQ(winpath::absolutize("a", share, drives.lookup()), "\\\\server\\share\\work\\a");
}

TEST(WindowsPaths, AbsoluteAndParent) {
  EXPECT_TRUE(winpath::parse("C:\\x").is_absolute());
  EXPECT_TRUE(winpath::parse("\\\\server\\share").is_absolute());
  EXPECT_TRUE(winpath::parse("\\\\?\\C:\\x").is_absolute());
  // Absolute takes both a prefix and a root: this path has only the drive, and the next one only
  // the root.
  EXPECT_FALSE(winpath::parse("C:x").is_absolute());
  EXPECT_FALSE(winpath::parse("\\x").is_absolute());
  EXPECT_FALSE(winpath::has_parent("C:\\"));
  EXPECT_FALSE(winpath::has_parent("\\\\server\\share\\"));
  EXPECT_TRUE(winpath::has_parent("C:\\clips"));
}

TEST(PosixPaths, AbsolutizeJoinsAndDropsCurrentFolderParts) {
  const std::optional<std::string> cwd = std::string("/work");
  // An empty path means the current folder itself, and "/" keeps its only slash although trailing
  // slashes are otherwise dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"clip.mov", "/work/clip.mov"}, {"./clips//a.mov/", "/work/clips/a.mov"},
      {"../a.mov", "/work/../a.mov"}, {"", "/work"},
      {"/", "/"},                     {"/x/./y/", "/x/y"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(posixpath::absolutize(given, cwd), expected) << given;
  EXPECT_FALSE(posixpath::has_parent("/"));
  EXPECT_TRUE(posixpath::has_parent("/x"));
}

// The watched-folder checks: absolute or not, a root or not, and the name shown.
TEST(WindowsPaths, WatchedFolderRules) {
  struct Case {
    const char* path;
    bool absolute;
    bool root;
    std::optional<std::string> name;
  };
  // The root column means "has no parent", so "C:" and the empty path count as roots without being
  // absolute, and a caller has to check both. "D:\Media\.." has a parent but no name, because ".."
  // does not say what the folder is called. In "\\.\pipe\x" the prefix ends after "pipe", which
  // leaves "x" as the name.
  const Case cases[] = {
      {"D:\\Media\\Inbox\\", true, false, "Inbox"},
      {"D:\\Media\\Inbox\\\\", true, false, "Inbox"},
      {"D:/Media/Inbox", true, false, "Inbox"},
      {"D:\\Media\\.\\", true, false, "Media"},
      {"D:\\Media\\..", true, false, std::nullopt},
      {"D:\\", true, true, std::nullopt},
      {"D:/", true, true, std::nullopt},
      {"\\\\nas\\share", true, true, std::nullopt},
      {"\\\\nas\\share\\", true, true, std::nullopt},
      {"\\\\nas\\share\\Photos", true, false, "Photos"},
      {"\\\\?\\C:\\", true, true, std::nullopt},
      {"\\\\?\\C:\\Photos", true, false, "Photos"},
      {"\\\\.\\pipe\\x", true, false, "x"},
      {"C:folder", false, false, "folder"},
      {"\\folder", false, false, "folder"},
      {"Photos", false, false, "Photos"},
      {"C:", false, true, std::nullopt},
      {"", false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(winpath::parse(c.path).is_absolute(), c.absolute) << c.path;
    EXPECT_EQ(!winpath::has_parent(c.path), c.root) << c.path;
    // The optionals are compared whole, so a missing name and an empty one would not pass for each
    // other.
    EXPECT_EQ(winpath::file_name(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace vellamora

namespace vellamora {
namespace {

TEST(WindowsPaths, ParentFileNameAndJoin) {
  EXPECT_EQ(winpath::parent("C:\\work\\clip.mov"), "C:\\work");
  EXPECT_EQ(winpath::parent("D:\\small.png"), "D:\\");
  // The root stays when the last name goes, so the parent of a file directly on a share ends in a
  // separator, just like "D:\" above.
  EXPECT_EQ(winpath::parent("\\\\server\\share\\x"), "\\\\server\\share\\");
  EXPECT_EQ(winpath::parent("C:\\"), std::nullopt);
  EXPECT_EQ(winpath::parent("C:"), std::nullopt);
  // A lone name does have a parent, the empty path, which is not the same as having none.
  EXPECT_EQ(winpath::parent("clip.mov"), "");
  EXPECT_EQ(winpath::file_name("C:\\v\\Clip.MP4"), "Clip.MP4");
  EXPECT_EQ(winpath::file_name("C:\\v\\.."), std::nullopt);
  // "D:" with "a" stays relative to the drive, while "D:\Out" with "\x" keeps only "D:". "E:x"
  // replaces the base although it is not absolute, since it names a drive of its own. A base that
  // ends in a slash already has its separator, and the slash is kept.
  const std::tuple<const char*, const char*, const char*> joins[] = {
      {"D:\\Out", "a\\b", "D:\\Out\\a\\b"}, {"D:\\Out\\", "a", "D:\\Out\\a"}, {"D:", "a", "D:a"},
      {"", "a", "a"},                       {"D:\\Out", "E:\\x", "E:\\x"},    {"D:\\Out", "E:x", "E:x"},
      {"D:\\Out", "\\x", "D:\\x"},          {"D:\\Out/", "a", "D:\\Out/a"},
  };
  for (const auto& [base, rel, expected] : joins) EXPECT_EQ(winpath::join(base, rel), expected) << base << " + " << rel;
}

}  // namespace
}  // namespace vellamora
