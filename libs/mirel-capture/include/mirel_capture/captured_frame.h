#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace mirel_capture {

// Sets the alpha byte of each of n BGRA pixels to 255.
inline void make_opaque(uint8_t* pixels, size_t n) {
  // Eight pixels per step in 64-bit words; the compiler turns the inner loop into vector ORs.
  constexpr uint64_t kAlpha = 0xFF000000FF000000ull;
  size_t i = 0;
  const size_t bytes = n * 4;
  for (; i + 32 <= bytes; i += 32) {
    uint64_t w[4];
    std::memcpy(w, pixels + i, 32);
    for (uint64_t& x : w) x |= kAlpha;
    std::memcpy(pixels + i, w, 32);
  }
  for (; i + 4 <= bytes; i += 4) pixels[i + 3] = 0xFF;
}

// The bytes of one picture: a vector of their own, or a buffer lent by the capture that goes back to
// the capture's pool when its last holder lets go. A lent buffer is never written by the capture
// while it is lent. A copy always owns its bytes; changing the size of a lent buffer first makes the
// bytes its own.
class PixelBuffer {
 public:
  using value_type = uint8_t;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;

  PixelBuffer() = default;
  PixelBuffer(std::vector<uint8_t> bytes) : m_own(std::move(bytes)) {}  // NOLINT: a vector is a picture's bytes
  PixelBuffer(std::initializer_list<uint8_t> bytes) : m_own(bytes) {}
  PixelBuffer(const PixelBuffer& other) : m_own(other.begin(), other.end()) {}
  PixelBuffer& operator=(const PixelBuffer& other) {
    if (this != &other) *this = PixelBuffer(other);
    return *this;
  }
  PixelBuffer(PixelBuffer&& other) noexcept
      : m_own(std::move(other.m_own)),
        m_lent(std::exchange(other.m_lent, nullptr)),
        m_lent_size(std::exchange(other.m_lent_size, 0)),
        m_keep(std::move(other.m_keep)) {}
  PixelBuffer& operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
      m_own = std::move(other.m_own);
      m_lent = std::exchange(other.m_lent, nullptr);
      m_lent_size = std::exchange(other.m_lent_size, 0);
      m_keep = std::move(other.m_keep);
    }
    return *this;
  }

  // size bytes at data, held as long as keep lives; dropping the last copy of keep gives them back.
  static PixelBuffer lent(uint8_t* data, size_t size, std::shared_ptr<void> keep) {
    PixelBuffer buffer;
    buffer.m_lent = data;
    buffer.m_lent_size = size;
    buffer.m_keep = std::move(keep);
    return buffer;
  }

  bool is_lent() const { return m_lent != nullptr; }
  uint8_t* data() { return m_lent ? m_lent : m_own.data(); }
  const uint8_t* data() const { return m_lent ? m_lent : m_own.data(); }
  size_t size() const { return m_lent ? m_lent_size : m_own.size(); }
  bool empty() const { return size() == 0; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size(); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  uint8_t& operator[](size_t i) { return data()[i]; }
  const uint8_t& operator[](size_t i) const { return data()[i]; }
  operator std::span<const uint8_t>() const { return {data(), size()}; }  // NOLINT

  void resize(size_t n) {
    own();
    m_own.resize(n);
  }
  void pop_back() { resize(size() - 1); }

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const PixelBuffer& a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void own() {
    if (!m_lent) return;
    m_own.assign(m_lent, m_lent + m_lent_size);
    m_lent = nullptr;
    m_lent_size = 0;
    m_keep.reset();
  }

  std::vector<uint8_t> m_own;
  uint8_t* m_lent = nullptr;
  size_t m_lent_size = 0;
  std::shared_ptr<void> m_keep;
};

// One captured picture, moved through the frame channel; the consumer owns it.
struct CapturedFrame {
  // 8-bit BGRA, rows top to bottom, tightly packed (stride = width × 4), exactly width × height × 4
  // bytes. The alpha bytes are those of the captured image, which a depth-24 display leaves unset: the
  // frame store reads its pictures back opaque, and the live preview draws them opaque.
  PixelBuffer pixels;
  // Capture time in performance-counter ticks.
  int64_t timestamp = 0;
  uint32_t width = 0;   // at least 1
  uint32_t height = 0;  // at least 1
  // Nothing changed since the previous frame: the capture's slot came and the picture is the one sent
  // before, so pixels stay empty. A take stores one entry for every slot, a still screen included.
  bool unchanged = false;

  static CapturedFrame unchanged_at(int64_t timestamp, uint32_t width, uint32_t height) {
    CapturedFrame frame;
    frame.timestamp = timestamp;
    frame.width = width;
    frame.height = height;
    frame.unchanged = true;
    return frame;
  }
};

}  // namespace mirel_capture
