// The compress command's console output: notices, the settings line, a live progress line
// on a terminal, one line per finished file and the closing summary; and byte sizes as
// short text.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/job_events.h"
#include "base/pacer.h"
#include "output/report.h"

namespace vellamora {

// A byte count as short text: 1,000 bytes give "0.97 KB", 2,000,000 give "1.9 MB".
std::string format_byte_size(std::uint64_t bytes);

// Where the printer writes and what it asks of the console.
class Console {
 public:
  virtual ~Console() = default;
  // False when the text could not be written (a missing stream counts as written).
  virtual bool write_stdout(std::string_view text);
  virtual bool write_stderr(std::string_view text);
  virtual bool stderr_is_terminal();
  // Makes standard error's terminal act on the escape sequences the progress line is drawn
  // with; false when it cannot, and the line is drawn without them.
  virtual bool enable_terminal_escapes();
  // Puts standard error's terminal back as it was.
  virtual void restore_terminal();
};
// The process's standard streams.
Console& process_console();

class ConsolePrinter : public ProgressSink {
 public:
  // Asks the console whether standard error is a terminal, once and only when not quiet; on
  // a terminal, turns its escape sequences on until the printer is gone. `pace` spaces the
  // progress line's redraws (by default each is drawn at once).
  explicit ConsolePrinter(bool quiet, Console& console = process_console(), PaceSettings pace = {});
  ~ConsolePrinter() override;
  ConsolePrinter(const ConsolePrinter&) = delete;
  ConsolePrinter& operator=(const ConsolePrinter&) = delete;

  void on_job_event(const JobEvent& event) override { print_job_event(event); }
  void print_job_event(const JobEvent& event);
  void print_settings_line(const Report& report);
  // The closing output of a run that returned a report. False when any of the run's results
  // (its file lines or this summary) could not be written to standard output.
  bool print_job_summary(const Report& report);
  // Erases the progress line and drops its pending redraw: it stays away until the next job
  // event.
  void erase_progress_line();
  // Drops a pending redraw and leaves the line as it is drawn.
  void drop_pending_redraw();

 private:
  void erase_line();
  // Draws the line now, or once its interval is up.
  void redraw_progress();
  bool draw_progress();
  void write_result(std::string_view text);
  // Keeps the done count and the set of files with progress in step with one file's change.
  void track(std::size_t index, bool was_waiting);

  // What the progress line needs of each file, kept only while it is drawn.
  struct FileLine {
    std::string input;
    bool waiting = true;
    std::uint8_t percent = 0;
  };
  std::vector<FileLine> files_;
  // Only kept up while the progress line is drawn (standard error a terminal): the work of an
  // event never grows with the number of files.
  std::size_t done_ = 0;
  std::set<std::size_t> active_;  // waiting files with progress, in file order
  bool quiet_;
  bool stderr_is_terminal_;
  bool escapes_ = false;  // the terminal acts on escape sequences
  bool line_drawn_ = false;
  std::size_t drawn_characters_ = 0;  // of the line drawn, while it stands
  bool results_lost_ = false;
  Console& console_;
  Pacer pacer_;
};

// "{name} ({media type})" for each media type with a preset, in the order video, image, audio.
std::vector<std::string> named_presets(const Report& report);
// "{display name} {percent}%" of a waiting file that has made progress.
std::string active_file_label(const FileResult& file);
// The labels of every waiting file that has made progress, in file order.
std::vector<std::string> active_file_labels(const std::vector<FileResult>& files);
// The last component of the path (either separator), or the whole text when it has none.
std::string display_name(std::string_view input);
// What erases a progress line of `drawn_characters` characters, leaving the cursor at the
// start of the line: with escapes, carriage return and an erase of the line; without, spaces
// over it between two carriage returns.
std::string erase_line_text(std::size_t drawn_characters, bool escapes);
// The result line of a finished file, without its newline.
std::string file_result_line(const FileResult& file);

}  // namespace vellamora
