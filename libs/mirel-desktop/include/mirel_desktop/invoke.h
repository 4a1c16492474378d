#pragma once
// One call of an application command from a page, as the command handler receives it: moved into
// exactly one handler, which answers it once through the resolver.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mirel_desktop/answer.h"

namespace mirel_desktop {

class AppHandle;

struct Invoke {
  std::string command;
  // The named arguments; an object (an empty one when the page sent none).
  nlohmann::json args = nlohmann::json::object();
  // Label of the calling page's window.
  std::string window_label;
  AppHandle* app = nullptr;
  Resolver resolver;
  // Raw bytes a page sent in place of named arguments (`args` is then null): every keyed read of
  // such a call fails.
  std::optional<std::vector<uint8_t>> bytes_payload;
};

}  // namespace mirel_desktop
