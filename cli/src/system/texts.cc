/*
 * Builds the console text for five kinds of reply from the app, from JSON whose shape is not
 * relied on. Each builder looks up values by key path, passes them through the lenient readers,
 * and puts a placeholder or leaves the line out where a reader gives nothing. The text is gathered
 * in one string with each line ended by a newline, and the print functions hand that string to
 * standard output in a single write. No state is kept between calls.
 */
#include "system/texts.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/text.h"
#include "output/console_printer.h"
#include "platform/console.h"
#include "system/lenient.h"

namespace vellamora {

using lenient::at;
using lenient::text_or;

namespace {

// Zero is a count and is printed; the fallback is only for what lenient::count turns down, such as
// -2 or 2.5. A global limit of 0 thus reads "0", while a missing one reads "all".
std::string count_or(const Json* value, std::string_view fallback) {
  std::optional<std::uint64_t> count = lenient::count(value);
  return count ? std::to_string(*count) : std::string(fallback);
}

std::string list_size(const Json::array_t& items) { return std::to_string(items.size()); }

// The heading line is written for whatever the list holds, so an element that is no object still
// shows as "?  [?]". The lines below it appear only when their values can be read.
void append_file_details(std::string& out, const Json& file) {
  const std::string* media_type = lenient::text(at(file, {"mediaType"}));
  out += text_or(at(file, {"path"}), "?") + "  [" + (media_type ? *media_type : "?");
  if (std::optional<std::uint64_t> size = lenient::count(at(file, {"metadata", "size"}))) {
    out += ", " + format_byte_size(*size);
  }
  out += "]\n";

  // The match is exact. "Image", or no media type at all, goes to the other branch, which reads
  // basicInfo.dimensions as a list.
  if (media_type && *media_type == "image") {
    std::optional<std::uint64_t> width = lenient::count(at(file, {"dimensions", "width"}));
    // Width and height fall back separately, so one may come from each place: dimensions with
    // width 800 and basicInfo with height 600 give 800x600.
    if (!width) width = lenient::count(at(file, {"basicInfo", "width"}));
    std::optional<std::uint64_t> height = lenient::count(at(file, {"dimensions", "height"}));
    if (!height) height = lenient::count(at(file, {"basicInfo", "height"}));
    if (width && height) out += "  dimensions: " + std::to_string(*width) + "x" + std::to_string(*height) + "\n";
  } else {
    const Json::array_t* dimensions = lenient::list(at(file, {"basicInfo", "dimensions"}));
    // The size test must come before the indexing below. Items after the second are ignored, so
    // [1920, 1080, 7] gives 1920x1080.
    if (dimensions && dimensions->size() >= 2) {
      std::optional<std::uint64_t> width = lenient::count(&(*dimensions)[0]);
      std::optional<std::uint64_t> height = lenient::count(&(*dimensions)[1]);
      if (width && height) {
        out += "  dimensions: " + std::to_string(*width) + "x" + std::to_string(*height);
        // The frame rate is part of the dimensions line, so without usable dimensions it is not
        // shown.
        if (std::optional<double> fps = lenient::number(at(file, {"basicInfo", "fps"}))) {
          out += " @ " + lenient::two_decimals(*fps) + " fps";
        }
        out += "\n";
      }
    }
    if (std::optional<double> duration = lenient::number(at(file, {"basicInfo", "duration"}))) {
      out += "  duration: " + lenient::two_decimals(*duration) + "s\n";
    }
    if (const Json::array_t* video = lenient::list(at(file, {"videoStreams"}))) {
      std::vector<std::string> codecs = stream_codec_names(*video);
      if (!codecs.empty()) out += "  video: " + join_texts(codecs, ", ") + "\n";
    }
    if (const Json::array_t* audio = lenient::list(at(file, {"audioStreams"}))) {
      // An empty list still prints "audio tracks: 0", unlike subtitles, whose line is left out
      // when there are none.
      out += "  audio tracks: " + list_size(*audio) + "\n";
    }
    const Json::array_t* subtitles = lenient::list(at(file, {"subtitleStreams"}));
    if (subtitles && !subtitles->empty()) out += "  subtitles: " + list_size(*subtitles) + " track(s)\n";
  }
  // Outside both branches, as images can have a dynamic range too.
  if (const std::string* range = lenient::text(at(file, {"dynamicRange", "dynamicRange"}))) {
    out += "  dynamic range: " + *range + "\n";
  }
}

}  // namespace

std::string capabilities_text(const Json& reply) {
  std::string out;
  out += "Vellamora " + text_or(at(reply, {"version"}), "?") + " (" + text_or(at(reply, {"platform", "os"}), "?") +
         "/" + text_or(at(reply, {"platform", "arch"}), "?") + ")\n";
  out += "CPU threads: " + count_or(at(reply, {"cpuThreads", "available"}), "0") +
         " available (global limit: " + count_or(at(reply, {"cpuThreads", "globalLimit"}), "all") +
         ", per-run: --cpu-threads=<n>)\n";
  // Stays empty when the list is missing or holds no texts, and both cases then read "none".
  std::vector<std::string> encoders;
  if (const Json::array_t* listed = lenient::list(at(reply, {"hardwareEncoders"}))) {
    encoders = lenient::text_items(*listed);
  }
  // The brackets around each conditional are needed, as + binds tighter than ?: and would
  // otherwise become part of the condition.
  out += "Hardware encoders: " + (encoders.empty() ? std::string("none") : join_texts(encoders, ", ")) +
         " (global setting: " + (lenient::flag(at(reply, {"hardwareEncodingGlobalEnabled"})) ? "on" : "off") + ")\n";
  if (const std::string* log_file = lenient::text(at(reply, {"logFilePath"}))) out += "Log file: " + *log_file + "\n";
  // A true canClear wins, and any blockReason beside it is not shown.
  if (lenient::flag(at(reply, {"cache", "canClear"}))) {
    out += "Cache: ready to clear (vellamora cache clear)\n";
  } else if (const std::string* reason = lenient::text(at(reply, {"cache", "blockReason"}))) {
    out += "Cache: busy (" + *reason + ")\n";
  } else {
    out += "Cache: busy\n";
  }
  return out;
}

std::string inspect_text(const Json& reply) {
  std::string out;
  const Json::array_t* files = lenient::list(at(reply, {"files"}));
  if (!files || files->empty()) {
    out += "No supported media files found.\n";
  } else {
    for (const Json& file : *files) append_file_details(out, file);
  }
  const Json::array_t* unsupported = lenient::list(at(reply, {"unsupported"}));
  // Tests the raw list, not the texts in it, so a list of non-texts such as [1, null] prints the
  // label with nothing after it.
  if (unsupported && !unsupported->empty()) {
    out += "Unsupported: " + join_texts(lenient::text_items(*unsupported), ", ") + "\n";
  }
  return out;
}

std::string logs_text(const Json& reply, bool path_only) {
  const std::string path = text_or(at(reply, {"path"}), "?");
  if (path_only) return path + "\n";
  std::string out = "Log file: " + path + "\n";
  if (const Json::array_t* lines = lenient::list(at(reply, {"lines"}))) {
    for (const std::string& line : lenient::text_items(*lines)) out += line + "\n";
  }
  return out;
}

std::string history_text(const Json& reply) {
  static const Json::array_t kNone;
  const Json::array_t* listed = lenient::list(at(reply, {"entries"}));
  // Both sides are const lvalues of one type, so the reference binds without copying the list.
  // kNone is static and outlives it.
  const Json::array_t& entries = listed ? *listed : kNone;
  if (entries.empty()) return "No compression history.\n";
  // The reply's total is not checked against the list: three entries with a total of 0 read
  // "Showing 3 of 0".
  const std::string total = count_or(at(reply, {"total"}), list_size(entries));
  std::string out = "Showing " + list_size(entries) + " of " + total + " history entries:\n";
  const std::string dot = " \xC2\xB7 ";  // a middle dot between spaces
  for (const Json& entry : entries) {
    out += "- [" + text_or(at(entry, {"mediaType"}), "?") + dot + text_or(at(entry, {"source"}), "?") + dot +
           text_or(at(entry, {"presetName"}), "Standard") + "] " + text_or(at(entry, {"originalPath"}), "?") +
           " -> " + text_or(at(entry, {"outputPath"}), "(not saved)") + "\n";
  }
  return out;
}

std::string queue_text(const Json& reply) {
  static const Json::array_t kNone;
  const Json::array_t* listed = lenient::list(at(reply, {"items"}));
  const Json::array_t& items = listed ? *listed : kNone;
  // Paused is tested first, so a queue that is both paused and active reads "paused".
  const char* state = lenient::flag(at(reply, {"paused"}))   ? "paused"
                      : lenient::flag(at(reply, {"active"})) ? "running"
                                                             : "idle";
  std::string out = "Queue: " + list_size(items) + " item(s) (" + state + ")\n";
  for (const Json& item : items) {
    out += "- [" + text_or(at(item, {"status"}), "?") + " " + queue_progress_text(at(item, {"progress"})) + "%] " +
           text_or(at(item, {"path"}), "?") + "\n";
  }
  return out;
}

void print_capabilities_text(const Json& reply) { platform::write_stdout(capabilities_text(reply)); }
void print_inspect_text(const Json& reply) { platform::write_stdout(inspect_text(reply)); }
void print_logs_text(const Json& reply, bool path_only) { platform::write_stdout(logs_text(reply, path_only)); }
void print_history_text(const Json& reply) { platform::write_stdout(history_text(reply)); }
void print_queue_text(const Json& reply) { platform::write_stdout(queue_text(reply)); }

std::vector<std::string> stream_codec_names(const Json::array_t& streams) {
  std::vector<std::string> names;
  for (const Json& stream : streams) {
    if (const std::string* name = lenient::text(at(stream, {"codecName"}))) names.push_back(*name);
  }
  return names;
}

std::string queue_progress_text(const Json* progress) {
  std::optional<double> percent = lenient::number(progress);
  // Infinity and NaN must stop here, as "%.0f" would print them as words rather than digits.
  if (!percent || !std::isfinite(*percent)) return "0";
  // Rounded as a double and printed as digits: no conversion to an integer type, so a huge
  // value cannot overflow one.
  const double rounded = std::round(*percent);
  if (rounded == 0) return "0";  // -0.4 rounds to -0, which is no negative number
  char digits[400];              // the largest double has 309 digits
  // The rounding has to be done before this call: "%.0f" alone usually takes a tie to the even
  // digit, giving 42 for 42.5 where std::round gives 43. The longest result is a minus sign, 309
  // digits and the closing null, 311 bytes in all.
  std::snprintf(digits, sizeof digits, "%.0f", rounded);
  return digits;
}

}  // namespace vellamora
