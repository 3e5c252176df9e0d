/*
 * Runs the file, pipe and process functions against the real system. The Files fixture gives each
 * of its tests a new temporary folder holding one file and one subfolder, and removes it
 * afterwards. The tests outside Windows add links, socket paths, peer user ids and a started shell
 * that reports its own descriptors and session.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "testing/env.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>
#endif

namespace vellamora {
namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("vlm-files-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // The folder is named after the fixture's address, which can recur in a later run, so
    // leftovers of a broken run are cleared first.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "folder");
    // The literal is written as a C string and ends at the \x00, so the "x" never reaches the
    // file. It holds 6 bytes: three letters, two for the accented one and the line break.
    std::ofstream(root_ / "file.txt", std::ios::binary) << "caf\xc3\xa9\n\x00x";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string at(const char* name) const { return (root_ / name).string(); }
  std::filesystem::path root_;
};

TEST_F(Files, MetadataTellsFilesFoldersAndMissingPaths) {
  EXPECT_TRUE(platform::is_file(at("file.txt")));
  EXPECT_FALSE(platform::is_folder(at("file.txt")));
  EXPECT_TRUE(platform::is_folder(at("folder")));
  EXPECT_FALSE(platform::is_file(at("folder")));
  EXPECT_TRUE(platform::exists(at("folder")));
  EXPECT_FALSE(platform::exists(at("missing")));
  auto missing = platform::file_info(at("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, platform::FileErrorKind::NotFound);
  // The number 2 means a missing file both as ENOENT and as the Windows code, so one expectation
  // serves both hosts.
  EXPECT_EQ(missing.error().text, platform::system_error_text(2));
  EXPECT_NE(missing.error().text.find(" (os error 2)"), std::string::npos);
}

TEST_F(Files, APathWithANulByteNamesNothing) {
  // Cut at the NUL, the text would name the existing folder.
  std::string path = at("folder") + std::string("\0", 1) + "elsewhere";
  auto info = platform::file_info(path);
  ASSERT_FALSE(info.ok());
  EXPECT_FALSE(platform::is_folder(path));
  EXPECT_FALSE(platform::exists(path));
  // The explicit length of 1 is needed to get a NUL into the string; the literal alone would make
  // an empty one. Cut there, the path would name the existing file.txt.
  std::string file = at("file.txt") + std::string("\0", 1) + ".json";
  EXPECT_FALSE(platform::read_file(file).ok());
}

TEST_F(Files, ReadsWholeFilesAndReportsTheSystemText) {
  auto content = platform::read_file(at("file.txt"));
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(*content, std::string("caf\xc3\xa9\n", 6));
  auto missing = platform::read_file(at("missing.json"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, platform::FileErrorKind::NotFound);
  // On Linux a folder can be opened for reading and fails at the first read; on Windows the open
  // itself fails. Both must come out as an error.
  EXPECT_FALSE(platform::read_file(at("folder")).ok());
}

TEST_F(Files, CanonicalPathNamesTheSameFile) {
  // The path goes through an existing folder and back, so only a resolved result can be free of
  // "..".
  std::optional<std::string> resolved = platform::canonical_path(at("folder/../file.txt"));
  ASSERT_TRUE(resolved.has_value());
  EXPECT_TRUE(platform::is_file(*resolved));
  EXPECT_EQ(resolved->find(".."), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_NE(resolved->rfind("\\\\?\\", 0), 0u) << *resolved;  // the plain form, not the verbatim one
  EXPECT_FALSE(platform::canonical_path(at("missing")).has_value());
}

TEST(SystemErrorText, HasTheMessageAndTheNumber) {
  std::string text = platform::system_error_text(2);
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
  // The ending " (os error 2)" is 13 characters long.
  EXPECT_EQ(text.substr(text.size() - 13), " (os error 2)");
  // Windows ends its messages with a line break, which must not stay in the middle of the text.
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(StartDetached, MissingProgramGivesTheSystemText) {
  std::optional<std::string> failure = platform::start_detached(
      (std::filesystem::temp_directory_path() / "vlm-no-such-program.exe").string(), {"--background"});
  // A value is the failure text; none means that the program was started.
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, platform::system_error_text(2));
}

#if !defined(_WIN32)

TEST_F(Files, CanonicalPathResolvesLinks) {
  std::filesystem::create_symlink(root_ / "folder", root_ / "link");
  std::optional<std::string> resolved = platform::canonical_path(at("link"));
  ASSERT_TRUE(resolved.has_value());
  // Compared with the canonical folder and not with root_, since the temporary folder may itself
  // lie behind a link.
  EXPECT_EQ(*resolved, std::filesystem::canonical(root_ / "folder").string());
  EXPECT_FALSE(platform::canonical_path(at("missing")).has_value());
}

TEST(PipeSocketPath, UsesTheRuntimeFolderWhenSet) {
  {
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(platform::pipe_socket_path("\\\\.\\pipe\\com.vellamora.app-jo"), "/run/user/1000/com.vellamora.app-jo");
  }
  {
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    // A variable that is set but empty must act like an unset one; otherwise the socket would land
    // in the root folder.
    EXPECT_EQ(platform::pipe_socket_path("\\\\.\\pipe\\com.vellamora.app-"), "/tmp/com.vellamora.app-");
  }
  {
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    // The space in the name must pass through unchanged.
    EXPECT_EQ(platform::pipe_socket_path("\\\\.\\pipe\\com.vellamora.app-A B"), "/tmp/com.vellamora.app-A B");
  }
}

TEST(PipePeerCheck, ComparesThePeersUserId) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(platform::socket_peer_has_uid(pair[0], ::geteuid()));
  // Both ends of the pair belong to this process, so any other number, here one higher, must not
  // match.
  EXPECT_FALSE(platform::socket_peer_has_uid(pair[0], ::geteuid() + 1));
  ::close(pair[0]);
  ::close(pair[1]);
  // No socket can be asked here, and an unanswered question must count as a mismatch.
  EXPECT_FALSE(platform::socket_peer_has_uid(-1, ::geteuid()));
}

TEST_F(Files, StartedProgramIsDetachedAndInheritsNothing) {
  // A descriptor of ours that a careless start would pass on.
  const std::string ours_path = at("file.txt");
  // Opened without O_CLOEXEC, so it would stay open across exec unless start_detached prevents
  // that.
  int ours = ::open(ours_path.c_str(), O_RDONLY);
  ASSERT_GE(ours, 0);
  const std::string out = at("child.txt");
  // The shell lists its open descriptors with their targets, then its own stat line. It writes to
  // a ".part" file and renames it at the end, so once the final name exists the report is
  // complete.
  std::optional<std::string> failure = platform::start_detached(
      "/bin/sh", {"-c", "{ for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink \"$f\")\"; done; "
                        "echo \"stat $(cat /proc/$$/stat)\"; } > " + out + ".part && mv " + out + ".part " + out});
  ::close(ours);
  ASSERT_FALSE(failure.has_value()) << *failure;
  // The program runs on its own and cannot be waited for through a handle, so the file is polled:
  // 500 rounds of 20 ms, about 10 seconds at most.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(out);
  ASSERT_TRUE(in) << "the program never ran";
  std::map<std::string, std::string> fds;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "stat") {
      // pid (comm) state ppid pgrp session: a session of its own has the child's pid.
      std::string pid, comm, state, ppid, pgrp, session;
      // Splitting at spaces works because the command name, "(sh)", contains none.
      fields >> pid >> comm >> state >> ppid >> pgrp >> session;
      EXPECT_EQ(session, pid);
    } else {
      std::string target;
      fields >> target;
      fds[first] = target;
      EXPECT_NE(target, ours_path) << "descriptor " << first << " was inherited";
    }
  }
  // Descriptor 1 is left out because the script redirects it to its report. A descriptor missing
  // from the map reads as an empty string, so a closed one fails here too.
  EXPECT_EQ(fds["0"], "/dev/null");
  EXPECT_EQ(fds["2"], "/dev/null");
}

#endif

}  // namespace
}  // namespace vellamora
