#include "mirel_encode/data_url.h"

#include <string_view>

#include "mirel_platform/base64.h"

namespace mirel_encode {

std::string png_data_url(std::span<const uint8_t> png) {
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  std::string out;
  out.reserve(kPrefix.size() + (png.size() + 2) / 3 * 4);
  out.append(kPrefix).append(mirel_platform::base64_encode(png));
  return out;
}

}  // namespace mirel_encode
