#pragma once
// Turns a fuzz input into the files of a folder: a run of pieces, each one byte naming the file
// (an index into the target's list of names, wrapped), two bytes of length (little-endian, cut to
// what is left) and that many bytes of content. A name given twice keeps the last content. The
// folders a name needs are made as the piece is written.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

namespace tarno_lib::session::fuzzing {

inline void write_pieces(const std::filesystem::path& folder, std::span<const std::string_view> names,
                         const uint8_t* data, size_t size) {
  std::filesystem::create_directories(folder);
  size_t at = 0;
  while (at + 3 <= size) {
    const std::string_view name = names[data[at] % names.size()];
    const size_t length = std::min<size_t>(size - at - 3, size_t{data[at + 1]} | size_t{data[at + 2]} << 8);
    const std::filesystem::path path = folder / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + at + 3), static_cast<std::streamsize>(length));
    at += 3 + length;
  }
}

}  // namespace tarno_lib::session::fuzzing
