// Standard streams, the environment and the process itself, as UTF-8 text on every host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora::platform {

// Puts the standard streams in binary mode (no "\r\n" translation) and makes writes to a
// closed pipe fail instead of ending the process. Called once at start-up.
void init_process();

// Each call writes the whole text at once, so a line never interleaves with other output
// and leaves the process at its newline. A missing stream drops the text.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

bool stderr_is_terminal();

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

// Reads all of standard input as bytes; none when the read fails.
std::optional<std::string> read_all_stdin(std::string* error_text = nullptr);

// Ends the process at once with `code`, without running destructors or pending tasks.
[[noreturn]] void exit_now(int code);

}  // namespace vellamora::platform
