/*
 * Checks that reading an app line straight from its text gives the same record or error as parsing
 * it into a value first. Lines come from the end-to-end case files, from fuzz corpora if present,
 * and from a handwritten list, and a seeded generator damages copies of them. Each line goes
 * through the event readers and the reply readers alike, whatever it was written for, and tallies
 * show that events, replies and broken lines were all met. A last test pins exact field values,
 * because agreement alone would not notice both paths being wrong in the same way.
 */
#include "job/job_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/app_errors.h"
#include "client/app_line.h"

namespace vellamora {
namespace {

// What the tree path makes of a line: the record the run acts on, or the error.
template <class T>
bool same_outcome(const Result<T>& a, const Result<T>& b) {
  // This must come first: the line below dereferences both results, and the one after it asks both
  // for their error.
  if (a.ok() != b.ok()) return false;
  if (a.ok()) return *a == *b;
  // Errors count as equal when message, code word and exit code match; any other difference
  // between them goes unnoticed here.
  return a.error().message == b.error().message && a.error().code_word() == b.error().code_word() &&
         a.error().exit_code == b.error().exit_code;
}

// The reference for events: decode the whole line, then pick the fields from the value. A line
// that does not decode keeps its decoding error, which read_job_message has to reproduce.
Result<JobMessage> event_through_tree(const std::string& line) {
  Result<Json> value = decode_app_line(line);
  if (!value) return std::move(value).error();
  return job_message_from_value(*value);
}

// The reference for replies. The error check has to precede the field reading, because
// files_reply_from_value cannot report an error: {"type":"error","files":[{"id":"a"}]} would come
// out as an ordinary list of one file.
Result<FilesReply> reply_through_tree(const std::string& line) {
  Result<Json> value = decode_app_line(line);
  if (!value) return std::move(value).error();
  if (is_error_reply(*value)) return app_error_from_reply(*value);
  return files_reply_from_value(*value);
}

// Tallies over a set of lines, so a comparison is known to have met the cases it is about.
struct Taken {
  // One line can raise two tallies: {"type":"done"} is an event and, taken as a reply, a record
  // with empty lists, so both events and replies go up.
  int events = 0;
  int replies = 0;
  // Lines that do not decode at all; error replies and unknown event types are not counted here.
  int broken = 0;
};

// The text reader takes exactly the lines whose parsed value is one of the five events, or a
// reply that is not an error, and reads them as the tree path does; the run's readers give
// the tree path's record or its error for every line.
void expect_agreement(const std::string& line, Taken& taken) {
  // Shortened for the failure messages alone; the readers below get the full line.
  const std::string shown = line.size() > 300 ? line.substr(0, 300) + "..." : line;

  Result<JobMessage> tree_event = event_through_tree(line);
  std::optional<JobMessage> text_event = job_message_from_text(line);
  // Other is a successful outcome on the tree path but a refusal on the text path, so it has to
  // count as not taken, just like a line that fails to decode.
  bool acted_on = tree_event.ok() && !std::holds_alternative<job_message::Other>(*tree_event);
  EXPECT_EQ(text_event.has_value(), acted_on) << "event line: " << shown;
  // The expectation above does not stop the function when it fails, so both sides are checked
  // again before they are dereferenced.
  if (text_event && tree_event) {
    EXPECT_TRUE(*text_event == *tree_event) << "event line: " << shown;
  }
  // Runs for refused lines too, so the fallback through the parsed value is covered, including
  // Other and the exact error of a broken line.
  EXPECT_TRUE(same_outcome(read_job_message(line), tree_event)) << "event line: " << shown;

  Result<FilesReply> tree_reply = reply_through_tree(line);
  std::optional<FilesReply> text_reply = files_reply_from_text(line);
  // An error reply and a broken line both leave tree_reply without a value, and the text reader
  // must refuse both.
  EXPECT_EQ(text_reply.has_value(), tree_reply.ok()) << "reply line: " << shown;
  if (text_reply && tree_reply) {
    EXPECT_TRUE(*text_reply == *tree_reply) << "reply line: " << shown;
  }
  EXPECT_TRUE(same_outcome(read_files_reply(line), tree_reply)) << "reply line: " << shown;

  if (text_event) ++taken.events;
  if (text_reply) ++taken.replies;
  if (!decode_app_line(line)) ++taken.broken;
}

// Expects pairs separated by white space: "7b 0a" gives two bytes. Unseparated "7b0a" would be
// read as one number and leave the single byte 0a. Text that is not hex makes std::stoi throw.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  std::istringstream in(hex);
  std::string pair;
  while (in >> pair) bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
  return bytes;
}

// The lines one answer of the stand-in app sends, split as the session splits them.
void answer_lines(const Json& entry, std::vector<std::string>& lines) {
  // The direct reply is a line of its own and does not pass through the splitting below.
  if (const Json* reply = json_find(entry, "reply")) lines.push_back(json_compact(*reply));
  const Json* items = json_find(entry, "lines");
  if (!items || !items->is_array()) return;
  // Everything is joined before it is split, because raw items bring their own line ends or none:
  // raw {"type": followed by raw "done"} and a newline makes one line, not two.
  std::string stream;
  for (const Json& item : *items) {
    // An item with a "type" key is itself the message, even if it also has "send"; so is an item
    // that is not an object. The other keys are wrappers, tried in order, and an object with none
    // of them adds nothing.
    if (!item.is_object() || json_find(item, "type")) {
      stream += json_compact(item) + "\n";
    } else if (const Json* value = json_find(item, "send")) {
      stream += json_compact(*value) + "\n";
    } else if (const Json* crlf = json_find(item, "sendCrlf")) {
      stream += json_compact(*crlf) + "\r\n";
    } else if (const std::string* raw = json_string_at(item, "raw")) {
      stream += *raw;
    } else if (const std::string* hex = json_string_at(item, "rawHex")) {
      stream += from_hex(*hex);
    }
  }
  std::size_t start = 0;
  while (start < stream.size()) {
    // Empty lines between two newlines are kept, and a tail without a newline becomes the last
    // line. A stream that ends in a newline adds no empty line after it: "a\r\nb" and "a\r\nb\n"
    // both give "a" and "b".
    std::size_t end = stream.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(stream.substr(start));
      break;
    }
    std::string line = stream.substr(start, end - start);
    // Takes off one carriage return at most, so a second one stays in the line as data.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
}

// Every answer under a scenario's "requests", wherever it stands in a case file.
void scenario_lines(const Json& value, std::vector<std::string>& lines) {
  // Walks the whole document. An object under "requests" is read as answers and not searched
  // further; a "requests" of another kind is searched like any other member.
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key == "requests" && member.is_object()) {
        for (const auto& [type, answers] : member.items()) {
          // A request type maps either to a list of answers or to a single one.
          if (answers.is_array()) {
            for (const Json& entry : answers) answer_lines(entry, lines);
          } else {
            answer_lines(answers, lines);
          }
        }
      } else {
        scenario_lines(member, lines);
      }
    }
  } else if (value.is_array()) {
    for (const Json& element : value) scenario_lines(element, lines);
  }
}

