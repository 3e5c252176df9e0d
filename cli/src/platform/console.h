// Standard streams, the environment and the process itself, as UTF-8 text on every host.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/files.h"

namespace vellamora::platform {

// Puts the standard streams in binary mode (no "\r\n" translation) and makes writes to a
// closed pipe fail instead of ending the process. A standard stream the process was started
// without is opened on the null device, so nothing opened later (the app's connection) can
// take its place. Called once at start-up.
void init_process();

// Each call writes the whole text at once, so a line never interleaves with other output
// and leaves the process at its newline. A missing stream drops the text and counts as
// written; false when the text could not be written (a full disk, a reader that has gone).
bool write_stdout(std::string_view text);
bool write_stderr(std::string_view text);

// The system's description of why the last failed write failed.
std::string last_write_error();

bool stderr_is_terminal();

// Makes the console on standard error act on escape sequences, keeping its mode to put back;
// false when that console refuses them. Terminals elsewhere act on them anyway.
bool enable_stderr_escapes();
// Puts back, once, the mode enable_stderr_escapes changed. exit_now does it too.
void restore_stderr_mode();

// The command-line words after the program name, as UTF-8 texts.
std::vector<std::string> program_arguments(int argc, char** argv);

// An environment variable as UTF-8, or none when it is not set.
std::optional<std::string> get_env(const std::string& name);

// Sets the variable for this process and the programs it starts; none removes it.
void set_env(const std::string& name, const std::optional<std::string>& value);

// The path of the running executable, or none.
std::optional<std::string> executable_path();

// The process's current folder, or none when it cannot be read.
std::optional<std::string> current_directory();

// The current folder the system keeps for a drive ("Z:", either case), which is the
// process's own for the current drive; none without drives or when it cannot be told.
std::optional<std::string> drive_current_directory(std::string_view drive);

// Reads all of standard input as bytes. Input of more than `max_bytes` bytes is a TooLarge
// error, found without reading further.
Result<std::string, FileError> read_all_stdin(std::size_t max_bytes);

// Ends the process at once with `code`, without running destructors or pending tasks (in the
// sanitizer build, after its leak check).
[[noreturn]] void exit_now(int code);

// From now on a second Ctrl+C ends the process with `code` at once, on the system's own
// delivery of the signal, whatever the runtime thread is doing (even blocked in a write). The
// first one still reaches the runtime's listener. Call it once the runtime listens.
void exit_on_second_interrupt(int code);

}  // namespace vellamora::platform
