#pragma once
// A small GIF reader for the tests: walks the blocks of a file and decodes the LZW data, checking
// the structure strictly as it goes (every fault becomes a test failure through `error`).

#include <cstdint>
#include <string>
#include <vector>

namespace mirel_encode::testing {

struct GifImage {
  uint8_t gce_packed = 0;
  uint16_t delay = 0;
  uint8_t transparent = 0;
  uint16_t left = 0, top = 0, width = 0, height = 0;
  uint8_t descriptor_packed = 0;
  int min_code_size = 0;
  std::vector<uint8_t> indices;
};

struct GifFile {
  uint16_t width = 0, height = 0;
  uint8_t packed = 0, background = 0, aspect = 0;
  std::vector<uint8_t> palette;  // 768 bytes
  bool loops_forever = false;
  std::vector<GifImage> images;
  bool trailer = false;
  std::string error;  // empty when the file read cleanly
};

inline std::vector<uint8_t> lzw_decode(const std::vector<uint8_t>& data, int min_code_size, std::string& error) {
  std::vector<uint8_t> out;
  const int clear = 1 << min_code_size;
  const int end = clear + 1;
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(static_cast<size_t>(end + 1), {});
    for (int i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  int width = min_code_size + 1;
  size_t bit = 0;
  int previous = -1;
  bool ended = false;
  while (bit + width <= data.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    if (code == clear) {
      reset();
      width = min_code_size + 1;
      previous = -1;
      continue;
    }
    if (code == end) {
      ended = true;
      break;
    }
    if (previous < 0) {
      if (code >= clear) {
        error = "first code after clear is not a literal";
        return out;
      }
      out.push_back(static_cast<uint8_t>(code));
      previous = code;
      continue;
    }
    std::vector<uint8_t> entry;
    if (code < static_cast<int>(table.size())) {
      entry = table[code];
      if (table.size() < 4096) {
        std::vector<uint8_t> added = table[previous];
        added.push_back(entry[0]);
        table.push_back(std::move(added));
      }
    } else if (code == static_cast<int>(table.size())) {
      entry = table[previous];
      entry.push_back(entry[0]);
      table.push_back(entry);
    } else {
      error = "code " + std::to_string(code) + " beyond the table (" + std::to_string(table.size()) + ")";
      return out;
    }
    out.insert(out.end(), entry.begin(), entry.end());
    if (static_cast<int>(table.size()) == (1 << width) && width < 12) ++width;
    previous = code;
  }
  if (!ended) error = "no end code";
  return out;
}

inline GifFile read_gif(const std::string& bytes) {
  GifFile gif;
  size_t p = 0;
  auto need = [&](size_t n) {
    if (p + n > bytes.size()) {
      if (gif.error.empty()) gif.error = "truncated at " + std::to_string(p);
      return false;
    }
    return true;
  };
  auto u8 = [&] { return static_cast<uint8_t>(bytes[p++]); };
  auto u16 = [&] {
    const uint16_t v = static_cast<uint8_t>(bytes[p]) | static_cast<uint8_t>(bytes[p + 1]) << 8;
    p += 2;
    return v;
  };
  if (!need(13) || bytes.compare(0, 6, "GIF89a") != 0) {
    gif.error = "bad header";
    return gif;
  }
  p = 6;
  gif.width = u16();
  gif.height = u16();
  gif.packed = u8();
  gif.background = u8();
  gif.aspect = u8();
  if (gif.packed & 0x80) {
    const size_t size = 3u << ((gif.packed & 7) + 1);
    if (!need(size)) return gif;
    gif.palette.assign(bytes.begin() + p, bytes.begin() + p + size);
    p += size;
  }
  GifImage next;
  bool have_gce = false;
  while (need(1)) {
    const uint8_t kind = u8();
    if (kind == 0x3B) {
      gif.trailer = true;
      if (p != bytes.size()) gif.error = "bytes after the trailer";
      return gif;
    }
    if (kind == 0x21) {
      if (!need(2)) return gif;
      const uint8_t label = u8();
      const uint8_t size = u8();
      if (!need(size)) return gif;
      if (label == 0xF9) {
        if (size != 4) gif.error = "graphic control of size " + std::to_string(size);
        next.gce_packed = u8();
        next.delay = u16();
        next.transparent = u8();
        have_gce = true;
      } else if (label == 0xFF && size == 11 && bytes.compare(p, 11, "NETSCAPE2.0") == 0) {
        p += 11;
        if (!need(5)) return gif;
        const uint8_t sub = u8();
        const uint8_t id = u8();
        const uint16_t count = u16();
        gif.loops_forever = sub == 3 && id == 1 && count == 0;
        if (u8() != 0) gif.error = "loop extension without its terminator";
        continue;
      } else {
        p += size;
      }
      if (!need(1) || u8() != 0) gif.error = "extension without its terminator";
      continue;
    }
    if (kind != 0x2C) {
      gif.error = "unknown block " + std::to_string(kind);
      return gif;
    }
    if (!have_gce) gif.error = "image without graphic control";
    if (!need(10)) return gif;
    next.left = u16();
    next.top = u16();
    next.width = u16();
    next.height = u16();
    next.descriptor_packed = u8();
    next.min_code_size = u8();
    std::vector<uint8_t> data;
    while (true) {
      if (!need(1)) return gif;
      const uint8_t size = u8();
      if (size == 0) break;
      if (!need(size)) return gif;
      data.insert(data.end(), bytes.begin() + p, bytes.begin() + p + size);
      p += size;
    }
    std::string lzw_error;
    next.indices = lzw_decode(data, next.min_code_size, lzw_error);
    if (!lzw_error.empty() && gif.error.empty())
      gif.error = "image " + std::to_string(gif.images.size()) + ": " + lzw_error;
    if (next.indices.size() != size_t{next.width} * next.height && gif.error.empty()) {
      gif.error =
          "image " + std::to_string(gif.images.size()) + " holds " + std::to_string(next.indices.size()) + " indices";
    }
    gif.images.push_back(std::move(next));
    next = {};
    have_gce = false;
  }
  return gif;
}

}  // namespace mirel_encode::testing
