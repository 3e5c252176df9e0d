// The help text and the version.
#pragma once

#include "base/version.h"

namespace vellamora {

extern const char* const USAGE_TEXT;

int run_help_command();
int run_version_command();

}  // namespace vellamora
