// Reading app replies for the text printers: a missing value, or one of another kind, reads
// as nothing, so the caller prints its own default and a reply never fails to print.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vellamora::lenient {

// The value under a path of keys; nullptr as soon as a step is not an object or lacks the key.
const Json* at(const Json& value, std::initializer_list<std::string_view> path);

// A JSON string.
const std::string* text(const Json* value);
// The text, or `fallback`.
std::string text_or(const Json* value, std::string_view fallback);
// A non-negative whole number written without sign, fraction or exponent.
std::optional<std::uint64_t> count(const Json* value);
// Any JSON number, as a double.
std::optional<double> number(const Json* value);
// True only for the JSON value true.
bool flag(const Json* value);
// A JSON array.
const Json::array_t* list(const Json* value);
// The items of the list that are texts, in order.
std::vector<std::string> text_items(const Json::array_t& items);

// Fixed notation with exactly two digits after the point ("%.2f").
std::string two_decimals(double value);

}  // namespace vellamora::lenient
