// The app's side of one big compress job, as the benchmarks play it: the file items of the
// expand and compress replies, ten progress events per file in an order that is neither in
// sequence nor in reverse, one done event per file and the final "done". Each piece is
// appended to a buffer; `maybe_flush()` runs after every item and returns false to stop.
#pragma once

#include <charconv>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>

#include "base/json.h"

namespace bench {

inline constexpr int kEventsPerFile = 10;

inline const char* media_of(std::size_t i) {
  static const char* media[] = {"video", "image", "audio"};
  return media[i % 3];
}

inline const char* extension_of(std::size_t i) {
  static const char* ext[] = {"mp4", "jpg", "mp3"};
  return ext[i % 3];
}

inline void append_number(std::string& out, std::size_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// A JSON string literal, quotes included.
inline std::string json_literal(std::string_view text) { return vellamora::Json(std::string(text)).dump(); }

// A stride near the golden section of N that shares no factor with it visits every file once
// per round.
inline std::size_t stride_for(std::size_t n) {
  if (n < 3) return 1;
  std::size_t stride = static_cast<std::size_t>(static_cast<double>(n) * 0.6180339887);
  while (std::gcd(stride, n) != 1) ++stride;
  return stride;
}

// The settings of an app whose default presets save beside the originals.
inline vellamora::Json job_settings() {
  vellamora::Json presets = vellamora::Json::array();
  const char* ids[] = {"v-std", "i-std", "a-std"};
  const char* media[] = {"video", "image", "audio"};
  for (int i = 0; i < 3; ++i) {
    presets.push_back({{"id", ids[i]},
                       {"name", "Standard"},
                       {"mediaType", media[i]},
                       {"isDefault", true},
                       {"output", {{"saveLocation", "sameFolder"}}}});
  }
  vellamora::Json output = vellamora::Json::object();
  for (const char* key : {"skipLargerOutputs", "preserveFolderStructure", "replaceOriginalFiles",
                          "useHardwareAcceleration", "reachTargetSizesWithoutAcceleration"}) {
    output[key] = false;
  }
  return {{"presets", presets}, {"output", output}};
}

// The file items, comma separated; `with_folder` adds relativeDir as the expand reply has it.
template <typename MaybeFlush>
bool append_file_items(std::string& b, std::string_view input_folder, std::size_t files, bool with_folder,
                       MaybeFlush maybe_flush) {
  std::string folder_json = json_literal(std::string(input_folder) + "/");
  folder_json.pop_back();  // reopen the literal to append the file name
  for (std::size_t i = 0; i < files; ++i) {
    if (i) b += ',';
    b += "{\"id\":\"f";
    append_number(b, i + 1);
    b += "\",\"path\":";
    b += folder_json;
    b += 'f';
    append_number(b, i + 1);
    b += '.';
    b += extension_of(i);
    b += "\",\"mediaType\":\"";
    b += media_of(i);
    b += '"';
    if (with_folder) b += ",\"relativeDir\":\"\"";
    b += '}';
    if (!maybe_flush()) return false;
  }
  return true;
}

// Every event line after the compress reply, "done" included.
template <typename MaybeFlush>
bool append_job_events(std::string& b, std::string_view output_folder, std::size_t n, MaybeFlush maybe_flush) {
  const std::size_t stride = stride_for(n);
  for (int round = 0; round < kEventsPerFile; ++round) {
    std::size_t at = static_cast<std::size_t>(round) * 7919 % n;
    for (std::size_t k = 0; k < n; ++k) {
      b += "{\"type\":\"progress\",\"id\":\"f";
      append_number(b, at + 1);
      b += "\",\"progress\":";
      append_number(b, static_cast<std::size_t>(round) * 10 + 9);
      b += "}\n";
      if (!maybe_flush()) return false;
      at = (at + stride) % n;
    }
  }

  std::string saved_prefix = json_literal(std::string(output_folder) + "/");
  saved_prefix.pop_back();
  std::size_t at = n / 2;
  for (std::size_t k = 0; k < n; ++k) {
    b += "{\"type\":\"file\",\"item\":{\"id\":\"f";
    append_number(b, at + 1);
    b += "\",\"status\":\"done\",\"savedPath\":";
    b += saved_prefix;
    b += 'f';
    append_number(b, at + 1);
    b += '.';
    b += extension_of(at);
    b += "\",\"originalSize\":2000000,\"outputSize\":";
    append_number(b, 500000 + at % 1000);
    b += ",\"replacedOriginal\":false}}\n";
    if (!maybe_flush()) return false;
    at = (at + stride) % n;
  }
  b += "{\"type\":\"done\"}\n";
  return true;
}

}  // namespace bench
