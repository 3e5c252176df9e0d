/*
 * Checks how the pipe name and the settings snapshot path follow from environment variables, and
 * how the app's executable is searched for in given folders or beside a running program. Each
 * environment case sets its variable through a ScopedEnv in its own block, so no case builds on
 * another's value. The search tests share a fixture that makes a temporary root with a "bin"
 * folder in it: "bin" plays the program's own folder and the root its parent. Several of them add
 * files step by step and search again, so the order of those steps is part of what they check.
 */
#include "app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/env.h"

namespace vellamora {
namespace {

using testing::ScopedEnv;

#if defined(_WIN32)
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

TEST(AppPipeName, IsBuiltFromTheUserNameAsSet) {
  {
    // An unset user name is not a failure: the name ends at the hyphen, with an empty suffix.
    ScopedEnv user("USERNAME", std::nullopt);
    EXPECT_EQ(app_pipe_name(), "\\\\.\\pipe\\com.vellamora.app-");
  }
  {
    // The space goes into the pipe name unchanged, without quoting or escaping.
    ScopedEnv user("USERNAME", "Jane Doe");
    EXPECT_EQ(app_pipe_name(), "\\\\.\\pipe\\com.vellamora.app-Jane Doe");
  }
#if !defined(_WIN32)
  {
    // The byte 0xff cannot occur in UTF-8, so this user name is not readable text and gives the
    // same empty suffix as an unset one.
    ScopedEnv user("USERNAME", "bad\xff");
    EXPECT_EQ(app_pipe_name(), "\\\\.\\pipe\\com.vellamora.app-");
  }
#endif
}

TEST(SettingsSnapshotPath, JoinsAppdataWithTheAppFolderAndFileName) {
  {
    // Unset gives no path at all, unlike the empty value below, which still gives one.
    ScopedEnv appdata("APPDATA", std::nullopt);
    EXPECT_FALSE(settings_snapshot_path().has_value());
  }
  {
    ScopedEnv appdata("APPDATA", "");
    // An empty base adds no leading separator, so the result is a relative path that starts with
    // the app folder.
    EXPECT_EQ(settings_snapshot_path(), std::string("com.vellamora.app") + kSep + "cli-settings.json");
  }
#if defined(_WIN32)
  {
    ScopedEnv appdata("APPDATA", "C:\\Users\\Jo\\AppData\\Roaming");
    EXPECT_EQ(settings_snapshot_path(), "C:\\Users\\Jo\\AppData\\Roaming\\com.vellamora.app\\cli-settings.json");
  }
  {
    ScopedEnv appdata("APPDATA", "C:\\Roaming\\");
    // The base already ends in a separator, so no second one is added.
    EXPECT_EQ(settings_snapshot_path(), "C:\\Roaming\\com.vellamora.app\\cli-settings.json");
  }
  {
    ScopedEnv appdata("APPDATA", "D:/data/");
    // A forward slash also counts as an ending separator on Windows and is kept as typed; the
    // separator before the file name is still a backslash.
    EXPECT_EQ(settings_snapshot_path(), "D:/data/com.vellamora.app\\cli-settings.json");
  }
#else
  {
    ScopedEnv appdata("APPDATA", " /home/jo/.config ");
    // Spaces are not trimmed: the trailing one stays in front of the added separator.
    EXPECT_EQ(settings_snapshot_path(), " /home/jo/.config /com.vellamora.app/cli-settings.json");
  }
  {
    ScopedEnv appdata("APPDATA", "/data/");
    EXPECT_EQ(settings_snapshot_path(), "/data/com.vellamora.app/cli-settings.json");
  }
#endif
}

class FindApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's address keeps the folders of fixtures alive at the same time in one process
    // apart. A later run can get the same address, which is why leftovers are removed before the
    // tree is made.
    root_ = std::filesystem::temp_directory_path() /
            ("vlm-find-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "bin");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // The temporary stream closes at the end of the statement, so the file exists when the next line
  // runs. Its folder must exist already, as a stream does not create folders.
  void touch(const std::filesystem::path& file) { std::ofstream(file) << "x"; }
  std::string folder(const char* name = nullptr) const {
    return (name ? root_ / name : root_).string();
  }
  std::filesystem::path root_;
};

// The order is the order of preference within one folder.
const std::vector<std::string> kNames = {"Vellamora.exe", "vellamora.exe"};

TEST_F(FindApp, FolderNextToTheProgramComesFirst) {
  touch(root_ / "bin" / "Vellamora.exe");
  touch(root_ / "Vellamora.exe");
  EXPECT_EQ(find_file_in_dirs({folder("bin"), folder()}, kNames), (root_ / "bin" / "Vellamora.exe").string());
}

TEST_F(FindApp, FoldersAreSearchedBeforeNames) {
  touch(root_ / "Vellamora.exe");
  touch(root_ / "bin" / "vellamora.exe");
  std::optional<std::string> found = find_file_in_dirs({folder("bin"), folder()}, kNames);
  ASSERT_TRUE(found.has_value());
  // Only the folder is compared: where file names ignore case, the capitalised name also matches
  // the lower-case file, so the spelling found may differ.
  EXPECT_EQ(std::filesystem::path(*found).parent_path(), root_ / "bin");
}

TEST_F(FindApp, FoldersNamedLikeTheAppAreSkipped) {
  // A folder carrying the app's name must not end the search; the file one level up is the match.
  std::filesystem::create_directories(root_ / "bin" / "Vellamora.exe");
  touch(root_ / "Vellamora.exe");
  EXPECT_EQ(find_file_in_dirs({folder("bin"), folder()}, kNames), (root_ / "Vellamora.exe").string());
  EXPECT_EQ(find_file_in_dir(folder("bin"), kNames), std::nullopt);
}

TEST_F(FindApp, NothingFoundAndMissingFolders) {
  // An absent entry and a folder that does not exist are both passed over without an error.
  EXPECT_EQ(find_file_in_dirs({folder("bin"), std::nullopt, folder("missing")}, kNames), std::nullopt);
  touch(root_ / "Vellamora.exe");
  EXPECT_EQ(find_file_in_dirs({std::nullopt, folder()}, kNames), (root_ / "Vellamora.exe").string());
}

TEST_F(FindApp, BesideTheProgramItsFolderComesBeforeItsParent) {
  std::filesystem::path own = root_ / "bin" / "vellamora-cli.exe";
  touch(own);
  EXPECT_EQ(find_app_beside(own.string()), std::nullopt);
  touch(root_ / "Vellamora.exe");
  std::optional<std::string> found = find_app_beside(own.string());
  ASSERT_TRUE(found.has_value());
  // equivalent() compares the files themselves, so another spelling of the same path, for example
  // after links are resolved, still passes.
  EXPECT_TRUE(std::filesystem::equivalent(*found, root_ / "Vellamora.exe"));
  // Folders before names: a lower-case name beside the program beats the parent's.
  touch(root_ / "bin" / "vellamora.exe");
  found = find_app_beside(own.string());
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*found, root_ / "bin" / "vellamora.exe"));
  touch(root_ / "bin" / "Vellamora.exe");
  found = find_app_beside(own.string());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(std::filesystem::path(*found).filename(), "Vellamora.exe");
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(*found).parent_path(), root_ / "bin"));
}

