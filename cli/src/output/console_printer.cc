/*
 * Prints a compression run: results go to stdout, while notices and one redrawn progress line go
 * to stderr. Job events update the file list, the active set and the done count, then
 * redraw_progress() tells the pacer, which calls draw_progress() back. Other text is written only
 * after the drawn line is erased, so the two do not share a terminal line. A failed stdout write
 * is remembered until print_job_summary() reports it through its return value.
 */
#include "output/console_printer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

#include "base/media_type.h"
#include "base/overloaded.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/console.h"

namespace vellamora {
namespace {

// Carriage return, then erase the whole terminal line.
constexpr std::string_view kEraseLine = "\r\x1b[2K";
constexpr std::size_t kProgressCharacters = 100;

// to_chars ignores the locale, so the separator is a point in every environment;
// format_byte_size() relies on that when it trims.
std::string fixed(double value, int decimals) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The first `count` Unicode characters of UTF-8 text; a character is never split.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && seen++ == count) return text.substr(0, i);
  }
  return text;
}

// (after - before) * 100 / before as a whole number, ties to even, with "+" above 0 and a
// minus sign kept when a small decrease rounds to 0.
std::string percent_change(std::uint64_t before, std::uint64_t after) {
  // Subtracting as doubles lets the result go below 0, where unsigned values would wrap. The
  // caller must rule out a before of 0. From 1000 to 1125 is 12.5, shown as "+12"; from 1000 to
  // 998 is -0.2, shown as "-0".
  double change = (static_cast<double>(after) - static_cast<double>(before)) * 100.0 / static_cast<double>(before);
  double rounded = std::nearbyint(std::fabs(change));
  std::string digits = fixed(rounded, 0);
  if (change > 0) return "+" + digits;
  if (change < 0) return "-" + digits;
  return digits;
}

// Empty when either size is unknown or the original is 0 bytes, which also keeps percent_change()
// from dividing by 0.
std::string size_piece(const FileResult& file) {
  if (!file.originalSize || !file.outputSize || *file.originalSize == 0) return "";
  return format_byte_size(*file.originalSize) + " \u2192 " + format_byte_size(*file.outputSize) + " (" +
         percent_change(*file.originalSize, *file.outputSize) + "%)";
}

// A recognized reason wins over the error text, which is shown only when the reason is absent or
// not one of these three.
std::string failure_text(const FileResult& file) {
  const std::string reason = file.reason.value_or("");
  if (reason == "saveFailed") return "The compressed media could not be saved";
  if (reason == "accessDenied") return "The system did not allow opening it (check the privacy settings)";
  if (reason == "noSaveLocation") return "Its preset asks where to save (use --output=<folder>)";
  if (file.error) return "Could not compress: " + *file.error;
  return "Could not compress";
}

const char* on_off(bool value) { return value ? "on" : "off"; }

}  // namespace

std::string format_byte_size(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double x = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Units step up at 1000 but divide by 1024, so the number stays below 1000 up to the last unit:
  // 1000 bytes are 0.9765625 KB and print as "0.97 KB". TB is the end of the table, so larger
  // values just grow there.
  while (x >= 1000.0 && unit + 1 < std::size(kUnits)) {
    x /= 1024.0;
    ++unit;
  }
  const int decimals = x < 10.0 ? 2 : x < 100.0 ? 1 : 0;
  const double scale = std::pow(10.0, decimals);
  // Cut, not rounded; the nudge keeps a product a hair below a whole number from losing a unit.
  const double cut = std::floor(x * scale + 0.000000001) / scale;
  std::string text = fixed(cut, decimals);
  // Only texts with decimals are trimmed: 1536 bytes give "1.50" and then "1.5 KB", while 512000
  // bytes give "500", whose zeros must stay.
  if (x < 100.0) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text + " " + kUnits[unit];
}

bool Console::write_stdout(std::string_view text) { return platform::write_stdout(text); }
bool Console::write_stderr(std::string_view text) { return platform::write_stderr(text); }
bool Console::stderr_is_terminal() { return platform::stderr_is_terminal(); }
bool Console::enable_terminal_escapes() { return platform::enable_stderr_escapes(); }
void Console::restore_terminal() { platform::restore_stderr_mode(); }

Console& process_console() {
  static Console console;
  return console;
}

// The order is that of kMediaTypes, not of the report, and a media type without a preset is left
// out.
std::vector<std::string> named_presets(const Report& report) {
  std::vector<std::string> names;
  for (std::string_view media_type : kMediaTypes) {
    auto found = report.presets.find(std::string(media_type));
    if (found != report.presets.end()) names.push_back(found->second + " (" + std::string(media_type) + ")");
  }
  return names;
}

namespace {

std::string file_label(std::string_view input, std::uint8_t percent) {
  return display_name(input) + " " + std::to_string(percent) + "%";
}

}  // namespace

std::string active_file_label(const FileResult& file) { return file_label(file.input, file.percent); }

