// MCP tool calls through the server's own line handling, against the stand-in app: what a
// cancelled call still sends, and which call a cancel reaches when ids and jobs are reused.

#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "client/session.h"
#include "mcp/mcp_testing.h"
#include "mcp/server.h"
#include "mcp/tools.h"
#include "support.h"

namespace vellamora::testing {
namespace {

// Tests here feed JSON-RPC lines to a server in the test's own process and drive its io_context by
// hand. They then compare three views: the lines it answered, the messages the app logged, and the
// turns and bytes the server still holds. The fixture writes the app's scenario, in which an array
// under "compress" gives successive calls their scripts in order. Limits are set only while no
// call is open. Waits are bounded, so an event that never comes fails a test instead of hanging
// it.
Json send(Json message) { return {{"send", std::move(message)}}; }

class McpCalls : public AppLinkTest {
 protected:
  void SetUp() override {
    // Has to come first: path() builds on the folder that the base creates, and the clip is
    // written into it.
    AppLinkTest::SetUp();
    clip_ = path("clip.mov");
    std::ofstream(std::filesystem::u8path(clip_)) << "video bytes";
  }

  Json item() const { return {{"id", "f1"}, {"path", clip_}, {"mediaType", "video"}}; }
  Json accepted(const char* job_id) const {
    return send({{"type", "accepted"}, {"jobId", job_id}, {"files", Json::array({item()})}});
  }
  static Json file_status(const char* status) {
    return send({{"type", "file"}, {"item", {{"id", "f1"}, {"status", status}, {"savedPath", "/o/clip.mp4"}}}});
  }
  // A job that runs until the app is asked to cancel it.
  Json cancellable(const char* job_id) const {
    // The 30 sent here reaches an MCP client as 0.3. The last two lines stay behind the waitFor,
    // so the job reports its end only in response to a cancel.
    return {{"lines", Json::array({accepted(job_id), send({{"type", "progress"}, {"id", "f1"}, {"progress", 30}}),
                                   Json{{"waitFor", "cancel"}}, file_status("cancelled"), send({{"type", "done"}})})}};
  }
  // The delay comes after the accepted line, so with a long one the job is already known by its id
  // while it goes on.
  Json finishing(const char* job_id, int delay_ms = 0) const {
    return {{"lines", Json::array({accepted(job_id), Json{{"delayMs", delay_ms}}, file_status("done"),
                                   send({{"type", "done"}})})}};
  }

  // `compress_entries` is one script, or an array of scripts handed out one per compress request:
  // with j1 and j2, the first call becomes job j1 and the second j2.
  void start_with_jobs(Json compress_entries, const Json& other_requests = Json::object()) {
    auto preset = [](const char* id, const char* name, const char* media) {
      // compress_call passes inputs and no preset, so there is one default for each media type.
      return Json{{"id", id}, {"name", name}, {"mediaType", media}, {"isDefault", true},
                  {"output", {{"saveLocation", "sameFolder"}}}};
    };
    Json settings = {{"presets", Json::array({preset("v", "Standard", "video"), preset("i", "Small", "image"),
                                              preset("a", "Podcast", "audio")})},
                     {"output", {{"skipLargerOutputs", false}, {"preserveFolderStructure", false},
                                 {"replaceOriginalFiles", false}, {"useHardwareAcceleration", false},
                                 {"reachTargetSizesWithoutAcceleration", false}}}};
    Json scenario = {{"settings", settings},
                     {"requests", {{"expand", {{"reply", {{"type", "expanded"}, {"files", Json::array({item()})}}}}},
                                   {"compress", std::move(compress_entries)}}}};
    // Merged last, so a request type named here replaces an entry of the same name from above.
    for (const auto& request : other_requests.items()) scenario["requests"][request.key()] = request.value();
    start_app(scenario);
  }

  // Tasks that a line starts advance only while run_until or run_to_end runs the io_context, so
  // several lines in a row arrive before any of them gets further.
  void line(const std::string& text) { handle_mcp_line(recording_.server, text); }
  // `id` goes in as raw JSON: "7" becomes the number 7, and a string id would need quotes of its
  // own. `meta` lands inside params, behind the arguments object, so it has to begin with a comma.
  // The path passes through json_compact because a Windows path has backslashes to escape.
  std::string compress_call(const std::string& id, const std::string& meta = "") const {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":"compress","arguments":{"inputs":[)" +
           json_compact(Json(clip_)) + "]}" + meta + "}}";
  }
  // Unlike the cancelled notification, this is a call with an id of its own: it gets an answer,
  // and names the job instead of the request.
  static std::string cancel_compression(const std::string& job_id, int id) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":"cancel_compression","arguments":{"jobId":")" + job_id + R"("}}})";
  }

