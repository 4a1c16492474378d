#include "mirel_platform/result.h"

#include <cstring>

namespace mirel_platform {

std::string os_error_text(int errno_value) {
  char buffer[256];
  const char* text = strerror_r(errno_value, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, errno_value);
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return os_error_text(error.value());
  return error.message();
}

}  // namespace mirel_platform