// Uses the same test as track(): a file still waiting at 0 percent is not yet active.
std::vector<std::string> active_file_labels(const std::vector<FileResult>& files) {
  std::vector<std::string> labels;
  for (const FileResult& file : files) {
    if (file.status == "waiting" && file.percent > 0) labels.push_back(active_file_label(file));
  }
  return labels;
}

std::string display_name(std::string_view input) {
  // Both separators count on every host, as the app's paths are Windows paths.
  std::optional<std::string> name = winpath::file_name(input);
  return name ? *name : std::string(input);
}

// Any status other than the three tested here reads as cancelled.
std::string file_result_line(const FileResult& file) {
  const std::string name = display_name(file.input);
  if (file.status == "saved") {
    std::string line = "\u2713 " + name + "  " + size_piece(file) + "  " + file.output.value_or("");
    if (file.replacedOriginal) line += " (original moved to the Trash)";
    return line;
  }
  if (file.status == "notSaved")
    return "\u2013 " + name + "  " + size_piece(file) + "  Not saved: larger than the original";
  if (file.status == "failed") return "\u2717 " + name + "  " + failure_text(file);
  return "\u2717 " + name + "  Cancelled";
}

// Without escapes the old line is overwritten with spaces, so drawn_characters must be the length
// last drawn; a smaller number would leave its tail on screen.
std::string erase_line_text(std::size_t drawn_characters, bool escapes) {
  if (escapes) return std::string(kEraseLine);
  return "\r" + std::string(drawn_characters, ' ') + "\r";
}

// A quiet printer does not ask about the terminal and counts as having none, so it draws no
// progress and leaves the terminal mode alone. The pacer's callback holds this, so the printer
// must stay at its address while the pacer can call it.
ConsolePrinter::ConsolePrinter(bool quiet, Console& console, PaceSettings pace)
    : quiet_(quiet),
      stderr_is_terminal_(!quiet && console.stderr_is_terminal()),
      console_(console),
      pacer_(std::move(pace), [this] { return draw_progress(); }) {
  if (stderr_is_terminal_) escapes_ = console_.enable_terminal_escapes();
}

ConsolePrinter::~ConsolePrinter() {
  if (stderr_is_terminal_) console_.restore_terminal();
}

// Drops the pending redraw as well, unlike erase_line(), which a finished file uses because it
// asks for a new redraw straight after.
void ConsolePrinter::erase_progress_line() {
  pacer_.drop();
  erase_line();
}

void ConsolePrinter::drop_pending_redraw() { pacer_.drop(); }

void ConsolePrinter::erase_line() {
  if (!line_drawn_) return;
  console_.write_stderr(erase_line_text(drawn_characters_, escapes_));
  line_drawn_ = false;
  drawn_characters_ = 0;
}

// Call after files_[index] has its new state; was_waiting carries the old one, so done_ moves only
// on a real change and a repeated event is not counted twice. A file that goes back to waiting is
// taken off the count.
void ConsolePrinter::track(std::size_t index, bool was_waiting) {
  const FileLine& file = files_[index];
  const bool waiting = file.waiting;
  if (was_waiting && !waiting) ++done_;
  if (!was_waiting && waiting) --done_;
  if (waiting && file.percent > 0) {
    active_.insert(index);
  } else {
    active_.erase(index);
  }
}

void ConsolePrinter::redraw_progress() {
  if (stderr_is_terminal_) pacer_.changed();
}

bool ConsolePrinter::draw_progress() {
  std::string text = std::to_string(done_) + " of " + std::to_string(files_.size()) + " done";
  std::size_t characters = character_count(text);
  bool first = true;
  // Labels past the cut would never be shown: stop building there.
  for (std::size_t index : active_) {
    if (characters > kProgressCharacters) break;
    const FileLine& file = files_[index];
    std::string piece = (first ? " \u00b7 " : ", ") + file_label(file.input, file.percent);
    first = false;
    characters += character_count(piece);
    text += piece;
  }
  // The last label added may run past the limit, so the text is cut here, if need be in the middle
  // of that label.
  std::string_view shown = first_characters(text, kProgressCharacters);
  console_.write_stderr(erase_line_text(drawn_characters_, escapes_) + std::string(shown));
  line_drawn_ = true;
  // The length of what was shown, not of the full text, because the next erase has to cover
  // exactly this.
  drawn_characters_ = character_count(shown);
  return true;
}

// One failed write marks the whole run, and later successes do not clear it.
void ConsolePrinter::write_result(std::string_view text) {
  if (!console_.write_stdout(text)) results_lost_ = true;
}

void ConsolePrinter::print_settings_line(const Report& report) {
  if (quiet_) return;
  const OutputSettings& output = report.settings.output;
  std::string line = "Presets: " + join_texts(named_presets(report), ", ") +
                     ". Skip larger outputs: " + on_off(output.skipLargerOutputs) +
                     ", preserve folder structure: " + on_off(output.preserveFolderStructure) +
                     ", replace original files: " + on_off(output.replaceOriginalFiles) +
                     ", hardware acceleration: " + on_off(output.useHardwareAcceleration) + ".\n";
  erase_progress_line();
  console_.write_stderr(line);
}