  // Runs the server's tasks until `done` holds (at most `limit`).
  bool run_until(const std::function<bool()>& done,
                 std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
    // `done` is tested before anything runs, so a condition that already holds costs no time. One
    // that never holds turns this into a plain run for `limit`, whose false result the tests
    // ignore.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // An io_context that ran out of work stays stopped and run_for would return at once, so each
      // slice starts with a restart.
      recording_.io.restart();
      recording_.io.run_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Runs until every task has ended.
  void run_to_end() {
    recording_.io.restart();
    recording_.io.run_for(std::chrono::seconds(20));
    // run_for returns early once no work is left, and only then is the io_context stopped. If the
    // 20 s pass with a task still pending, stopped() is false.
    EXPECT_TRUE(recording_.io.stopped()) << "a task still runs";
  }
  // Tests wait for this before they cancel or send a second call, because a job can be named only
  // after the app's accepted line has been handled.
  bool job_known(const std::string& job_id) const { return recording_.server->state.job_calls.count(job_id) > 0; }
  std::vector<Json> lines() const {
    std::vector<Json> out;
    for (std::size_t i = 0; i < recording_.lines.size(); ++i) out.push_back(recording_.line(i));
    return out;
  }
  // Counts from the log file that the app's process writes, which may lag behind the server; hence
  // the wait_for around it in the tests.
  int cancels_received() const {
    int count = 0;
    for (const Json& message : received()) count += message.value("type", "") == "cancel";
    return count;
  }

  RecordingServer recording_;
  std::string clip_;
};

TEST_F(McpCalls, ACancelledCompressCallSendsNothingMoreAndItsJobStops) {
  start_with_jobs(cancellable("j1"));
  line(compress_call("7", R"(,"_meta":{"progressToken":"p"})"));
  ASSERT_TRUE(run_until([&] { return recording_.lines.size() == 2; }));  // 0.0 and 0.3
  line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7,"reason":"enough"}})");
  run_to_end();
  // Still the two lines from before the cancel: the app goes on to report the file as cancelled
  // and the job as done, but neither becomes an answer.
  ASSERT_EQ(recording_.lines.size(), 2u);
  EXPECT_EQ(lines()[1]["params"]["progress"], 0.3);
  EXPECT_TRUE(wait_for([&] { return cancels_received() == 1; }));
  const McpServerState& state = recording_.server->state;
  // All three tables have to be empty, or a later call that reuses id 7 could be confused with
  // this one.
  EXPECT_TRUE(state.running_calls.empty() && state.job_calls.empty() && state.open_calls.empty());
}

TEST_F(McpCalls, ANullProgressTokenAsksForNoProgress) {
  start_with_jobs(finishing("j1"));
  line(compress_call("1", R"(,"_meta":{"progressToken":null})"));
  run_to_end();
  // A token that counted would add progress lines, such as the 0.0 in the test above. A single
  // line means that only the answer went out.
  ASSERT_EQ(recording_.lines.size(), 1u);
  EXPECT_EQ(lines()[0]["result"]["structuredContent"]["status"], "ok") << recording_.lines[0];
}

TEST_F(McpCalls, AnEndedCallsJobIsNoLongerReachedThroughItsReusedId) {
  start_with_jobs(Json::array({finishing("j1"), cancellable("j2")}));
  line(compress_call("5"));
  run_to_end();
  ASSERT_EQ(recording_.lines.size(), 1u);
  // Id 5 is free again, since the first call has been answered. This one takes the second script
  // and becomes j2.
  line(compress_call("5"));
  ASSERT_TRUE(run_until([&] { return job_known("j2"); }));
  // If j1 still led to request id 5, this would stop j2, which now runs under that id.
  line(cancel_compression("j1", 10));
  line(cancel_compression("j2", 11));
  run_to_end();
  std::vector<Json> answers = lines();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[1]["result"]["structuredContent"], (Json{{"jobId", "j1"}, {"cancelled", false}}));
  EXPECT_EQ(answers[2]["result"]["structuredContent"], (Json{{"jobId", "j2"}, {"cancelled", true}}));
  EXPECT_EQ(answers[3]["id"], 5);
  // A job stopped through the tool still answers its compress call, with status "cancelled"; a
  // call cancelled by notification stays silent.
  EXPECT_EQ(answers[3]["result"]["structuredContent"]["status"], "cancelled");
}

