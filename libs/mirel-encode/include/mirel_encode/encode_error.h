#pragma once
// The failure of the image encoders (GIF and PNG), with the texts the user sees.

#include <expected>
#include <string>

namespace mirel_encode {

struct EncodeError {
  enum class Kind { NoFrames, Io, Png, Gif };

  Kind kind = Kind::Gif;
  // The carried text of Png and Gif; for Io the operating system's text, which is not part of
  // text() but is kept for logs.
  std::string detail;

  static EncodeError no_frames() { return {Kind::NoFrames, {}}; }
  static EncodeError io(std::string cause) { return {Kind::Io, std::move(cause)}; }
  static EncodeError png(std::string text) { return {Kind::Png, std::move(text)}; }
  static EncodeError gif(std::string text) { return {Kind::Gif, std::move(text)}; }

  // "no frames to encode", "io error", "png encoding failed: ..." or "gif encoding failed: ...".
  std::string text() const;
};

template <class T>
using EncodeResult = std::expected<T, EncodeError>;

}  // namespace mirel_encode
