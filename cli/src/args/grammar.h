// The grammars of each command, fed the words after the command word, and the few helpers
// they share. Internal to the parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "args/args.h"

namespace vellamora::grammar {

using Words = std::vector<std::string>;
using It = Words::const_iterator;

Result<Command> compress(It begin, It end, const ParseContext& context);
Result<Command> presets(It begin, It end);
Result<Command> contract(It begin, It end);
Result<Command> watch(It begin, It end, const ParseContext& context);
Result<Command> capabilities(It begin, It end);
Result<Command> inspect(It begin, It end, const ParseContext& context);
Result<Command> cache(It begin, It end);
Result<Command> history(It begin, It end);
Result<Command> queue(It begin, It end);
Result<Command> logs(It begin, It end);
Result<Command> about(It begin, It end);

// A path made absolute against the context's current folder, by the host's path rules.
std::string absolute_path(std::string_view path, const ParseContext& context);
// The path as text: bytes that are not UTF-8 become U+FFFD.
std::string path_text(std::string path);
// Empty, not starting with "-", or exactly "-".
inline bool is_positional(std::string_view word) { return word.size() <= 1 || word[0] != '-'; }

}  // namespace vellamora::grammar
