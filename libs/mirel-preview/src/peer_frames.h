#pragma once
// Watches the bytes a page sends after the upgrade, only to notice that it closes: the frames are
// skipped, never answered (no pong, no close reply).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mirel_preview {

// The header of a picture the server sends: one final binary frame, unmasked, its length in the
// shortest form. Answers how many bytes of `out` it wrote (2, 4 or 10).
size_t binary_frame_header(uint64_t payload_size, std::array<uint8_t, 10>& out);

class PeerFrameScanner {
 public:
  // Feeds received bytes; true once the page sent a close frame or something that is no client frame
  // (an unmasked frame or a length past 2^63), after which the connection is ended.
  bool feed(std::span<const uint8_t> bytes);

 private:
  enum class State { first, length, extended, mask, payload };
  State m_state = State::first;
  uint8_t m_opcode = 0;
  int m_extended_left = 0;
  int m_mask_left = 0;
  uint64_t m_payload_left = 0;
  bool m_ended = false;
};

}  // namespace mirel_preview
