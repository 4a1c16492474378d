#include "peer_frames.h"

#include <algorithm>

namespace mirel_preview {

size_t binary_frame_header(uint64_t payload_size, std::array<uint8_t, 10>& out) {
  out[0] = 0x82;
  if (payload_size < 126) {
    out[1] = static_cast<uint8_t>(payload_size);
    return 2;
  }
  if (payload_size <= 0xFFFF) {
    out[1] = 126;
    out[2] = static_cast<uint8_t>(payload_size >> 8);
    out[3] = static_cast<uint8_t>(payload_size);
    return 4;
  }
  out[1] = 127;
  for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(payload_size >> (56 - 8 * i));
  return 10;
}

namespace {
constexpr uint8_t kCloseOpcode = 0x8;
}

bool PeerFrameScanner::feed(std::span<const uint8_t> bytes) {
  size_t i = 0;
  while (!m_ended && i < bytes.size()) {
    switch (m_state) {
      case State::first:
        m_opcode = bytes[i++] & 0x0F;
        m_state = State::length;
        break;
      case State::length: {
        const uint8_t b = bytes[i++];
        if ((b & 0x80) == 0) {  // clients must mask every frame
          m_ended = true;
          break;
        }
        const uint8_t len = b & 0x7F;
        m_payload_left = len < 126 ? len : 0;
        m_extended_left = len == 126 ? 2 : len == 127 ? 8 : 0;
        m_mask_left = 4;
        m_state = m_extended_left ? State::extended : State::mask;
        break;
      }
      case State::extended:
        m_payload_left = (m_payload_left << 8) | bytes[i++];
        if (--m_extended_left == 0) {
          if (m_payload_left >> 63) m_ended = true;
          m_state = State::mask;
        }
        break;
      case State::mask:
        ++i;
        if (--m_mask_left == 0) {
          if (m_opcode == kCloseOpcode) {
            m_ended = true;
            break;
          }
          m_state = m_payload_left ? State::payload : State::first;
        }
        break;
      case State::payload: {
        const uint64_t take = std::min<uint64_t>(m_payload_left, bytes.size() - i);
        i += static_cast<size_t>(take);
        m_payload_left -= take;
        if (m_payload_left == 0) m_state = State::first;
        break;
      }
    }
  }
  return m_ended;
}

}  // namespace mirel_preview
