/*
 * Sends a command's outcome to the console: an error as JSON or text, a value as indented JSON, a
 * report piece by piece. write_report_text takes the layout from a copy of the report without
 * files and fills those in one by one, so the text of a long run is never held whole.
 */
#include "output/results.h"

#include <exception>
#include <iterator>
#include <string>

#include "platform/console.h"

namespace vellamora {

// With json the error goes to standard output, where the caller reads the result. The exit code
// does not depend on the write.
std::int32_t report_cli_error(const CliError& error, bool json) {
  if (json) {
    platform::write_stdout(json_compact(cli_error_json(error)) + "\n");
  } else {
    platform::write_stderr("vellamora: " + error.message + "\n");
  }
  return error.exit_code;
}

bool write_json_result(const Json& value) {
  std::string text;
  try {
    text = json_pretty(value);
  } catch (const std::exception&) {
  }
  text += '\n';
  return platform::write_stdout(text);
}

bool write_report_text(const Report& report, const std::function<bool(std::string_view)>& write) {
  // The head holds everything but the files, which are made one at a time in its place.
  Report shell;
  shell.status = report.status;
  shell.jobId = report.jobId;
  shell.presets = report.presets;
  shell.settings = report.settings;
  shell.skipped = report.skipped;
  shell.summary = report.summary;
  Json head = report_json(shell);
  // Null here means that report_json failed.
  if (!head.is_object()) return write(json_pretty(head) + "\n");

  constexpr std::size_t kPiece = 64 * 1024;
  std::string text = "{\n";
  try {
    const auto& members = head.get_ref<const Json::object_t&>();
    for (auto member = members.begin(); member != members.end(); ++member) {
      text += "  ";
      text += json_compact(Json(member->first));
      text += ": ";
      // An empty list takes the other branch and prints as the head holds it.
      if (member->first == "files" && !report.files.empty()) {
        text += "[\n";
        for (std::size_t i = 0; i < report.files.size(); ++i) {
          text += "    ";
          json_pretty_append(file_result_json(report.files[i]), 4, text);
          text += i + 1 < report.files.size() ? ",\n" : "\n";
          // Checked after whole files, so a piece can exceed 64 KiB by part of one file's text. On
          // false, earlier pieces are already out.
          if (text.size() >= kPiece) {
            if (!write(text)) return false;
            text.clear();
          }
        }
        text += "  ]";
      } else {
        json_pretty_append(member->second, 2, text);
      }
      text += std::next(member) != members.end() ? ",\n" : "\n";
    }
  } catch (const std::exception&) {
    return false;
  }
  text += "}\n";
  return write(text);
}

bool write_report_result(const Report& report) {
  return write_report_text(report, [](std::string_view text) { return platform::write_stdout(text); });
}

}  // namespace vellamora
