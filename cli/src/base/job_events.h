// What a compress run reports while it goes, and the sink that takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace vellamora {

struct Report;
struct FileResult;

namespace job_event {
// The app is being started (false), or its compression tools are still being prepared (true).
struct Starting {
  bool preparing_tools = false;
};
// The report under way, once before the job is submitted.
struct RunSettings {
  const Report* report = nullptr;
};
// The app accepted the job: its id (empty when none) and every file, all "waiting".
struct Files {
  std::string_view job_id;
  const std::vector<FileResult>* files = nullptr;
};
struct FileProgress {
  std::size_t index = 0;
  std::uint32_t percent = 0;  // 0 to 100
};
struct FileDone {
  std::size_t index = 0;
  const FileResult* result = nullptr;
};
struct QueuePaused {
  bool paused = false;
};
}  // namespace job_event

// The references inside an event are valid only during the call.
using JobEvent = std::variant<job_event::Starting, job_event::RunSettings, job_event::Files,
                              job_event::FileProgress, job_event::FileDone, job_event::QueuePaused>;

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Synchronous; never fails.
  virtual void on_job_event(const JobEvent& event) = 0;
};

}  // namespace vellamora
