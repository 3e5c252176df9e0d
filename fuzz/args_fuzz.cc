// Any words on the command line: the parser gives a command or a usage error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "args/args.h"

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
  auto result = vellamora::parse_args(words);
  if (!result && result.error().exit_code != 2) __builtin_trap();
  return 0;
}
