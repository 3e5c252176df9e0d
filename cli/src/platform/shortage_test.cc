/*
 * Runs both retry loops against scripted failures, with a recording or empty pause function
 * instead of a sleep, so no test waits out the real pauses. The attempt lambda and FlakyMaker
 * count their tries, which are checked along with the outcome. The limits come from the size of
 * kShortagePauses, so they follow a change to its length.
 */
#include "platform/shortage.h"

#include <errno.h>

#include <atomic>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace vellamora::platform {
namespace {

using std::chrono::milliseconds;

bool eagain_passes(int code) { return code == EAGAIN; }

// The pauses the first `count` retries take.
std::vector<milliseconds> first_pauses(std::size_t count) {
  return std::vector<milliseconds>(kShortagePauses.begin(), kShortagePauses.begin() + count);
}

TEST(RetryShortage, TriesAgainOnlyWhileTheShortagePasses) {
  constexpr std::size_t kRetries = kShortagePauses.size();
  struct Case {
    const char* name;
    std::vector<int> codes;  // what each try gives; past the end, 0
    int result;
    std::size_t tries;
  } cases[] = {
      {"at once", {}, 0, 1},
      {"after a few shortages", {EAGAIN, EAGAIN, EAGAIN}, 0, 4},
      {"on the last try", std::vector<int>(kRetries, EAGAIN), 0, kRetries + 1},
      {"never", std::vector<int>(kRetries + 1, EAGAIN), EAGAIN, kRetries + 1},
      // Any other failure stands at once, also after shortages.
      {"a lasting failure", {ENOENT}, ENOENT, 1},
      {"a lasting failure after shortages", {EAGAIN, EAGAIN, EACCES}, EACCES, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t tries = 0;
    std::vector<milliseconds> pauses;
    auto attempt = [&] {
      // Past the script's end a try succeeds: three EAGAIN codes give 0 on the fourth try, after
      // pauses of 10, 20 and 50 ms.
      const int code = tries < c.codes.size() ? c.codes[tries] : 0;
      ++tries;
      return code;
    };
    int result = retry_shortage(attempt, eagain_passes, [&](milliseconds length) { pauses.push_back(length); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(tries, c.tries);
    // A pause comes between two tries, never after the last.
    EXPECT_EQ(pauses, first_pauses(c.tries - 1));
  }
}

// Throws `failures` errors of `code` first, then makes the thread.
struct FlakyMaker {
  int failures;
  std::errc code = std::errc::resource_unavailable_try_again;
  int tries = 0;

  // The returned function holds a pointer to this object, which must therefore outlive it.
  ThreadMaker maker() {
    return [this](std::function<void()> body) {
      // The try is counted even when it throws: with failures at 3, the fourth call makes the
      // thread and leaves tries at 4.
      if (tries++ < failures) throw std::system_error(std::make_error_code(code));
      return std::thread(std::move(body));
    };
  }
};

TEST(MakeThread, AThreadShortForAMomentIsMadeAtItsNextTry) {
  for (int failures : {0, 1, 3, static_cast<int>(kShortagePauses.size())}) {
    SCOPED_TRACE(failures);
    FlakyMaker flaky{failures};
    std::vector<milliseconds> pauses;
    std::atomic<bool> ran{false};
    std::thread made =
        make_thread([&] { ran = true; }, flaky.maker(), [&](milliseconds length) { pauses.push_back(length); });
    // Once joined, the body has surely run; a thread still joinable at its destruction would end
    // the program.
    made.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(flaky.tries, failures + 1);
    EXPECT_EQ(pauses, first_pauses(static_cast<std::size_t>(failures)));
  }
}

TEST(MakeThread, TheLastFailureIsThrown) {
  struct Case {
    std::errc code;
    int tries;
  } cases[] = {
      {std::errc::resource_unavailable_try_again, static_cast<int>(kShortagePauses.size()) + 1},
      {std::errc::operation_not_permitted, 1},
  };
  for (const Case& c : cases) {
    // 1000 failures outlast the pauses, so no thread is made: the shortage is thrown after eight
    // tries, the other code after one.
    FlakyMaker flaky{1000, c.code};
    bool ran = false;
    try {
      make_thread([&] { ran = true; }, flaky.maker(), [](milliseconds) {});
      ADD_FAILURE() << "no failure thrown";
    } catch (const std::system_error& failure) {
      EXPECT_EQ(failure.code(), c.code);
    }
    EXPECT_EQ(flaky.tries, c.tries);
    EXPECT_FALSE(ran);
  }
}

}  // namespace
}  // namespace vellamora::platform
