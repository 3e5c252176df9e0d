// The contract sub-commands as the command line gives them.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/media_type.h"

namespace vellamora {

struct ContractSchema {
  MediaType mediaType;
  bool operator==(const ContractSchema&) const = default;
};
struct ContractValidate {
  std::string source;
  std::optional<std::string> mode;
  bool requireName = false;
  bool json = false;
  bool operator==(const ContractValidate&) const = default;
};
using ContractCommand = std::variant<ContractSchema, ContractValidate>;

}  // namespace vellamora