// Binary mode keeps carriage returns and odd bytes as stored. A file that cannot be opened gives
// an empty string.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> case_lines() {
  std::vector<std::string> lines;
  const std::filesystem::path folder = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "tests" / "e2e" / "cases";
  // With the error code, a folder that cannot be opened yields no entries instead of throwing; the
  // test that calls this then stops on its check for an empty list.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".json") continue;
    JsonParseOutcome parsed = parse_json(file_bytes(entry.path()), 0, WideIntegers::AsFloat);
    // A case file that does not parse fails the test, yet the remaining files are still read.
    EXPECT_TRUE(parsed.ok()) << entry.path().string() << ": " << parsed.error;
    if (parsed.ok()) scenario_lines(*parsed.value, lines);
  }
  return lines;
}

// The fuzz targets' corpora, when a fuzz build has left them: each file whole and line by line.
std::vector<std::string> corpus_lines() {
  std::vector<std::string> lines;
  const std::filesystem::path folder = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "build" / "fuzz";
  // A missing folder is normal here and gives an empty list, which the caller accepts.
  std::error_code ec;
  for (const auto& corpus : std::filesystem::directory_iterator(folder, ec)) {
    // rfind with position 0 can match at the very start alone, so this is a prefix test.
    if (!corpus.is_directory() || corpus.path().filename().string().rfind("corpus-", 0) != 0) continue;
    for (const auto& file : std::filesystem::directory_iterator(corpus.path(), ec)) {
      std::string bytes = file_bytes(file.path());
      // The whole file goes in first, embedded newlines included. The loop then adds each piece
      // that a newline ends, so a file without any newline is added once.
      lines.push_back(bytes);
      std::size_t start = 0;
      for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(bytes.substr(start, end - start));
      }
    }
  }
  return lines;
}

