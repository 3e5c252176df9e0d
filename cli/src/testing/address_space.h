// Running out of memory on purpose, for tests of what a failed allocation leaves behind: the
// process's address space is capped a little above what it uses now. Only where the cap can be
// set and the allocator then fails with std::bad_alloc (not under the address sanitizer, which
// reserves vast ranges of its own); run it in a child process, as the cap stays.
#pragma once

#include <cstddef>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/resource.h>

#include <fstream>
#include <string>
#endif

namespace vellamora::testing {

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCanCapAddressSpace = true;

// Caps the address space at what the process holds now and `room` bytes more.
inline bool cap_address_space(std::size_t room) {
  std::ifstream status("/proc/self/status");
  std::string word;
  std::size_t used_kb = 0;
  while (status >> word) {
    if (word == "VmSize:") {
      status >> used_kb;
      break;
    }
  }
  if (used_kb == 0) return false;
  rlimit cap{};
  cap.rlim_cur = cap.rlim_max = used_kb * 1024 + room;
  return setrlimit(RLIMIT_AS, &cap) == 0;
}
#else
inline constexpr bool kCanCapAddressSpace = false;
inline bool cap_address_space(std::size_t) { return false; }
#endif

}  // namespace vellamora::testing
