#pragma once
// Traditional to Simplified Chinese, phrase by phrase (OpenCC's t2s conversion).

#include <string>
#include <string_view>

#include "mirel_platform/result.h"

namespace mirel_captions::whisper {

// The converter is opened once per process and shared; calls are serialised.
mirel_platform::Result<std::string> to_simplified(std::string_view text);

}  // namespace mirel_captions::whisper
