// What a compress run reads of the app's expand and compress replies and of its job events,
// as typed records: read straight from a line's text on the hot path, or from a parsed value
// with the same rules when the text reader declines the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vellamora {

// A file item of the expand or the compress reply. Keys that are absent or not text read as
// empty text, except mediaType, which stays none (its default differs between readers).
struct ListedFile {
  std::string id;
  std::string path;
  std::optional<std::string> mediaType;
  std::string relativeDir;
  bool operator==(const ListedFile&) const = default;
};

// An item of the expand reply's "unreadable": path and error, empty when absent or not text.
struct UnreadableInput {
  std::string path;
  std::string error;
  bool operator==(const UnreadableInput&) const = default;
};

// The expand or the compress reply, as far as the run reads it. Lists that are absent or not
// arrays read as empty.
struct FilesReply {
  std::optional<std::string> jobId;       // when it is text
  std::vector<UnreadableInput> unreadable;
  std::vector<std::string> unsupported;   // the text items only
  std::vector<ListedFile> files;
  bool operator==(const FilesReply&) const = default;
};

// The item of a "file" event. A key that is absent or of another kind reads as none.
struct FileItem {
  std::optional<std::string> id;
  std::optional<std::string> status;
  std::optional<std::string> savedPath;
  std::optional<std::uint64_t> originalSize;  // an integer without sign, fraction or exponent
  std::optional<std::uint64_t> outputSize;
  std::optional<std::string> reason;
  std::optional<std::string> error;
  std::optional<std::string> message;
  bool replacedOriginal = false;  // the JSON value true
  bool operator==(const FileItem&) const = default;
};

namespace job_message {
// "file": an item that is not an object reads as one without keys.
struct File {
  FileItem item;
  bool operator==(const File&) const = default;
};
struct Progress {
  std::optional<std::string> id;
  std::optional<std::uint64_t> progress;  // an integer without sign, fraction or exponent
  bool operator==(const Progress&) const = default;
};
struct Paused {
  bool paused = false;  // the JSON value true
  bool operator==(const Paused&) const = default;
};
struct Error {
  std::optional<std::string> message;
  std::optional<std::string> code;
  bool operator==(const Error&) const = default;
};
struct Done {
  bool operator==(const Done&) const = default;
};
// Anything else: not an object, no text "type", or another word. Ignored.
struct Other {
  bool operator==(const Other&) const = default;
};
}  // namespace job_message

using JobMessage = std::variant<job_message::File, job_message::Progress, job_message::Paused, job_message::Error,
                                job_message::Done, job_message::Other>;

// One event line read straight from its text. None when the text reader does not take it (a
// line that is not one JSON object, or a message other than the five events): the parsed
// value then decides, with the errors of a broken line.
std::optional<JobMessage> job_message_from_text(std::string_view line);
JobMessage job_message_from_value(const Json& message);
// One event line as the run reads it: from the text, else through the parsed value, with the
// error of a line that is not JSON.
Result<JobMessage> read_job_message(std::string_view line);

// The expand or compress reply read straight from its text. None for an error reply, and for a
// line that is not one JSON value: the parsed value then decides.
std::optional<FilesReply> files_reply_from_text(std::string_view line);
FilesReply files_reply_from_value(const Json& reply);
// One reply line as the run reads it: from the text, else through the parsed value, with the
// error of an error reply or of a line that is not JSON.
Result<FilesReply> read_files_reply(std::string_view line);

ListedFile listed_file_from_value(const Json& item);
FileItem file_item_from_value(const Json& item);

}  // namespace vellamora
