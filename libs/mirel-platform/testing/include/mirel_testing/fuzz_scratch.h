#pragma once
// A private scratch folder for fuzz targets whose reader takes a path: the input is written to a file
// there before each run. The folder lives in memory where it can and is removed when the process ends.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace mirel_testing {

class FuzzScratch {
 public:
  explicit FuzzScratch(const std::string& name) {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    m_dir = base / (name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
  }
  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;
  ~FuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  const std::filesystem::path& dir() const { return m_dir; }

  // Writes the bytes as the file `name` of the folder and answers its path.
  std::filesystem::path write(const std::string& name, const uint8_t* data, size_t size) const {
    const std::filesystem::path path = m_dir / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
  }

 private:
  std::filesystem::path m_dir;
};

}  // namespace mirel_testing
