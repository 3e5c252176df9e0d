// Any words on the command line: the parser gives a command or a usage error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "args/args.h"

namespace {

// The same context for every run, so a finding reproduces: no reading of the process's
// environment, current folder or file system.
class FixedContext final : public vellamora::ParseContext {
 public:
  std::optional<std::string> env(const std::string& name) const override {
    if (name == "USERPROFILE") return std::string("/home/fuzz");
    return std::nullopt;
  }
  std::optional<std::string> current_directory() const override { return std::string("/work"); }
  bool is_existing_folder(const std::string& path) const override { return path == "/work/folder"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  words.push_back(word);
  static const FixedContext context;
  auto result = vellamora::parse_args(words, context);
  if (!result && result.error().exit_code != 2) __builtin_trap();
  return 0;
}
