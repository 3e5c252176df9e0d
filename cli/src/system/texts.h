// The human text of the app's replies to the information commands. The printers read only
// the keys they show, take their own default for a key that is missing or of another kind,
// and never fail. Each *_text builds the text; each print_* writes it on standard output.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace vellamora {

std::string capabilities_text(const Json& reply);
std::string inspect_text(const Json& reply);
std::string logs_text(const Json& reply, bool path_only);
std::string history_text(const Json& reply);
std::string queue_text(const Json& reply);

void print_capabilities_text(const Json& reply);
void print_inspect_text(const Json& reply);
void print_logs_text(const Json& reply, bool path_only);
void print_history_text(const Json& reply);
void print_queue_text(const Json& reply);

// The "codecName" texts of the streams, in order; other items are skipped.
std::vector<std::string> stream_codec_names(const Json::array_t& streams);

// A queue item's percent rounded half away from zero, in plain digits ("0" for anything
// that is not a finite number).
std::string queue_progress_text(const Json* progress);

}  // namespace vellamora
