#include "lzw.h"

#include <cstring>
#include <memory>

namespace mirel_encode {
namespace {

constexpr int kMaxBits = 12;
constexpr uint32_t kMaxCodes = 1u << kMaxBits;
// Open addressing over (prefix code, next index) pairs; a prime above twice the code count.
constexpr uint32_t kTableSize = 9973;

class CodeTable {
 public:
  void clear() { std::memset(m_keys, 0xFF, sizeof m_keys); }

  // The code of prefix + index, or -1; `slot` is where to insert it when absent.
  int find(uint32_t key, uint32_t& slot) const {
    uint32_t h = (key * 2654435761u) % kTableSize;
    while (m_keys[h] != kFree) {
      if (m_keys[h] == key) return m_codes[h];
      if (++h == kTableSize) h = 0;
    }
    slot = h;
    return -1;
  }
  void insert(uint32_t slot, uint32_t key, uint16_t code) {
    m_keys[slot] = key;
    m_codes[slot] = code;
  }

 private:
  static constexpr uint32_t kFree = 0xFFFFFFFF;
  uint32_t m_keys[kTableSize];
  uint16_t m_codes[kTableSize];
};

class BitPacker {
 public:
  explicit BitPacker(std::vector<uint8_t>& out) : m_out(out) {}

  void put(uint32_t code, int bits) {
    m_acc |= uint64_t{code} << m_count;
    m_count += bits;
    while (m_count >= 8) {
      byte(static_cast<uint8_t>(m_acc));
      m_acc >>= 8;
      m_count -= 8;
    }
  }
  void finish() {
    if (m_count > 0) byte(static_cast<uint8_t>(m_acc));
    if (m_block_len > 0) close_block();
    m_out.push_back(0);
  }

 private:
  void byte(uint8_t b) {
    if (m_block_len == 0) {
      m_block_start = m_out.size();
      m_out.push_back(0);
    }
    m_out.push_back(b);
    if (++m_block_len == 255) close_block();
  }
  void close_block() {
    m_out[m_block_start] = static_cast<uint8_t>(m_block_len);
    m_block_len = 0;
  }

  std::vector<uint8_t>& m_out;
  uint64_t m_acc = 0;
  int m_count = 0;
  size_t m_block_start = 0;
  int m_block_len = 0;
};

}  // namespace

void lzw_encode(std::span<const uint8_t> indices, int min_code_size, std::vector<uint8_t>& out) {
  out.push_back(static_cast<uint8_t>(min_code_size));
  const uint32_t clear_code = 1u << min_code_size;
  const uint32_t end_code = clear_code + 1;
  BitPacker bits(out);
  auto table = std::make_unique<CodeTable>();
  table->clear();
  int width = min_code_size + 1;
  uint32_t next_code = end_code + 1;
  bits.put(clear_code, width);

  if (!indices.empty()) {
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const uint8_t index = indices[i];
      const uint32_t key = prefix << 8 | index;
      uint32_t slot = 0;
      const int code = table->find(key, slot);
      if (code >= 0) {
        prefix = static_cast<uint32_t>(code);
        continue;
      }
      bits.put(prefix, width);
      prefix = index;
      if (next_code < kMaxCodes) {
        table->insert(slot, key, static_cast<uint16_t>(next_code++));
        // The decoder adds its entry one code later, so it widens when our count passes 2^width.
        if (next_code > (1u << width) && width < kMaxBits) ++width;
      } else {
        bits.put(clear_code, width);
        table->clear();
        width = min_code_size + 1;
        next_code = end_code + 1;
      }
    }
    bits.put(prefix, width);
    // The decoder adds an entry after this last code and may widen before reading the end code.
    if (next_code == (1u << width) && width < kMaxBits) ++width;
  }
  bits.put(end_code, width);
  bits.finish();
}

}  // namespace mirel_encode
