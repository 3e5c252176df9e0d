// JSON documents the user gives by name: contracts and preset patches.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/limits.h"

namespace vellamora {

// One JSON document from a file, or from standard input when the source is exactly "-", of
// at most `max_bytes` bytes and `max_values` values. Reading standard input blocks the
// runtime thread: only the command line, where no other task runs meanwhile, reads from it.
Result<Json> read_json_document(const std::string& source, std::size_t max_bytes = kMaxDocumentBytes,
                                std::size_t max_values = kMaxDocumentValues);

}  // namespace vellamora
