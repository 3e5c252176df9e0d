// The three media types, as the words the app, the command line and the tools use.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vellamora {

// "video", "image" or "audio", carried as that word.
using MediaType = std::string;

// The order in which media types are handled and objects keyed by them are written.
inline constexpr std::array<std::string_view, 3> kMediaTypes = {"video", "image", "audio"};

// Exactly one of the three words, case included.
inline bool is_media_type_word(std::string_view text) {
  for (std::string_view word : kMediaTypes) {
    if (text == word) return true;
  }
  return false;
}

// The word, or the usage error that names the three.
inline Result<MediaType> parse_media_type(std::string_view text) {
  if (is_media_type_word(text)) return MediaType(text);
  return usage_error("Unknown media type \"" + std::string(text) + "\". Use video, image, or audio.");
}

}  // namespace vellamora
