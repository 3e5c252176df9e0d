#include "mcp/compress_tool.h"

#include <algorithm>
#include <utility>

#include "base/overloaded.h"
#include "base/utf8.h"
#include "job/job.h"
#include "mcp/compress_arguments.h"
#include "mcp/jsonrpc.h"
#include "mcp/tool_result.h"
#include "mcp/tools.h"
#include "output/report.h"
#include "output/results.h"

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

// The registration is the task's own from the start, so a call that never starts (refused, or
// cancelled while it waited for its turn) leaves the maps as well.
asio::awaitable<Result<Report>> run_compress_tool(ToolCall call, JobOptions options, CancelReceiver cancel,
                                                  std::unique_ptr<Registration> registration) {
  const std::string key = call_key(call.id);
  McpProgressReporter reporter(call.server, key, std::move(call.progress_token), call.gate);
  Result<Report> outcome =
      co_await run_compress_job(std::move(options), &reporter, std::move(cancel), call.server->clock, call.access.get());
  reporter.flush();  // the last value reached goes out before the answer
  registration.reset();  // out of both maps before the answer
  co_return outcome;
}

void answer_report(McpServer& server, const Json& id, McpEra era, Report report) {
  write_report_tool_result(server, id, era, report);
}

// Gathers one line's bytes and hands them on in large pieces.
class PieceWriter {
 public:
  explicit PieceWriter(McpServer& server) : server_(server) {}
  std::string& buffer() { return buffer_; }
  void add(std::string_view bytes) {
    buffer_ += bytes;
    flush_when_full();
  }
  // Bytes too large to gather: what is gathered goes first.
  void write_through(std::string_view bytes) {
    flush();
    server_.write(bytes);
  }
  // After bytes were put in buffer() directly.
  void flush_when_full() {
    if (buffer_.size() >= kPiece) flush();
  }
  void flush() {
    if (buffer_.empty()) return;
    server_.write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  McpServer& server_;
  std::string buffer_;
};

// `text` as the inside of a JSON string, escaped as the writer escapes (short forms for the
// usual control characters, \u00xx for the others, everything else raw), without a tree.
void append_string_body(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Only our own JSON text comes here, valid UTF-8; anything else goes the writer's own way,
  // which replaces what is not.
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (!ascii && !is_valid_utf8(text)) {
    const std::string quoted = json_compact(Json(std::string(text)));
    out.append(quoted, 1, quoted.size() - 2);
    return;
  }
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

// The compact form of indented JSON text given a piece at a time: its white space outside
// strings goes, which is all that tells the two forms apart.
class CompactFromIndented {
 public:
  // Copies runs of bytes at once: most of the text is inside strings or is indentation.
  void append(std::string_view indented, std::string& out) {
    const char* p = indented.data();
    const char* end = p + indented.size();
    while (p < end) {
      if (escaped_) {
        out += *p++;
        escaped_ = false;
      } else if (in_string_) {
        const char* run = p;
        while (p < end && *p != '"' && *p != '\\') ++p;
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        out += *p;
        if (*p == '"') in_string_ = false;
        else escaped_ = true;
        ++p;
      } else if (*p == ' ' || *p == '\n') {
        ++p;
      } else {
        const char* run = p;
        while (p < end && *p != ' ' && *p != '\n' && *p != '"') ++p;
        out.append(run, static_cast<std::size_t>(p - run));
        if (p < end && *p == '"') {
          out += '"';
          in_string_ = true;
          ++p;
        }
      }
    }
  }

 private:
  bool in_string_ = false;
  bool escaped_ = false;
};

}  // namespace

McpProgressReporter::McpProgressReporter(std::shared_ptr<McpServer> server, std::string call_key,
                                         std::optional<Json> token, std::shared_ptr<const CallGate> gate)
    : server_(std::move(server)),
      call_key_(std::move(call_key)),
      token_(std::move(token)),
      gate_(std::move(gate)),
      pacer_(PaceSettings{server_->executor, server_->clock, kProgressInterval}, [this] { return send_if_risen(); }) {}

void McpProgressReporter::note_rise() {
  if (!token_) return;
  if (gate_ && gate_->cancelled) {
    pacer_.drop();
    return;
  }
  pacer_.changed();
}

void McpProgressReporter::flush() { pacer_.flush(); }

bool McpProgressReporter::send_if_risen() {
  if (!token_ || (gate_ && gate_->cancelled)) return false;
  const double value = running_.total() + static_cast<double>(done_);
  if (last_sent_ && !(value > *last_sent_)) return false;
  last_sent_ = value;
  // Written straight as the compact line the notification's tree would give.
  if (token_text_.empty()) token_text_ = json_compact(*token_);
  std::string line = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":)";
  line += token_text_;
  line += R"(,"progress":)";
  line += json_compact(Json(value));
  line += R"(,"total":)";
  line += std::to_string(finished_.size());
  line += R"(,"message":)";
  line += message_head_;
  line += std::to_string(done_);
  line += " of ";
  line += std::to_string(finished_.size());
  line += " files done\"}}\n";
  server_->write(line);
  return true;
}

void McpProgressReporter::on_job_event(const JobEvent& event) {
  std::visit(Overloaded{
                 [&](const job_event::Files& files) {
                   job_id_ = std::string(files.job_id);
                   message_head_ = json_compact(Json("Job " + job_id_ + ": "));
                   message_head_.pop_back();  // the closing quote comes after the counts
                   server_->state.job_calls[job_id_] = call_key_;
                   finished_.assign(files.files->size(), 0);
                   running_ = FileOrderSum(files.files->size());
                   done_ = 0;
                   note_rise();
                 },
                 [&](const job_event::FileProgress& progress) {
                   if (progress.index >= finished_.size() || finished_[progress.index]) return;
                   // Only a finish takes a file to a whole one.
                   const auto percent = static_cast<std::uint8_t>(std::min<std::uint32_t>(progress.percent, 99));
                   const bool rises = percent > running_.percent(progress.index);
                   running_.set(progress.index, percent);
                   if (rises) note_rise();
                 },
                 [&](const job_event::FileDone& done) {
                   if (done.index >= finished_.size() || finished_[done.index]) return;
                   finished_[done.index] = 1;
                   ++done_;
                   running_.set(done.index, 0);
                   note_rise();
                 },
                 [](const auto&) {},
             },
             event);
}

void write_report_tool_result(McpServer& server, const Json& id, McpEra era, const Report& report) {
  PieceWriter out(server);
  out.add(R"({"jsonrpc":"2.0","id":)");
  out.add(json_compact(id));
  out.add(R"(,"result":{)");
  if (era == McpEra::modern) out.add(R"("resultType":"complete",)");
  out.add(R"("content":[{"type":"text","text":")");
  // The indented text as a JSON string, escaped by the writer's own rules; the report text's
  // final line end is not part of it. The compact form is made from the same pieces and kept
  // for structuredContent, so the report is written once: it is a little more than half the
  // indented text's size.
  bool line_end_held = false;
  std::string structured;
  CompactFromIndented compact;
  write_report_text(report, [&](std::string_view piece) {
    compact.append(piece, structured);
    if (line_end_held) out.add("\\n");
    line_end_held = !piece.empty() && piece.back() == '\n';
    if (line_end_held) piece.remove_suffix(1);
    append_string_body(piece, out.buffer());
    out.flush_when_full();
    return true;
  });
  out.add(R"("}],"structuredContent":)");
  out.write_through(structured);
  std::string().swap(structured);
  out.add(",\"isError\":false");
  if (era == McpEra::modern) {
    out.add(",");
    out.add(modern_result_meta_member());
  }
  out.add("}}\n");
  out.flush();
}

void start_compress_tool(ToolCall call) {
  std::shared_ptr<McpServer> server = call.server;
  Result<JobOptions> options = job_options_from_arguments(std::move(call.arguments));
  if (!options) {
    // Refused before anything is registered: both maps stay as they were.
    finish_tool_call(*server, call.id, call.era, std::move(options).error());
    return;
  }
  // Registered here, before the task runs, so a cancel on the very next line finds the call.
  std::optional<CallStart> start = start_call(call, server->compress_turns);
  if (!start) return;
  auto [sender, receiver] = make_cancel_signal();
  server->state.running_calls.insert_or_assign(call_key(call.id), std::move(sender));
  auto registration = std::make_unique<Registration>(server, call_key(call.id));
  Json id = call.id;
  const McpEra era = call.era;
  spawn_tool_work<Report>(std::move(*start), std::move(id), era,
                          run_compress_tool(std::move(call), std::move(options).value(), std::move(receiver),
                                            std::move(registration)),
                          answer_report, OnCancel::leave_to_task);
}

}  // namespace vellamora
