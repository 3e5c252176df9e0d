// Any bytes as an app line: the job's text readers never crash, take a line only when its
// parsed value is one they read, and then read what the parsed value gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_reader.h"
#include "client/app_errors.h"
#include "job/job_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::optional<vellamora::Json> tree = vellamora::read_json_text(line);

  std::optional<vellamora::JobMessage> event = vellamora::job_message_from_text(line);
  if (event) {
    if (!tree || !(*event == vellamora::job_message_from_value(*tree))) __builtin_trap();
  } else if (tree && !std::holds_alternative<vellamora::job_message::Other>(vellamora::job_message_from_value(*tree))) {
    __builtin_trap();
  }

  std::optional<vellamora::FilesReply> reply = vellamora::files_reply_from_text(line);
  if (reply) {
    if (!tree || vellamora::is_error_reply(*tree) || !(*reply == vellamora::files_reply_from_value(*tree))) {
      __builtin_trap();
    }
  } else if (tree && !vellamora::is_error_reply(*tree)) {
    __builtin_trap();
  }
  (void)vellamora::read_job_message(line);
  (void)vellamora::read_files_reply(line);
  return 0;
}
