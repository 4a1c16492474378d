#include "mirel_encode/encode_error.h"

namespace mirel_encode {

std::string EncodeError::text() const {
  switch (kind) {
    case Kind::NoFrames:
      return "no frames to encode";
    case Kind::Io:
      return "io error";
    case Kind::Png:
      return "png encoding failed: " + detail;
    case Kind::Gif:
      return "gif encoding failed: " + detail;
  }
  return "gif encoding failed: " + detail;
}

}  // namespace mirel_encode
