// The compress tool's arguments as the options of one compress run. Only types are checked
// here; everything else (inputs, presets, contracts, output rules) the job checks with its
// own messages, as for the command line.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "job/options.h"

namespace vellamora {

// Never waits and touches nothing but the current folder. Fails only on a contract that is
// not an object, a cpuThreads that is not a non-negative integer and a flag that is neither
// true, false nor null.
Result<JobOptions> job_options_from_arguments(Json&& arguments);

// Every string item made absolute against the current folder, in order; other items skipped.
std::vector<std::string> absolute_paths_from_json(const Json& items);

}  // namespace vellamora