TEST_F(McpCalls, TheLaterOfTwoCallsWithOneIdTakesTheCancel) {
  // The earlier job goes on for a while by itself; only the later one waits to be cancelled.
  start_with_jobs(Json::array({finishing("j1", 2500), cancellable("j2")}));
  line(compress_call("5"));
  // The second call may only go out once j1 is taken, or the two calls could receive their scripts
  // in the other order.
  ASSERT_TRUE(run_until([&] { return job_known("j1"); }));
  line(compress_call("5"));
  ASSERT_TRUE(run_until([&] { return job_known("j2"); }));
  line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})");
  run_to_end();
  // The earlier call answers with its finished job; the later one was cancelled and answers nothing.
  ASSERT_EQ(recording_.lines.size(), 1u);
  EXPECT_EQ(lines()[0]["result"]["structuredContent"]["jobId"], "j1");
  EXPECT_EQ(lines()[0]["result"]["structuredContent"]["status"], "ok");
  EXPECT_TRUE(wait_for([&] { return cancels_received() == 1; }));
  // The cancel went on the connection whose job was j2, the second compress.
  std::vector<Json> log_entries = log();
  int cancel_conn = 0;
  std::vector<int> compress_conns;
  for (const Json& entry : log_entries) {
    if (!entry.contains("message")) continue;
    const std::string type = entry["message"].value("type", "");
    if (type == "compress") compress_conns.push_back(entry.value("conn", 0));
    if (type == "cancel") cancel_conn = entry.value("conn", 0);
  }
  ASSERT_EQ(compress_conns.size(), 2u);
  // The log keeps the order of arrival, so index 1 is the later compress. A cancel that never came
  // would leave cancel_conn at 0.
  EXPECT_EQ(cancel_conn, compress_conns[1]);
}

std::string get_queue_call(int id, const std::string& padding = "") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":"get_queue","arguments":{"pad":")" +
         padding + R"("}}})";
}

// Every value of a get_queue_call line: the message, jsonrpc, id, method, params, name,
// arguments and pad.
constexpr std::size_t kGetQueueValues = 8;

TEST_F(McpCalls, ConnectionsPastTheirPoolWaitInArrivalOrderWithinTheBudgetOfCalls) {
  start_app({{"requests", {{"getQueue", {{"lines", Json::array({Json{{"delayMs", 300}},
                                                               Json{{"type", "queue"}, {"items", Json::array()}}})}}}}}});
  const std::string small = get_queue_call(1);
  // Taken from the server's own charge function, so the budget below can be stated in calls and
  // keeps fitting if the charge per byte or value changes.
  const std::size_t each = mcp_call_charge(small.size(), kGetQueueValues);
  // Room for three small calls at once, not for the large one beside two of them.
  McpLimits limits;
  limits.other_connections = 1;
  limits.call_bytes = 3 * each;
  recording_.set_limits(limits);
  McpServer& server = *recording_.server;
  line(get_queue_call(1));
  line(get_queue_call(2));
  line(get_queue_call(3, std::string(2000, 'x')));
  // Calls 1 and 2 hold 2 * each, which leaves one `each`. Call 3 is 2000 bytes longer than that
  // allows, so it is turned away at once and holds nothing.
  EXPECT_EQ(server.calls.held(), 2 * each);
  line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
  // Out of the queue at once, whatever else waits.
  EXPECT_EQ(server.other_turns.waiting(), 0u);
  // Fits whether or not call 2 has given back its share yet: calls 1, 2 and 4 together come to
  // exactly 3 * each.
  line(get_queue_call(4));
  std::size_t most_held = 0;
  ASSERT_TRUE(run_until([&] {
    // Sampled between slices of 10 ms, while each getQueue takes the app 300 ms, so two
    // connections at once would show up here.
    most_held = std::max(most_held, server.other_turns.held());
    return recording_.lines.size() == 3;
  }));
  run_to_end();
  EXPECT_EQ(most_held, 1u);
  std::vector<Json> answers = lines();
  ASSERT_EQ(answers.size(), 3u);
  // The refusal needs no app, so it overtakes call 1, which arrived earlier but has to wait for
  // its reply.
  EXPECT_EQ(answers[0]["id"], 3);
  EXPECT_EQ(answers[0]["result"]["structuredContent"],
            (Json{{"status", "error"}, {"code", "appUnavailable"},
                  {"message", "Too many calls are waiting for Vellamora. Try again later."}}));
  EXPECT_EQ(answers[1]["id"], 1);
  EXPECT_EQ(answers[2]["id"], 4);
  EXPECT_EQ(answers[2]["result"]["structuredContent"]["type"], "queue");
  // Whatever ended each call, it holds nothing afterwards.
  EXPECT_EQ(server.other_turns.held(), 0u);
  EXPECT_EQ(server.other_turns.waiting(), 0u);
  EXPECT_EQ(server.calls.held(), 0u);
  EXPECT_TRUE(server.state.open_calls.empty());
  EXPECT_TRUE(wait_for([&] { return count_events("closed") == count_events("open"); }));
  int asked = 0;
  for (const Json& message : received()) asked += message.value("type", "") == "getQueue";
  // Calls 1 and 4: the refused call and the one cancelled in the queue never reached the app.
  EXPECT_EQ(asked, 2);
  // The refused call's failure is logged; the cancelled call said nothing, not even there.
  std::vector<std::string> failures;
  for (const auto& [level, text] : recording_.logs) {
    if (text.starts_with("tool failed")) failures.push_back(text);
  }
  EXPECT_EQ(failures, std::vector<std::string>{
                          "tool failed (appUnavailable): Too many calls are waiting for Vellamora. Try again later."});
}

