// The client name a test greets the app with, restored when the scope ends.
#pragma once

#include "base/mcp_mode.h"

namespace vellamora::testing {

class ScopedMcpMode {
 public:
  explicit ScopedMcpMode(bool on) : old_(mcp_mode.load()) { mcp_mode = on; }
  ~ScopedMcpMode() { mcp_mode = old_; }
  ScopedMcpMode(const ScopedMcpMode&) = delete;
  ScopedMcpMode& operator=(const ScopedMcpMode&) = delete;

 private:
  bool old_;
};

}  // namespace vellamora::testing
