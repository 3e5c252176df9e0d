// Starting another program detached from this one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellamora::platform {

// Starts `program` (used as given: not searched for) with `arguments`, detached: in a new
// session or process group, without a console, its standard streams on the null device,
// current folder and environment inherited, never waited for. Returns none once the new
// process exists, else the system's description of why it could not be started. A start the
// system is short of processes or memory for just now is tried again for about a second.
std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace vellamora::platform
