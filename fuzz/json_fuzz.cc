// Any bytes as JSON text: the reader never crashes, and the fast reader and the full parser
// agree on what reads, with the usual budget of values and with a small one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "base/json_reader.h"
#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vellamora::JsonParseOutcome full = vellamora::parse_json(text, vellamora::kJsonMaxDepth, vellamora::WideIntegers::AsFloat);
  std::optional<vellamora::Json> fast = vellamora::read_json_text(text);
  if (full.ok() != fast.has_value()) __builtin_trap();
  if (full.ok() && vellamora::json_compact(*full.value) != vellamora::json_compact(*fast)) __builtin_trap();
  constexpr std::size_t kFewValues = 16;
  const bool full_few = vellamora::parse_json(text, vellamora::kJsonMaxDepth, vellamora::WideIntegers::AsFloat, kFewValues).ok();
  if (full_few != vellamora::read_json_text(text, vellamora::kJsonMaxDepth, kFewValues).has_value()) __builtin_trap();
  if (full.ok()) {
    (void)vellamora::json_pretty(*full.value);
    (void)vellamora::settings_from_value(*full.value);
  }
  (void)vellamora::settings_from_text(text);
  return 0;
}
