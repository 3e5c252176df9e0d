// JSON texts written in tests, as values.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "base/json.h"

namespace vellamora::testing {

// The text's value; a text that does not parse fails the test and gives null.
inline Json parse_or_fail(const std::string& text) {
  JsonParseOutcome outcome = parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat);
  EXPECT_TRUE(outcome.ok()) << text << ": " << outcome.error;
  return outcome.value.value_or(Json());
}

}  // namespace vellamora::testing
