#include "mcp/compress_tool.h"

#include <utility>

#include "base/overloaded.h"
#include "job/job.h"
#include "mcp/compress_arguments.h"
#include "mcp/jsonrpc.h"
#include "mcp/tool_result.h"
#include "mcp/tools.h"
#include "output/report.h"

namespace vellamora {
namespace {

// Takes the call out of both maps however its task ends, a throw included.
struct Registration {
  std::shared_ptr<McpServer> server;
  std::string key;
  Registration(std::shared_ptr<McpServer> server, std::string key) : server(std::move(server)), key(std::move(key)) {}
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() {
    McpServerState& state = server->state;
    state.running_calls.erase(key);
    std::erase_if(state.job_calls, [&](const auto& entry) { return entry.second == key; });
  }
};

asio::awaitable<Result<Json>> run_compress_tool(ToolCall call, JobOptions options, CancelReceiver cancel) {
  const std::string key = call_key(call.id);
  Registration registration(call.server, key);
  McpProgressReporter reporter(call.server, key, std::move(call.progress_token));
  Result<Report> outcome = co_await run_compress_job(std::move(options), &reporter, std::move(cancel), call.server->clock);
  if (!outcome) co_return std::move(outcome).error();
  co_return report_json(outcome.value());
}

}  // namespace

double mcp_job_progress(const std::vector<std::uint8_t>& finished, const std::vector<std::uint8_t>& percents) {
  double running = -0.0;
  std::size_t done = 0;
  for (std::size_t i = 0; i < finished.size(); ++i) {
    if (finished[i]) {
      ++done;
    } else if (i < percents.size()) {
      running += static_cast<double>(percents[i]) / 100.0;
    }
  }
  return running + static_cast<double>(done);
}

void send_mcp_job_progress(McpServer& server, const std::optional<Json>& token,
                           const std::vector<std::uint8_t>& finished, const std::vector<std::uint8_t>& percents,
                           const std::string& job_id) {
  if (!token) return;
  std::size_t done = 0;
  for (std::uint8_t flag : finished) done += flag ? 1 : 0;
  Json params = Json::object();
  params["progressToken"] = *token;
  params["progress"] = mcp_job_progress(finished, percents);
  params["total"] = static_cast<std::uint64_t>(finished.size());
  params["message"] =
      "Job " + job_id + ": " + std::to_string(done) + " of " + std::to_string(finished.size()) + " files done";
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["method"] = "notifications/progress";
  message["params"] = std::move(params);
  write_mcp_message(server, message);
}

McpProgressReporter::McpProgressReporter(std::shared_ptr<McpServer> server, std::string call_key,
                                         std::optional<Json> token)
    : server_(std::move(server)), call_key_(std::move(call_key)), token_(std::move(token)) {}

void McpProgressReporter::on_job_event(const JobEvent& event) {
  std::visit(Overloaded{
                 [&](const job_event::Files& files) {
                   job_id_ = std::string(files.job_id);
                   server_->state.job_calls[job_id_] = call_key_;
                   finished_.assign(files.files->size(), 0);
                   percents_.assign(files.files->size(), 0);
                   send_mcp_job_progress(*server_, token_, finished_, percents_, job_id_);
                 },
                 [&](const job_event::FileProgress& progress) {
                   if (progress.index < percents_.size()) {
                     percents_[progress.index] = static_cast<std::uint8_t>(progress.percent > 100 ? 100 : progress.percent);
                   }
                   send_mcp_job_progress(*server_, token_, finished_, percents_, job_id_);
                 },
                 [&](const job_event::FileDone& done) {
                   if (done.index < finished_.size()) finished_[done.index] = 1;
                   send_mcp_job_progress(*server_, token_, finished_, percents_, job_id_);
                 },
                 [](const auto&) {},
             },
             event);
}

void start_compress_tool(ToolCall call) {
  std::shared_ptr<McpServer> server = call.server;
  Result<JobOptions> options = job_options_from_arguments(call.arguments);
  if (!options) {
    // Refused before anything is registered: both maps stay as they were.
    finish_tool_call(*server, call.id, std::move(options).error());
    return;
  }
  // Registered here, before the task runs, so a cancel on the very next line finds the call.
  auto [sender, receiver] = make_cancel_signal();
  server->state.running_calls.insert_or_assign(call_key(call.id), std::move(sender));
  Json id = call.id;
  spawn_tool_work(server, std::move(id), run_compress_tool(std::move(call), std::move(options).value(), std::move(receiver)));
}

}  // namespace vellamora
