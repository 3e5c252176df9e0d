/*
 * Parses the words into one command variant, visits it and returns the handler's exit code. Help
 * and version run here; the other commands end in the same "appUnavailable" error, passing along
 * their JSON flag where they have one. A parse failure returns before any dispatch.
 */
#include "cli.h"

#include <type_traits>
#include <utility>

#include "args.h"
#include "error.h"
#include "help.h"
#include "platform/console.h"

namespace vellamora {
namespace {

// Merges several lambdas into one visitor by inheriting each call operator, so overload resolution
// picks the handler for the variant's current type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A command whose subsystem this build does not carry yet fails cleanly.
int not_available(bool json) {
  return report_cli_error(
      new_cli_error(4, "appUnavailable", "This command is not available in this build of vellamora yet."),
      json);
}

template <class V>
bool json_flag_of(const V& variant) {
  return std::visit(
      [](const auto& sub) {
        // Decided at compile time for each alternative, so subcommands without a json member still
        // compile and count as false.
        if constexpr (requires { sub.json; }) {
          return static_cast<bool>(sub.json);
        } else {
          return false;
        }
      },
      variant);
}

}  // namespace

asio::awaitable<int> run_cli(std::vector<std::string> words) {
  Result<Command> parsed = parse_args(words);
  if (!parsed) {
    // No command exists at this point to supply a JSON flag, so the message goes out as plain
    // text.
    platform::write_stderr("vellamora: " + parsed.error().message + "\n");
    co_return parsed.error().exit_code;
  }
  Command command = std::move(parsed).value();
  // A lambda naming the exact type wins over the generic one at the end. That last handler takes
  // the remaining commands, and a type reaching it must have its own json member.
  int code = std::visit(
      Overloaded{
          [](cmd::Help&) { return run_help_command(); },
          [](cmd::Version&) { return run_version_command(); },
          [](cmd::Compress& c) { return not_available(c.options.json); },
          [](cmd::Presets& c) { return not_available(json_flag_of(c.command)); },
          [](cmd::Contract& c) { return not_available(json_flag_of(c.command)); },
          [](cmd::Watch& c) { return not_available(json_flag_of(c.command)); },
          [](cmd::History& c) { return not_available(json_flag_of(c.command)); },
          [](cmd::Queue& c) { return not_available(c.command.json); },
          [](cmd::Mcp&) { return not_available(false); },
          [](auto& c) { return not_available(c.json); },
      },
      command);
  co_return code;
}

}  // namespace vellamora
