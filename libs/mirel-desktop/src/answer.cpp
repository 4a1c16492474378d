#include "mirel_desktop/answer.h"

#include <fmt/format.h>

#include "mirel_platform/base64.h"

namespace mirel_desktop {

std::string reply_text(const Answer& answer) {
  // The envelope is written around the value, so the value's own text (and key order) stays as is.
  if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&answer)) {
    return fmt::format(R"({{"k":"b","v":"{}"}})", mirel_platform::base64_encode(*bytes));
  }
  if (const auto* serialised = std::get_if<JsonText>(&answer)) {
    return fmt::format(R"({{"k":"j","v":{}}})", serialised->text);
  }
  if (const auto* value = std::get_if<nlohmann::ordered_json>(&answer)) {
    return fmt::format(R"({{"k":"j","v":{}}})",
                       value->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  return {};
}

}  // namespace mirel_desktop
