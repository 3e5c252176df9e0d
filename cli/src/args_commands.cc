// The grammars of presets, contract and watch, and of the information and maintenance
// commands. For now each command word routes to its command with default options; the
// full grammars replace these.
#include "args_grammars.h"

namespace vellamora::grammar {

Result<Command> presets(It, It) { return Command(cmd::Presets{PresetsList{}}); }
Result<Command> contract(It, It) { return Command(cmd::Contract{ContractValidate{}}); }
Result<Command> watch(It, It) { return Command(cmd::Watch{WatchList{}}); }
Result<Command> capabilities(It, It) { return Command(cmd::Capabilities{}); }
Result<Command> inspect(It, It) { return Command(cmd::Inspect{}); }
Result<Command> cache(It, It) { return Command(cmd::Cache{}); }
Result<Command> history(It, It) { return Command(cmd::History{HistoryList{}}); }
Result<Command> queue(It, It) { return Command(cmd::Queue{}); }
Result<Command> logs(It, It) { return Command(cmd::Logs{}); }
Result<Command> about(It, It) { return Command(cmd::About{}); }

}  // namespace vellamora::grammar
