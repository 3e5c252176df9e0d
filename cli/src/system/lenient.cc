/*
 * Typed, non-throwing reads of JSON values for the text printers. A lookup with at gives a
 * pointer, and the readers take that pointer, null included, so the two chain without checks in
 * between.
 */
#include "system/lenient.h"

#include <cstdio>

namespace vellamora::lenient {

// Returned pointers lead into value and last no longer than it does. An empty path gives value
// itself.
const Json* at(const Json& value, std::initializer_list<std::string_view> path) {
  const Json* current = &value;
  for (std::string_view key : path) {
    current = json_find(*current, key);
    if (!current) return nullptr;
  }
  return current;
}

const std::string* text(const Json* value) {
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::string text_or(const Json* value, std::string_view fallback) {
  const std::string* found = text(value);
  return found ? *found : std::string(fallback);
}

// Parsed 5 gives 5; -1, 2.0 and "5" give nothing.
std::optional<std::uint64_t> count(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // A value built in code rather than parsed may hold a positive count as a signed integer.
  if (value->is_number_integer() && value->get<std::int64_t>() > 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<double> number(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

bool flag(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

const Json::array_t* list(const Json* value) {
  return value && value->is_array() ? &value->get_ref<const Json::array_t&>() : nullptr;
}

// Items that are not strings are skipped, so the result can be shorter than the list.
std::vector<std::string> text_items(const Json::array_t& items) {
  std::vector<std::string> texts;
  for (const Json& item : items) {
    if (item.is_string()) texts.push_back(item.get<std::string>());
  }
  return texts;
}

std::string two_decimals(double value) {
  // Sized first: a huge value has hundreds of digits in fixed notation.
  int length = std::snprintf(nullptr, 0, "%.2f", value);
  if (length <= 0) return "0.00";
  // The extra byte holds the terminator snprintf writes, and the resize below drops it. For
  // 3.14159 the length is 4, the buffer 5 and the result "3.14".
  std::string out(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%.2f", value);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace vellamora::lenient
