// Threads and processes the system cannot make for a moment (too many of them just now, or
// too little memory: EAGAIN) are tried again after short pauses, like our other passing
// shortages, before the failure stands.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <thread>

namespace vellamora::platform {

using Pause = std::function<void(std::chrono::milliseconds length)>;

// Between the tries, about a second in all: short at first, since such a shortage is most
// often over at once, and never long, since the runtime thread waits meanwhile.
inline constexpr std::array<std::chrono::milliseconds, 7> kShortagePauses = {
    std::chrono::milliseconds(10),  std::chrono::milliseconds(20),  std::chrono::milliseconds(50),
    std::chrono::milliseconds(100), std::chrono::milliseconds(200), std::chrono::milliseconds(300),
    std::chrono::milliseconds(300)};

// Sleeps the calling thread.
void sleep_pause(std::chrono::milliseconds length);

// Calls `attempt` (0: done, else the system's error code) until it is done or fails with a
// code `passing` does not take for a passing shortage, pausing between the tries; the last
// code once the pauses have run out.
int retry_shortage(const std::function<int()>& attempt, bool (*passing)(int code), const Pause& pause = sleep_pause);

// Makes a thread; the system's std::thread by default.
using ThreadMaker = std::function<std::thread(std::function<void()> body)>;

// A thread that runs `body`, made by `make` and made again while the system cannot make one
// for a moment. Throws the std::system_error of the last try.
std::thread make_thread(const std::function<void()>& body, const ThreadMaker& make = {},
                        const Pause& pause = sleep_pause);

}  // namespace vellamora::platform
