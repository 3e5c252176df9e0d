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
#include "mcp/server_state.h"

namespace vellamora {

// Finished files count whole, running ones by their fraction, added in file order as doubles.
double mcp_job_progress(const std::vector<std::uint8_t>& finished, const std::vector<std::uint8_t>& percents);

// Writes one notifications/progress line; nothing without a token.
void send_mcp_job_progress(McpServer& server, const std::optional<Json>& token,
                           const std::vector<std::uint8_t>& finished, const std::vector<std::uint8_t>& percents,
                           const std::string& job_id);

// The compress call's sink: lives as long as its job.
class McpProgressReporter final : public ProgressSink {
 public:
  McpProgressReporter(std::shared_ptr<McpServer> server, std::string call_key, std::optional<Json> token);
  void on_job_event(const JobEvent& event) override;

 private:
  std::shared_ptr<McpServer> server_;
  std::string call_key_;
  std::optional<Json> token_;
  std::string job_id_;
  std::vector<std::uint8_t> finished_;
  std::vector<std::uint8_t> percents_;
};

}  // namespace vellamora