TEST_F(McpCalls, FailedCallsGiveBackWhatTheyHeld) {
  // No app at all: every call fails, after its connection was refused.
  McpLimits limits;
  limits.other_connections = 2;
  recording_.set_limits(limits);
  // With two turns for five calls, the later ones get theirs only if the failed calls before them
  // give them back.
  for (int id = 1; id <= 5; ++id) line(get_queue_call(id));
  line(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"get_history","arguments":{"limit":0}}})");
  run_to_end();
  ASSERT_EQ(recording_.lines.size(), 6u);
  McpServer& server = *recording_.server;
  EXPECT_EQ(server.other_turns.held(), 0u);
  EXPECT_EQ(server.other_turns.waiting(), 0u);
  EXPECT_EQ(server.calls.held(), 0u);
  EXPECT_TRUE(server.state.open_calls.empty());
}

// Cancelled while it waits on the app, a call stops at once: it closes its connection, gives
// back its turn and sends nothing at all, wherever it was waiting. Each of these waits would
// outlast the run.
class McpCancelledWaits : public McpCalls {
 protected:
  // Sends a get_queue call and cancels it once the app has received `count` messages of type
  // `waited_for` (none: after a while).
  void cancel_while_waiting(const char* waited_for, int count) {
    line(get_queue_call(1));
    if (count > 0) {
      // A failed ASSERT leaves only this helper, not the test that called it.
      ASSERT_TRUE(run_until([&] {
        int seen = 0;
        for (const Json& message : received()) seen += message.value("type", "") == waited_for;
        return seen >= count;
      }));
    } else {
      // Nothing logs a client that is stuck before a busy pipe, so there is no event to wait for
      // and a fixed time has to do.
      run_until([] { return false; }, std::chrono::milliseconds(600));
    }
    line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
    run_to_end();
    EXPECT_TRUE(recording_.lines.empty());
    for (const auto& [level, text] : recording_.logs) EXPECT_FALSE(text.starts_with("tool failed")) << text;
    McpServer& server = *recording_.server;
    EXPECT_EQ(server.other_turns.held(), 0u);
    EXPECT_EQ(server.calls.held(), 0u);
    EXPECT_TRUE(server.state.open_calls.empty());
  }
};

TEST_F(McpCancelledWaits, ForItsReply) {
  // No message of type "nothing" is ever sent, so the script stops here and the reply never comes.
  start_app({{"requests", {{"getQueue", {{"lines", Json::array({Json{{"waitFor", "nothing"}}})}}}}}});
  cancel_while_waiting("getQueue", 1);
  EXPECT_TRUE(wait_for([&] { return count_events("closed") == count_events("open"); }));
}

TEST_F(McpCancelledWaits, ForTheAppToBeReady) {
  start_app({{"requests",
              {{"hello", {{"repeat", 1000000}, {"reply", {{"type", "hello"}, {"protocol", 3}, {"tools", {{"ready", false}}}}}}}}}});
  // A second hello shows that the server saw "ready": false and asked again, so the cancel lands
  // in its repeated waiting and not in the first exchange.
  cancel_while_waiting("hello", 2);
  EXPECT_TRUE(wait_for([&] { return count_events("closed") == count_events("open"); }));
}

