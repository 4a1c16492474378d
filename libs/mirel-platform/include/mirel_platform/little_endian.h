#pragma once
// Little-endian fields of the file and wire formats, whatever the host's byte order: unsigned and
// signed integers of 1 to 8 bytes, and doubles by their bit pattern.

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace mirel_platform::le {

template <class T>
concept Field = std::integral<T> || std::same_as<T, double>;

template <Field T>
T get(const uint8_t* in) {
  using Bits = std::make_unsigned_t<std::conditional_t<std::same_as<T, double>, uint64_t, T>>;
  Bits bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<Bits>(static_cast<Bits>(in[i]) << (8 * i));
  if constexpr (std::same_as<T, double>)
    return std::bit_cast<double>(bits);
  else
    return static_cast<T>(bits);
}

template <Field T>
void put(uint8_t* out, T value) {
  using Bits = std::make_unsigned_t<std::conditional_t<std::same_as<T, double>, uint64_t, T>>;
  Bits bits;
  if constexpr (std::same_as<T, double>)
    bits = std::bit_cast<uint64_t>(value);
  else
    bits = static_cast<Bits>(value);
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <Field T>
void append(std::vector<uint8_t>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  put(out.data() + at, value);
}

}  // namespace mirel_platform::le
