// The grammars of each command, fed the words after the command word. Internal to the parser.
#pragma once

#include <string>
#include <vector>

#include "args.h"

namespace vellamora::grammar {

using Words = std::vector<std::string>;
using It = Words::const_iterator;

Result<Command> compress(It begin, It end);
Result<Command> presets(It begin, It end);
Result<Command> contract(It begin, It end);
Result<Command> watch(It begin, It end);
Result<Command> capabilities(It begin, It end);
Result<Command> inspect(It begin, It end);
Result<Command> cache(It begin, It end);
Result<Command> history(It begin, It end);
Result<Command> queue(It begin, It end);
Result<Command> logs(It begin, It end);
Result<Command> about(It begin, It end);

}  // namespace vellamora::grammar
