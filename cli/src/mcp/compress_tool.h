// The compress tool's run: the job's events as progress notifications, and the call's entries
// in the server's state that cancellation by request id or by job id looks up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/job_events.h"
#include "base/json.h"
#include "base/pacer.h"
#include "mcp/file_order_sum.h"
#include "mcp/server_state.h"

namespace vellamora {

struct Report;

// The compress call's sink: lives as long as its job. Finished files count whole and running
// ones by their fraction (at most 0.99 until they finish), added in file order as doubles. A
// notification goes out when that value has risen, at most one per kProgressInterval, with
// what is current when it is written (the first, at 0, at once); none once the client has
// cancelled the call.
class McpProgressReporter final : public ProgressSink {
 public:
  McpProgressReporter(std::shared_ptr<McpServer> server, std::string call_key, std::optional<Json> token,
                      std::shared_ptr<const CallGate> gate = nullptr);
  void on_job_event(const JobEvent& event) override;
  // Sends the last value reached if it has not gone out: before the call's answer.
  void flush();

 private:
  // Something may have raised the value.
  void note_rise();
  bool send_if_risen();

  std::shared_ptr<McpServer> server_;
  std::string call_key_;
  std::optional<Json> token_;
  std::shared_ptr<const CallGate> gate_;
  std::string job_id_;
  std::string token_text_;    // the token as compact JSON, made at the first notification
  std::string message_head_;  // "Job <id>: as a JSON text without its closing quote
  std::vector<std::uint8_t> finished_;
  // The running files' capped percents (a finished file counts 0 there).
  FileOrderSum running_;
  std::size_t done_ = 0;
  std::optional<double> last_sent_;
  Pacer pacer_;
};

// Writes the compress call's answer, the ToolResult of the report in the call's era, as one
// line a piece at a time: the same bytes as send_jsonrpc_result of
// make_tool_result(report_json(report)) would write, without ever holding the tree or the
// whole text.
void write_report_tool_result(McpServer& server, const Json& id, McpEra era, const Report& report);

}  // namespace vellamora