// Lines written for the rules themselves: kinds, keys given twice, escapes, nesting, numbers
// at the edges, broken text.
std::vector<std::string> chosen_lines() {
  // The names count one enclosing object: 126 arrays inside {"x":...} make 127 levels. Placed
  // inside "item" the same text reaches 128, and the list as a whole covers 127, 128 and 129
  // levels.
  std::string deep_127 = std::string(126, '[') + std::string(126, ']');
  std::string deep_128 = std::string(127, '[') + std::string(127, ']');
  // 18446744073709551615 is the largest value a 64-bit unsigned field can hold; the next line is
  // one more and no longer fits.
  return {
      R"({"type":"progress","id":"a","progress":42})",
      R"({"type":"progress","id":"a","progress":150})",
      R"({"type":"progress","id":"a","progress":42.0})",
      R"({"type":"progress","id":"a","progress":-3})",
      R"({"type":"progress","id":"a","progress":-0})",
      R"({"type":"progress","id":"a","progress":1e2})",
      R"({"type":"progress","id":"a","progress":"42"})",
      R"({"type":"progress","id":"a","progress":null})",
      R"({"type":"progress","id":"a","progress":18446744073709551615})",
      R"({"type":"progress","id":"a","progress":18446744073709551616})",
      R"({"type":"progress","id":"a","progress":1e999})",
      R"({"type":"progress","id":"a","progress":)" + std::string(400, '9') + "}",
      R"({"type":"progress","id":7,"progress":5})",
      R"({"type":"progress","id":"a","id":7,"progress":5})",
      R"({"progress":5,"id":"a","type":"file","type":"progress"})",
      R"({"type":"progress","id":"a","progress":5,"progress":"x"})",
      R"({"ty\u0070e":"pr\u006fgress","\u0069d":"\u00e9","progress":5})",
      R"(  {"type" : "done" }  )",
      "{\"type\":\"done\"}\r",
      R"({"type":"done"}{})",
      R"({"type":"done"},)",
      R"({"type":"done")",
      R"({"type":"Done"})",
      R"({"type":null})",
      R"({})",
      R"([{"type":"done"}])",
      R"("done")",
      R"(5)",
      "",
      "   ",
      "{\"type\":\"progress\",\"id\":\"\xff\"}",
      "{\"type\":\"progress\",\"id\":\"caf\xc3\xa9\"}",
      "{\"type\":\"progress\",\"id\":\"a\x01\"}",
      R"({"type":"paused","paused":true})",
      R"({"type":"paused","paused":"true"})",
      R"({"type":"paused","paused":1})",
      R"({"type":"paused","paused":true,"paused":false})",
      R"({"type":"paused"})",
      R"({"type":"error","message":"No room.","code":"outputFolder"})",
      R"({"type":"error","message":5,"code":"nothing"})",
      R"({"type":"error","code":"accessDenied","code":1})",
      R"({"type":"file","item":{"id":"a","status":"done","savedPath":"/o/a.mp4","originalSize":10,"outputSize":4,"replacedOriginal":true}})",
      R"({"type":"file","item":{"id":"a","status":"failed","error":3,"message":"bad","originalSize":1.5e6,"outputSize":-3,"reason":""}})",
      R"({"type":"file","item":{"id":"a","status":"done","status":5,"savedPath":null,"error":"x"}})",
      R"({"type":"file","item":{"id":"a","replacedOriginal":"true","replacedOriginal":true}})",
      R"({"type":"file","item":{"id":"a"},"item":[1]})",
      R"({"type":"file","item":[{"id":"a"}]})",
      R"({"type":"file","item":{"id":"a","extra":)" + deep_127 + "}}",
      R"({"type":"file","item":{"id":"a","extra":)" + deep_128 + "}}",
      R"({"type":"progress","id":"a","x":)" + deep_127 + "}",
      R"({"type":"progress","id":"a","x":)" + deep_128 + "}",
      R"({"type":"progress","id":"a","x":{"y":[1,2,{"z":null}],"w":"\ud83d\ude00"}})",
      R"({"type":"progress","id":"a","x":"\ud83d"})",
      R"({"type":"expanded","files":[{"id":"a","path":"/v/a.mov","mediaType":"video","relativeDir":"d"},3,{"mediaType":7}],"unsupported":["x",1,"y"],"unreadable":[]})",
      R"({"files":[{"id":"a"}],"files":[{"id":"b","id":"c","path":5}]})",
      R"({"unreadable":[{"path":"/p","error":"gone"},3,{"path":1}],"unsupported":"x"})",
      R"({"unreadable":{},"files":null,"jobId":5})",
      R"({"jobId":"j1","jobId":"j2","files":[{"id":"a","path":"C:\\v\\clip.mov","mediaType":"video"}]})",
      R"({"type":"error","message":"Nothing there.","code":"noMedia","files":[{"id":"a"}]})",
      R"({"type":"error","type":"expanded","files":[]})",
      R"({"type":"Error","message":"x"})",
      R"([1,2,3])",
      R"(null)",
      R"({"files":[)" + deep_128 + "]}",
  };
}

