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
#include "mcp/file_order_sum.h"
#include "mcp/server_state.h"

namespace vellamora {

struct Report;

// Finished files count whole, running ones by their fraction, added in file order as doubles.
double mcp_job_progress(const std::vector<std::uint8_t>& finished, const std::vector<std::uint8_t>& percents);

// The compress call's sink: lives as long as its job. It sends a notification only when the
// call's progress has risen (the first one, at 0, always goes out), and nothing once the
// client has cancelled the call.
class McpProgressReporter final : public ProgressSink {
 public:
  McpProgressReporter(std::shared_ptr<McpServer> server, std::string call_key, std::optional<Json> token,
                      std::shared_ptr<const CallGate> gate = nullptr);
  void on_job_event(const JobEvent& event) override;

 private:
  void set_percent(std::size_t index, std::uint8_t percent);
  void finish(std::size_t index);
  // What mcp_job_progress gives for the flags and percents.
  double progress();
  void send_if_risen();

  std::shared_ptr<McpServer> server_;
  std::string call_key_;
  std::optional<Json> token_;
  std::shared_ptr<const CallGate> gate_;
  std::string job_id_;
  std::string token_text_;    // the token as compact JSON, made at the first notification
  std::string message_head_;  // "Job <id>: as a JSON text without its closing quote
  std::vector<std::uint8_t> finished_;
  std::vector<std::uint8_t> percents_;
  // The running files' fractions (a finished file counts 0 there).
  FileOrderSum running_;
  std::size_t done_ = 0;
  std::optional<double> last_sent_;
};

// Writes the compress call's answer, the ToolResult of the report in the call's era, as one
// line a piece at a time: the same bytes as send_jsonrpc_result of
// make_tool_result(report_json(report)) would write, without ever holding the tree or the
// whole text.
void write_report_tool_result(McpServer& server, const Json& id, McpEra era, const Report& report);

}  // namespace vellamora