TEST_F(McpCancelledWaits, ForABusyPipe) {
  // Opened and closed connections are not compared here: on Linux the busy pipe is a bare socket
  // that logs nothing.
  make_pipe_busy();
  cancel_while_waiting("", 0);
  remove_busy_pipe();
}

// A compress job holds its connection for as long as it runs; the other tools take turns of
// their own meanwhile.
TEST_F(McpCalls, RunningJobsHoldNoTurnOfTheOtherTools) {
  start_with_jobs(Json::array({cancellable("j1")}));
  McpLimits limits;
  limits.compress_connections = 1;
  limits.other_connections = 1;
  recording_.set_limits(limits);
  line(compress_call("1"));
  ASSERT_TRUE(run_until([&] { return job_known("j1"); }));
  line(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_capabilities"}})");
  // With a pool shared by all tools, this answer could not come before j1 ends, and j1 ends only
  // when cancelled further down.
  ASSERT_TRUE(run_until([&] { return recording_.lines.size() == 1; }));
  EXPECT_EQ(lines()[0]["id"], 2);
  EXPECT_EQ(recording_.server->compress_turns.held(), 1u);
  line(cancel_compression("j1", 3));
  run_to_end();
  EXPECT_EQ(recording_.server->compress_turns.held(), 0u);
  EXPECT_EQ(recording_.server->other_turns.held(), 0u);
}

// As many connections as each pool has turns reach the app at once, and not one more.
TEST_F(McpCalls, EightJobsAndThirtyTwoOtherCallsAtTheAppAtOnce) {
  Json jobs = Json::array();
  // One job more than the eight turns. The temporary string lives until cancellable returns, by
  // which time the id has been copied into the Json.
  for (int i = 0; i < 9; ++i) jobs.push_back(cancellable(("j" + std::to_string(i)).c_str()));
  start_with_jobs(jobs, {{"getQueue", {{"lines", Json::array({Json{{"waitFor", "nothing"}}})}}}});
  McpServer& server = *recording_.server;
  // Ids 100 to 108 stay clear of the 1 to 33 used below, so each notification matches exactly one
  // call.
  for (int i = 0; i < 9; ++i) line(compress_call(std::to_string(100 + i)));
  for (int id = 1; id <= 33; ++id) line(get_queue_call(id));
  ASSERT_TRUE(run_until([&] { return server.compress_turns.held() == 8 && server.other_turns.held() == 32; }));
  // Both pools are full by now; the extra 300 ms give a ninth job or a 33rd call the time to slip
  // through if the limits did not hold.
  run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(server.compress_turns.held(), 8u);
  EXPECT_EQ(server.compress_turns.waiting(), 1u);
  EXPECT_EQ(server.other_turns.held(), 32u);
  EXPECT_EQ(server.other_turns.waiting(), 1u);
  for (int id = 1; id <= 33; ++id) {
    line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + std::to_string(id) + "}}");
  }
  for (int i = 0; i < 9; ++i) {
    line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + std::to_string(100 + i) + "}}");
  }
  run_to_end();
  EXPECT_EQ(server.compress_turns.held(), 0u);
  EXPECT_EQ(server.other_turns.held(), 0u);
  EXPECT_EQ(server.calls.held(), 0u);
}

TEST_F(McpCalls, AppLinesPastTheBudgetOfAllConnectionsAreTooLong) {
  start_app({{"requests", {{"getQueue", {{"reply", {{"type", "queue"}, {"pad", std::string(512 * 1024, 'x')}}}}}}}});
  McpLimits limits;
  limits.app_line_bytes = 256 * 1024;
  recording_.set_limits(limits);
  line(get_queue_call(1));
  run_to_end();
  // Bytes counted for the line that was refused have to be returned as well, or each failure would
  // shrink the budget for later calls.
  EXPECT_EQ(recording_.server->app_lines.held(), 0u);
  // The same reply of 512 KiB now passes under the default limits, which shows that the budget
  // caused the first failure and not the reply itself.
  recording_.set_limits(McpLimits{});
  line(get_queue_call(2));
  run_to_end();
  EXPECT_EQ(recording_.server->app_lines.held(), 0u);
  std::vector<Json> answers = lines();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["result"]["structuredContent"]["message"], "Vellamora sent an invalid message.");
  EXPECT_EQ(answers[1]["result"]["structuredContent"]["pad"].get<std::string>().size(), 512u * 1024);
}

}  // namespace
}  // namespace vellamora::testing