// Damage of the kinds that move a line across the rules: bytes lost, added or changed, and
// pieces that add a key again, change a number's form or nest deeper.
std::string mutated(std::string line, std::mt19937& rng) {
  // The zero case avoids a modulo by zero when the line is empty. Plain modulo is used on a
  // generator whose sequence the standard fixes, whereas the standard distributions may differ
  // between libraries.
  auto pick = [&rng](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  // An array of single chars without a terminating zero, so sizeof is its element count. The bytes
  // from \xc3 on are not valid UTF-8 when they stand alone.
  static const char noise[] = {'{', '}', '[', ']', ',', ':', '"', '\\', ' ', '\r', '-', '.', 'e', '0', '9',
                               'u', 't', 'n', '\x01', '\xc3', '\xa9', '\xff'};
  static const char* pieces[] = {"\"type\":\"file\",", "\"type\":\"progress\",", "\"type\":\"done\",", "\"id\":\"f1\",",
                                 "\"item\":{\"id\":\"f1\"},", "\"progress\":", "\"files\":[],", "-0", "1.0", "1e999",
                                 "18446744073709551616", "50", "null", "true", "\"\\u00e9\"", "\"\\ud800\"",
                                 "[[[[[[[[[[]]]]]]]]]]", "{\"a\":[1,{}]}"};
  // One to three damages, each applied to the result of the one before.
  int damage = 1 + static_cast<int>(pick(3));
  for (int d = 0; d < damage; ++d) {
    // May equal the line's length: inserting there appends, while erasing and overwriting need an
    // existing byte and therefore check first.
    std::size_t at = pick(line.size() + 1);
    switch (pick(5)) {
      case 0:
        if (at < line.size()) line.erase(at, 1);
        break;
      case 1:
        line.insert(at, 1, noise[pick(sizeof noise)]);
        break;
      case 2:
        if (at < line.size()) line[at] = noise[pick(sizeof noise)];
        break;
      case 3:
        line.insert(at, pieces[pick(std::size(pieces))]);
        break;
      default: {
        // A piece of the line again, elsewhere in it: keys and values given twice.
        std::size_t from = pick(line.size());
        // Up to 24 bytes, cut short at the end of the line. For an empty line this is substr at 0,
        // which is allowed and gives an empty copy.
        std::string copy = line.substr(from, 1 + pick(24));
        line.insert(pick(line.size() + 1), copy);
        break;
      }
    }
  }
  return line;
}

TEST(JobMessages, ChosenLinesReadAsTheTreeReadsThem) {
  Taken taken;
  for (const std::string& line : chosen_lines()) expect_agreement(line, taken);
  // Without these checks the comparison would also pass if both paths refused every line.
  EXPECT_GT(taken.events, 0);
  EXPECT_GT(taken.replies, 0);
  EXPECT_GT(taken.broken, 0);
}

TEST(JobMessages, EndToEndAndCorpusLinesAndTheirMutationsReadAsTheTreeReadsThem) {
  std::vector<std::string> lines = case_lines();
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> corpus = corpus_lines();
  lines.insert(lines.end(), corpus.begin(), corpus.end());
  std::vector<std::string> chosen = chosen_lines();
  lines.insert(lines.end(), chosen.begin(), chosen.end());

  Taken taken;
  // The fixed seed repeats the same damage for the same lines in the same order. One generator
  // serves all lines, so adding a line, or a different directory order, changes the mutations of
  // those after it.
  std::mt19937 rng(1608);
  for (const std::string& line : lines) {
    expect_agreement(line, taken);
    // Each round starts again from the undamaged line, because mutated works on its own copy.
    for (int round = 0; round < 24; ++round) expect_agreement(mutated(line, rng), taken);
    // Stops after the first line with a disagreement instead of flooding the output. A failed
    // expectation in case_lines counts as well and ends the loop after one line.
    if (HasFailure()) return;
  }
  EXPECT_GT(taken.events, 0);
  EXPECT_GT(taken.replies, 0);
  EXPECT_GT(taken.broken, 0);
}

// What the rules give, beside agreeing: the last of a key given twice, a value of another kind
// as absent, an item that is not an object as one without keys.
TEST(JobMessages, ReadTheFieldsTheRunUses) {
  // A refused line turns into Other, so the comparison fails cleanly instead of dereferencing an
  // empty optional.
  auto event = [](const std::string& line) { return job_message_from_text(line).value_or(job_message::Other{}); };

  EXPECT_TRUE(event(R"({"progress":5,"id":"a","type":"file","type":"progress"})") ==
              JobMessage(job_message::Progress{"a", 5}));
  // 42.0 has a fraction, so the number reads as none while the event itself is still taken.
  EXPECT_TRUE(event(R"({"type":"progress","id":"a","progress":42.0})") ==
              JobMessage(job_message::Progress{"a", std::nullopt}));
  // The later id, 7, is not text and wipes out the earlier "a" instead of being skipped. 150
  // passes unchanged: the reader sets no upper limit of 100.
  EXPECT_TRUE(event(R"({"type":"progress","id":"a","id":7,"progress":150})") ==
              JobMessage(job_message::Progress{std::nullopt, 150}));
  EXPECT_TRUE(event(R"({"type":"paused","paused":true,"paused":"true"})") == JobMessage(job_message::Paused{false}));
  EXPECT_TRUE(event(R"({"type":"file","item":{"id":"a"},"item":[1]})") == JobMessage(job_message::File{}));

  // The fields left unset are part of the expectation: error is a number, 1.5e6 has an exponent
  // and -3 a sign, so all three read as none. The empty reason is text and stays present, which
  // differs from none.
  FileItem failed;
  failed.id = "a";
  failed.status = "failed";
  failed.message = "bad";
  failed.reason = "";
  EXPECT_TRUE(event(R"({"type":"file","item":{"id":"a","status":"failed","error":3,"message":"bad",)"
                    R"("originalSize":1.5e6,"outputSize":-3,"reason":""}})") == JobMessage(job_message::File{failed}));

  std::optional<FilesReply> reply =
      files_reply_from_text(R"({"files":[{"id":"a"}],"files":[3,{"id":"b","mediaType":7,"relativeDir":"d"}],)"
                            R"("unsupported":["x",1],"unreadable":[{"path":"/p"},2],"jobId":9})");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->jobId, std::nullopt);
  ASSERT_EQ(reply->files.size(), 2u);
  // The 3 in the second "files" list keeps its place as an empty record, and nothing remains of
  // the first list.
  EXPECT_TRUE(reply->files[0] == ListedFile{});
  EXPECT_TRUE((reply->files[1] == ListedFile{"b", "", std::nullopt, "d"}));
  // Here the item of another kind is dropped, unlike in files and unreadable, where it leaves an
  // empty record.
  EXPECT_EQ(reply->unsupported, std::vector<std::string>{"x"});
  EXPECT_TRUE((reply->unreadable == std::vector<UnreadableInput>{{"/p", ""}, {"", ""}}));
  EXPECT_FALSE(files_reply_from_text(R"({"type":"error","message":"Nothing there."})").has_value());
}

}  // namespace
}  // namespace vellamora