// Two separate conditions apply: quiet_ silences the text, while stderr_is_terminal_ decides
// whether file states are kept for the progress line. With stderr redirected, notices and results
// are still printed.
void ConsolePrinter::print_job_event(const JobEvent& event) {
  auto notice = [this](std::string_view text) {
    if (quiet_) return;
    erase_progress_line();
    console_.write_stderr(std::string(text) + "\n");
  };
  std::visit(Overloaded{
                 [&](const job_event::Starting& e) {
                   notice(e.preparing_tools
                              ? "Vellamora is preparing its compression tools. This may take a moment\u2026"
                              : "Starting Vellamora\u2026");
                 },
                 [&](const job_event::QueuePaused& e) {
                   notice(e.paused ? "The queue is paused in Vellamora. Resume it in the app to continue."
                                   : "The queue was resumed.");
                 },
                 [&](const job_event::RunSettings& e) {
                   if (e.report) print_settings_line(*e.report);
                 },
                 [&](const job_event::Files& e) {
                   // Without a progress line nothing of the files is needed.
                   if (!stderr_is_terminal_) return;
                   files_.clear();
                   if (e.files) {
                     files_.reserve(e.files->size());
                     for (const FileResult& file : *e.files) {
                       files_.push_back(FileLine{file.input, file.status == "waiting", file.percent});
                     }
                   }
                   done_ = 0;
                   active_.clear();
                   // Passing true for each file counts the ones already finished: of 3 files with
                   // one "saved", done_ goes from 0 to 1.
                   for (std::size_t i = 0; i < files_.size(); ++i) track(i, true);
                   redraw_progress();
                 },
                 [&](const job_event::FileProgress& e) {
                   if (!stderr_is_terminal_) return;
                   if (e.index < files_.size()) {
                     FileLine& file = files_[e.index];
                     // Capped before narrowing to 8 bits; 300 narrowed first would become 44.
                     file.percent = static_cast<std::uint8_t>(std::min<std::uint32_t>(e.percent, 100));
                     track(e.index, file.waiting);
                   }
                   redraw_progress();
                 },
                 [&](const job_event::FileDone& e) {
                   if (!e.result) return;
                   if (stderr_is_terminal_ && e.index < files_.size()) {
                     FileLine& file = files_[e.index];
                     // Taken before the result overwrites the flag, as track() needs the earlier
                     // state.
                     bool was_waiting = file.waiting;
                     file.waiting = e.result->status == "waiting";
                     file.percent = e.result->percent;
                     track(e.index, was_waiting);
                   }
                   if (!quiet_) {
                     erase_line();  // drawn again when its redraw is due
                     write_result(file_result_line(*e.result) + "\n");
                   }
                   redraw_progress();
                 },
             },
             event);
}

bool ConsolePrinter::print_job_summary(const Report& report) {
  erase_progress_line();
  if (quiet_) return !results_lost_;
  const bool dry_run = report.status == "dryRun";
  if (dry_run) {
    print_settings_line(report);
    for (const FileResult& file : report.files) {
      // The exact output path when the report has one, else the output folder, else nothing after
      // the arrow.
      const std::string target = file.output ? *file.output : file.outputFolder.value_or("");
      write_result(file.input + " (" + file.mediaType + ", " + file.preset + ") \u2192 " + target + "\n");
    }
  }
  for (const std::string& path : report.skipped) {
    console_.write_stderr("Skipped (format not supported): " + path + "\n");
  }
  if (dry_run) {
    const std::size_t count = report.files.size();
    write_result(std::to_string(count) + (count == 1 ? " file" : " files") +
                 " would be compressed. Nothing was compressed.\n");
    return !results_lost_;
  }
  const Summary& summary = report.summary;
  // The saved count is named even at 0, the others only when they are not: 3 saved and 1 failed
  // give "3 saved, 1 failed."
  std::vector<std::string> pieces = {std::to_string(summary.saved) + " saved"};
  if (summary.notSaved != 0) pieces.push_back(std::to_string(summary.notSaved) + " not saved");
  if (summary.failed != 0) pieces.push_back(std::to_string(summary.failed) + " failed");
  if (summary.cancelled != 0) pieces.push_back(std::to_string(summary.cancelled) + " cancelled");
  std::string line = join_texts(pieces, ", ") + ".";
  // A total of zero or below adds nothing, so the conversion to unsigned only meets positive
  // values.
  if (summary.bytesSaved > 0) {
    line += " Saved " + format_byte_size(static_cast<std::uint64_t>(summary.bytesSaved)) + ".";
  }
  write_result(line + "\n");
  return !results_lost_;
}

}  // namespace vellamora
