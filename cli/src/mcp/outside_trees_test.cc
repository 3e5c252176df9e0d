// Trees of outside input are freed without allocating: when memory has run out, a teardown
// that allocates ends the process from a destructor.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "base/json_reader.h"
#include "mcp/tools.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELLAMORA_OWN_ALLOCATOR 0
#else
#define VELLAMORA_OWN_ALLOCATOR 1
#endif

#if VELLAMORA_OWN_ALLOCATOR
namespace {
std::atomic<bool> g_allocations_fail{false};
}  // namespace

// Every allocation of this program passes through here; from the moment the flag is set, each
// one fails as it would with no memory left.
void* operator new(std::size_t size) {
  if (g_allocations_fail.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif

namespace vellamora {
namespace {

// 1,000,001 values: an array of a million empty arrays.
std::string million_values() {
  std::string text = "[";
  for (int i = 0; i < 1000000; ++i) text += i ? ",[]" : "[]";
  return text + "]";
}

TEST(OutsideTrees, AreFreedWithoutAllocating) {
#if !VELLAMORA_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizers bring their own allocator";
#else
  auto run = [] {
    const std::string text = million_values();
    std::optional<Json> line = read_json_text(text);
    std::optional<Json> arguments = read_json_text("{\"contract\":" + text + "}");
    if (!line || !arguments) std::exit(3);
    {
      OwnedJson owned(std::move(*line));
      ToolCall call;
      call.arguments = std::move(*arguments);
      g_allocations_fail = true;
    }
    g_allocations_fail = false;
    std::exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace vellamora
