/*
 * Turns the app's JSON lines into job events and file lists. Each line is first read straight from
 * its text, without building a Json value; when that gives nothing, the line is decoded in full
 * and read from the value, which also yields the errors. The two ways must agree field by field,
 * so a key added to one has to be added to the other as well.
 */
#include "job/job_messages.h"

#include <utility>

#include "base/json_reader.h"
#include "client/app_errors.h"
#include "client/app_line.h"

namespace vellamora {
namespace {

// The text readers keep the rules of the parsed value exactly: a key given twice counts with
// its last value, a value of another kind counts as absent, and everything they pass over
// must read as read_json_text would read it (the same nesting limit, the same numbers), so a
// line they take is one the parsed value takes too. `depth` counts the levels around a value.

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Calls `member(key)` for each member of the object at the reader, with the reader at the
// member's value; `member` consumes it.
template <class F>
bool for_members(JsonTextReader& r, int depth, F&& member) {
  // The object opened here is one level deeper than `depth`, so an object at depth 0 needs a limit
  // of at least 1.
  if (depth + 1 > kJsonMaxDepth || !r.consume('{')) return false;
  if (r.consume('}')) return true;
  std::string_view key;
  std::string scratch;
  for (;;) {
    if (!r.read_key(key, scratch) || !r.consume(':')) return false;
    if (!member(key)) return false;
    // After a comma the loop asks for a key again, so a comma right before the closing brace
    // fails.
    if (r.consume(',')) continue;
    return r.consume('}');
  }
}

// `element` must consume exactly one value, or the check for a comma or bracket after it fails.
template <class F>
bool for_elements(JsonTextReader& r, int depth, F&& element) {
  if (depth + 1 > kJsonMaxDepth || !r.consume('[')) return false;
  if (r.consume(']')) return true;
  for (;;) {
    if (!element()) return false;
    if (r.consume(',')) continue;
    return r.consume(']');
  }
}

// Clears `out` for a value that is not text, so "id":"a" followed by "id":5 ends with no id.
// `depth` serves only to pass such a value over.
bool text_or_none(JsonTextReader& r, int depth, std::optional<std::string>& out) {
  if (r.peek() == '"') {
    if (!out) out.emplace();
    return r.read_string(*out);
  }
  out.reset();
  return r.skip_value(depth);
}

bool text_or_empty(JsonTextReader& r, int depth, std::string& out) {
  if (r.peek() == '"') return r.read_string(out);
  out.clear();
  return r.skip_value(depth);
}

// A JSON number starts with a minus sign or a digit, so the first character picks the reader; for
// any other kind, the number read from an earlier key of the same name is dropped.
bool unsigned_or_none(JsonTextReader& r, int depth, std::optional<std::uint64_t>& out) {
  char c = r.peek();
  if (c == '-' || is_digit(c)) return r.read_any_number(out);
  out.reset();
  return r.skip_value(depth);
}

// Only the literal true gives true; 1 and "true" are passed over and give false.
bool is_true(JsonTextReader& r, int depth, bool& out) {
  char c = r.peek();
  if (c == 't' || c == 'f') return r.read_bool(out);
  out = false;
  return r.skip_value(depth);
}

// A value that is read only when it is an object; anything else reads as `out` left empty.
template <class T, class F>
bool object_or_empty(JsonTextReader& r, int depth, T& out, F&& read_object) {
  // Reset first, so that nothing from an earlier object is left in members the new one lacks.
  out = T{};
  if (r.peek() != '{') return r.skip_value(depth);
  return read_object(out);
}

// The members sit one level inside the object, hence depth + 1. With another depth, the nesting
// limit would differ from the one the parsed value keeps.
bool listed_file_from_text(JsonTextReader& r, int depth, ListedFile& out) {
  return object_or_empty(r, depth, out, [&](ListedFile& file) {
    return for_members(r, depth, [&](std::string_view key) {
      if (key == "id") return text_or_empty(r, depth + 1, file.id);
      if (key == "path") return text_or_empty(r, depth + 1, file.path);
      if (key == "mediaType") return text_or_none(r, depth + 1, file.mediaType);
      if (key == "relativeDir") return text_or_empty(r, depth + 1, file.relativeDir);
      return r.skip_value(depth + 1);
    });
  });
}

bool unreadable_from_text(JsonTextReader& r, int depth, UnreadableInput& out) {
  return object_or_empty(r, depth, out, [&](UnreadableInput& item) {
    return for_members(r, depth, [&](std::string_view key) {
      if (key == "path") return text_or_empty(r, depth + 1, item.path);
      if (key == "error") return text_or_empty(r, depth + 1, item.error);
      return r.skip_value(depth + 1);
    });
  });
}

bool file_item_from_text(JsonTextReader& r, int depth, FileItem& out) {
  return object_or_empty(r, depth, out, [&](FileItem& item) {
    return for_members(r, depth, [&](std::string_view key) {
      const int inner = depth + 1;
      if (key == "id") return text_or_none(r, inner, item.id);
      if (key == "status") return text_or_none(r, inner, item.status);
      if (key == "savedPath") return text_or_none(r, inner, item.savedPath);
      if (key == "originalSize") return unsigned_or_none(r, inner, item.originalSize);
      if (key == "outputSize") return unsigned_or_none(r, inner, item.outputSize);
      if (key == "reason") return text_or_none(r, inner, item.reason);
      if (key == "error") return text_or_none(r, inner, item.error);
      if (key == "message") return text_or_none(r, inner, item.message);
      if (key == "replacedOriginal") return is_true(r, inner, item.replacedOriginal);
      return r.skip_value(inner);
    });
  });
}

// A list that is read only when it is an array; anything else reads as empty.
template <class T, class F>
bool list_or_empty(JsonTextReader& r, int depth, std::vector<T>& out, F&& read_element) {
  // Cleared even when the value turns out to be no array: a list given twice leaves only the
  // second one's elements.
  out.clear();
  if (r.peek() != '[') return r.skip_value(depth);
  return for_elements(r, depth, [&] { return read_element(depth + 1); });
}

const std::string* text_at(const Json& object, std::string_view key) { return json_string_at(object, key); }

// The overloads from here on read the same fields from a parsed value, and must treat absent
// members and wrong kinds just as the text readers above do.
std::string text_or_empty(const Json& object, std::string_view key) {
  const std::string* text = text_at(object, key);
  return text ? *text : std::string();
}

std::optional<std::string> text_or_none(const Json& object, std::string_view key) {
  const std::string* text = text_at(object, key);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::uint64_t> unsigned_or_none(const Json& object, std::string_view key) {
  const Json* value = json_find(object, key);
  if (value && json_is_unsigned_integer(*value)) return value->get<std::uint64_t>();
  return std::nullopt;
}

bool is_true(const Json& object, std::string_view key) {
  const Json* value = json_find(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

}  // namespace

ListedFile listed_file_from_value(const Json& item) {
  ListedFile file;
  file.id = text_or_empty(item, "id");
  file.path = text_or_empty(item, "path");
  file.mediaType = text_or_none(item, "mediaType");
  file.relativeDir = text_or_empty(item, "relativeDir");
  return file;
}

FileItem file_item_from_value(const Json& item) {
  FileItem out;
  out.id = text_or_none(item, "id");
  out.status = text_or_none(item, "status");
  out.savedPath = text_or_none(item, "savedPath");
  out.originalSize = unsigned_or_none(item, "originalSize");
  out.outputSize = unsigned_or_none(item, "outputSize");
  out.reason = text_or_none(item, "reason");
  out.error = text_or_none(item, "error");
  out.message = text_or_none(item, "message");
  out.replacedOriginal = is_true(item, "replacedOriginal");
  return out;
}

namespace {

// The event words the run acts on; Absent: no "type", or one that is not text.
enum class EventType { Absent, Other, File, Progress, Paused, Error, Done };

// An unknown word gives Other, which job_message_from_text handles like Absent: it gives up and
// leaves the line to the parsed value.
EventType event_type(std::string_view word) {
  if (word == "progress") return EventType::Progress;
  if (word == "file") return EventType::File;
  if (word == "paused") return EventType::Paused;
  if (word == "done") return EventType::Done;
  if (word == "error") return EventType::Error;
  return EventType::Other;
}

}  // namespace

// Gives a message only for one of the five known events, on a line that reads in full. Otherwise
// it returns nullopt without an error, and read_job_message decodes the line again.
std::optional<JobMessage> job_message_from_text(std::string_view line) {
  JsonTextReader r(line);
  if (r.peek() != '{') return std::nullopt;
  // Every key any of the five events reads is kept, as "type" may come last.
  EventType type = EventType::Absent;
  std::string type_scratch;
  // Where the last "item" starts: it is read only once the line is known to be a "file" event,
  // so the many progress lines never make one.
  std::optional<std::size_t> item_at;
  job_message::Progress progress;
  bool paused = false;
  job_message::Error error;
  bool read = for_members(r, 0, [&](std::string_view key) {
    // The key's length picks the few names worth comparing; a key of a fitting length but another
    // name breaks out to the skip below.
    switch (key.size()) {
      case 2:
        if (key == "id") return text_or_none(r, 1, progress.id);
        break;
      case 4:
        if (key == "type") {
          // A later "type" that is not text undoes an earlier one that was.
          if (r.peek() != '"') {
            type = EventType::Absent;
            return r.skip_value(1);
          }
          std::string_view word;
          if (!r.read_key(word, type_scratch)) return false;
          type = event_type(word);
          return true;
        }
        // The value is passed over but still checked by skip_value, and only its start is kept; a
        // second "item" overwrites it.
        if (key == "item") {
          r.peek();
          item_at = r.offset();
          return r.skip_value(1);
        }
        if (key == "code") return text_or_none(r, 1, error.code);
        break;
      case 6:
        if (key == "paused") return is_true(r, 1, paused);
        break;
      case 7:
        if (key == "message") return text_or_none(r, 1, error.message);
        break;
      case 8:
        if (key == "progress") return unsigned_or_none(r, 1, progress.progress);
        break;
    }
    return r.skip_value(1);
  });
  // Text left after the closing brace refuses the line, as does a broken member, even when the
  // event's type is already known.
  if (!read || !r.at_end()) return std::nullopt;
  switch (type) {
    case EventType::Progress:
      return JobMessage(std::move(progress));
    case EventType::File: {
      job_message::File file;
      if (item_at) {
        // Reads again from the item's start, which is offset 22 in
        // {"type":"file","item":{"id":"a"}}. The rest of the line follows the item, so at_end is
        // not asked here, and depth 1 is the level at which the first pass skipped it.
        JsonTextReader item(line.substr(*item_at));
        if (!file_item_from_text(item, 1, file.item)) return std::nullopt;
      }
      return JobMessage(std::move(file));
    }
    case EventType::Paused:
      return JobMessage(job_message::Paused{paused});
    case EventType::Done:
      return JobMessage(job_message::Done{});
    case EventType::Error:
      return JobMessage(std::move(error));
    default:
      return std::nullopt;
  }
}

// A "file" event without an item gives an empty FileItem, as in the text reader; having no id, it
// is passed over by follow_job.
JobMessage job_message_from_value(const Json& message) {
  const std::string* type = text_at(message, "type");
  if (!type) return job_message::Other{};
  if (*type == "progress") {
    return job_message::Progress{text_or_none(message, "id"), unsigned_or_none(message, "progress")};
  }
  if (*type == "file") {
    const Json* item = json_find(message, "item");
    return job_message::File{item ? file_item_from_value(*item) : FileItem{}};
  }
  if (*type == "paused") return job_message::Paused{is_true(message, "paused")};
  if (*type == "done") return job_message::Done{};
  if (*type == "error") return job_message::Error{text_or_none(message, "message"), text_or_none(message, "code")};
  return job_message::Other{};
}

std::optional<FilesReply> files_reply_from_text(std::string_view line) {
  JsonTextReader r(line);
  FilesReply reply;
  std::optional<std::string> type;
  bool read;
  if (r.peek() == '{') {
    read = for_members(r, 0, [&](std::string_view key) {
      if (key == "type") return text_or_none(r, 1, type);
      if (key == "jobId") return text_or_none(r, 1, reply.jobId);
      if (key == "files") {
        return list_or_empty(r, 1, reply.files, [&](int depth) {
          // The entry is added before it is read, so an element that is not an object stays in the
          // list as an empty entry.
          return listed_file_from_text(r, depth, reply.files.emplace_back());
        });
      }
      if (key == "unsupported") {
        return list_or_empty(r, 1, reply.unsupported, [&](int depth) {
          // Here the kind is checked before anything is added, so elements that are not text leave
          // no entry.
          if (r.peek() != '"') return r.skip_value(depth);
          return r.read_string(reply.unsupported.emplace_back());
        });
      }
      if (key == "unreadable") {
        return list_or_empty(r, 1, reply.unreadable, [&](int depth) {
          return unreadable_from_text(r, depth, reply.unreadable.emplace_back());
        });
      }
      return r.skip_value(1);
    });
  } else {
    // Not an object: a reply without any of the keys.
    read = r.skip_value(0);
  }
  if (!read || !r.at_end()) return std::nullopt;
  // An error reply is left to read_files_reply, which needs the parsed value to build the app's
  // error.
  if (type && *type == "error") return std::nullopt;
  return reply;
}

FilesReply files_reply_from_value(const Json& reply) {
  FilesReply out;
  out.jobId = text_or_none(reply, "jobId");
  if (const Json* items = json_find(reply, "unreadable"); items && items->is_array()) {
    for (const Json& item : *items) out.unreadable.push_back({text_or_empty(item, "path"), text_or_empty(item, "error")});
  }
  if (const Json* items = json_find(reply, "unsupported"); items && items->is_array()) {
    for (const Json& item : *items) {
      if (item.is_string()) out.unsupported.push_back(item.get<std::string>());
    }
  }
  if (const Json* items = json_find(reply, "files"); items && items->is_array()) {
    out.files.reserve(items->size());
    for (const Json& item : *items) out.files.push_back(listed_file_from_value(item));
  }
  return out;
}

// Lines the text reader gives up on are decoded in full, which tells a line that does not decode,
// an error here, from an event the run does not act on, which comes back as Other and is passed
// over by follow_job.
Result<JobMessage> read_job_message(std::string_view line) {
  if (std::optional<JobMessage> message = job_message_from_text(line)) return std::move(*message);
  Result<Json> value = decode_app_line(line);
  if (!value) return std::move(value).error();
  return job_message_from_value(*value);
}

Result<FilesReply> read_files_reply(std::string_view line) {
  if (std::optional<FilesReply> reply = files_reply_from_text(line)) return std::move(*reply);
  Result<Json> value = decode_app_line(line);
  if (!value) return std::move(value).error();
  // Asked only on this path, since files_reply_from_text has already turned error replies away.
  if (is_error_reply(*value)) return app_error_from_reply(*value);
  return files_reply_from_value(*value);
}

}  // namespace vellamora