TEST_F(FindApp, TheProgramIsNeverItsOwnApp) {
  // Named like the app (as the Windows build is: vellamora.exe), the program is passed over
  // and the app in the parent folder found.
  std::filesystem::path own = root_ / "bin" / "vellamora.exe";
  touch(own);
  // The program itself is the one match so far, and it does not count.
  EXPECT_EQ(find_app_beside(own.string()), std::nullopt);
  touch(root_ / "Vellamora.exe");
  std::optional<std::string> found = find_app_beside(own.string());
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*found, root_ / "Vellamora.exe"));
}

TEST_F(FindApp, BesideAProgramWhosePathCannotBeResolvedItsPathIsUsedAsGiven) {
  touch(root_ / "bin" / "Vellamora.exe");
  // The program file does not exist, but its folder does, and the search still starts there.
  std::optional<std::string> found = find_app_beside((root_ / "bin" / "not-there.exe").string());
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*found, root_ / "bin" / "Vellamora.exe"));
}

#if !defined(_WIN32)
TEST_F(FindApp, BesideAProgramStartedThroughALinkTheLinksTargetCounts) {
  // The link in "bin" leads to real/bin, so the folders to search are real/bin and then real.
  std::filesystem::create_directories(root_ / "real" / "bin");
  touch(root_ / "real" / "bin" / "vellamora-cli");
  touch(root_ / "real" / "Vellamora.exe");
  touch(root_ / "Vellamora.exe");  // beside the link's folder: must not be chosen
  std::filesystem::create_symlink(root_ / "real" / "bin" / "vellamora-cli", root_ / "bin" / "vellamora-cli");
  std::optional<std::string> found = find_app_beside((root_ / "bin" / "vellamora-cli").string());
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*found, root_ / "real" / "Vellamora.exe"));
}
#endif

}  // namespace
}  // namespace vellamora
