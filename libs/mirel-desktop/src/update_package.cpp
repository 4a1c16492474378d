#include "update_package.h"
#include "mirel_platform/try.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace mirel_desktop::updater {
namespace {

using mirel_platform::fail;

constexpr size_t kBlock = 512;
constexpr size_t kMaxUnpacked = size_t(1) << 30;
constexpr size_t kMaxEntries = 64;

mirel_platform::Result<std::vector<uint8_t>> gunzip(std::span<const uint8_t> in) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail("the update package could not be unpacked");
  std::vector<uint8_t> out;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (out.size() >= kMaxUnpacked) {
      inflateEnd(&z);
      return fail("the update package is too large");
    }
    size_t had = out.size();
    out.resize(had + (size_t(1) << 20));
    z.next_out = out.data() + had;
    z.avail_out = static_cast<uInt>(out.size() - had);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&z);
      return fail("the update package is not a gzip archive");
    }
    if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return fail("the update package is cut short");
    }
  }
  inflateEnd(&z);
  return out;
}

std::optional<uint64_t> octal(const uint8_t* field, size_t width) {
  uint64_t value = 0;
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  bool any = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, any = true) {
    if (value > (uint64_t(1) << 60)) return std::nullopt;
    value = value * 8 + (field[i] - '0');
  }
  for (; i < width; ++i) {
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  }
  if (!any) return std::nullopt;
  return value;
}

std::string text_field(const uint8_t* field, size_t width) {
  return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), width));
}

bool checksum_matches(const uint8_t* header) {
  auto stored = octal(header + 148, 8);
  if (!stored) return false;
  uint64_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? uint8_t(' ') : header[i];
  return sum == *stored;
}

// The "path" record of a pax extended header, when it has one.
std::optional<std::string> pax_path(std::string_view records) {
  while (!records.empty()) {
    size_t space = records.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    size_t length = 0;
    for (char c : records.substr(0, space)) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + size_t(c - '0');
    }
    if (length <= space + 1 || length > records.size()) return std::nullopt;
    std::string_view record = records.substr(space + 1, length - space - 2);  // without the newline
    if (record.starts_with("path=")) return std::string(record.substr(5));
    records.remove_prefix(length);
  }
  return std::nullopt;
}

// The name without leading "./"; empty for the top folder itself.
std::string plain_name(std::string name) {
  while (name.starts_with("./")) name.erase(0, 2);
  if (name == ".") name.clear();
  return name;
}

}  // namespace

mirel_platform::Result<std::vector<PackageFile>> unpack_package(std::span<const uint8_t> package) {
  auto tar = TRY(gunzip(package));
  std::vector<PackageFile> files;
  std::set<std::string> names;
  std::optional<std::string> next_name;
  size_t at = 0;
  for (;;) {
    if (at + kBlock > tar.size()) return fail("the update package is cut short");
    const uint8_t* header = tar.data() + at;
    if (std::all_of(header, header + kBlock, [](uint8_t b) { return b == 0; })) break;
    if (!checksum_matches(header)) return fail("the update package is damaged");
    auto size = octal(header + 124, 12);
    if (!size || *size > tar.size() - at - kBlock) return fail("the update package is damaged");
    const uint8_t* data = header + kBlock;
    at += kBlock + (*size + kBlock - 1) / kBlock * kBlock;
    const char type = char(header[156]);
    if (type == 'g') continue;
    if (type == 'x') {
      next_name = pax_path(std::string_view(reinterpret_cast<const char*>(data), *size));
      continue;
    }
    std::string name = text_field(header, 100);
    if (std::memcmp(header + 257, "ustar", 5) == 0) {
      if (std::string prefix = text_field(header + 345, 155); !prefix.empty()) name = prefix + "/" + name;
    }
    if (next_name) name = *std::exchange(next_name, std::nullopt);
    name = plain_name(std::move(name));
    if (type == '5') {
      if (!name.empty() && name != "/") return fail("the update package holds a folder: {}", name);
      continue;
    }
    if (type != '0' && type != '\0') return fail("the update package holds an entry that is not a file: {}", name);
    if (name.empty() || name.find('/') != std::string::npos || name == "..") {
      return fail("the update package holds a file outside its top folder: {}", name);
    }
    if (!names.insert(name).second) return fail("the update package holds {} twice", name);
    if (files.size() == kMaxEntries) return fail("the update package holds too many files");
    files.push_back({name, std::vector<uint8_t>(data, data + *size)});
  }
  return files;
}

bool is_program_for_this_platform(std::span<const uint8_t> data) {
  constexpr uint8_t kMagic[] = {0x7f, 'E', 'L', 'F'};
  if (data.size() < 64 || !std::equal(std::begin(kMagic), std::end(kMagic), data.begin())) return false;
  const bool is_64_bit = data[4] == 2, little_endian = data[5] == 1;
  const uint16_t type = uint16_t(data[16] | data[17] << 8), machine = uint16_t(data[18] | data[19] << 8);
  constexpr uint16_t kExecutable = 2, kShared = 3, kX86_64 = 62;
  return is_64_bit && little_endian && (type == kExecutable || type == kShared) && machine == kX86_64;
}

}  // namespace mirel_desktop::updater
