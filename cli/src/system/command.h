// The history and queue sub-commands as the command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vellamora {

struct HistoryList {
  std::optional<std::uint64_t> limit;
  bool json = false;
  bool operator==(const HistoryList&) const = default;
};
struct HistoryClear {
  bool json = false;
  bool operator==(const HistoryClear&) const = default;
};
using HistoryCommand = std::variant<HistoryList, HistoryClear>;

struct QueueCommand {
  std::optional<std::string> action;  // absent for list and status
  bool json = false;
  bool operator==(const QueueCommand&) const = default;
};

}  // namespace vellamora
