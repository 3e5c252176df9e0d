/*
 * Both retry loops walk kShortagePauses in order, one pause before each further try, so its seven
 * pauses allow at most eight tries.
 */
#include "platform/shortage.h"

#include <system_error>

namespace vellamora::platform {

void sleep_pause(std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }

int retry_shortage(const std::function<int()>& attempt, bool (*passing)(int code), const Pause& pause) {
  int code = attempt();
  for (std::chrono::milliseconds length : kShortagePauses) {
    if (code == 0 || !passing(code)) break;
    pause(length);
    code = attempt();
  }
  return code;
}

std::thread make_thread(const std::function<void()>& body, const ThreadMaker& make, const Pause& pause) {
  for (std::size_t tries = 0;; ++tries) {
    try {
      return make ? make(body) : std::thread(body);
    } catch (const std::system_error& failure) {
      // At tries == 7 the eighth try has just failed and no pause is left to index, so the error
      // goes on to the caller.
      if (failure.code() != std::errc::resource_unavailable_try_again || tries == kShortagePauses.size()) throw;
    }
    pause(kShortagePauses[tries]);
  }
}

}  // namespace vellamora::platform
