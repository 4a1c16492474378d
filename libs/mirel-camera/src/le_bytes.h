#pragma once
// Little-endian fields of the camera track file.

#include <bit>
#include <cstdint>
#include <cstring>

namespace mirel_camera {

static_assert(std::endian::native == std::endian::little, "the track file code assumes a little-endian host");

inline void put_u32(uint8_t* out, uint32_t value) { std::memcpy(out, &value, 4); }
inline void put_f64(uint8_t* out, double value) { std::memcpy(out, &value, 8); }
inline uint32_t get_u32(const uint8_t* in) {
  uint32_t value;
  std::memcpy(&value, in, 4);
  return value;
}
inline double get_f64(const uint8_t* in) {
  double value;
  std::memcpy(&value, in, 8);
  return value;
}

}  // namespace mirel_camera
