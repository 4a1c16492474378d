#pragma once
// The embedded front end: every file of the build folder, brotli-compressed, looked up by path.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel_desktop {

struct AssetEntry {
  std::string_view path;  // with a leading "/", e.g. "/index.html"
  const uint8_t* brotli;
  size_t size;
};

struct ServedAsset {
  std::string path;  // the entry that answered
  std::string mime_type;
  std::vector<uint8_t> body;
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const AssetEntry> entries) : m_entries(entries) {}

  // Looks up the path itself (empty = "/index.html"), then path + ".html", path + "/index.html",
  // then "/index.html"; decompresses the first hit. None when nothing matches or the entry is corrupt.
  std::optional<ServedAsset> serve(std::string_view path) const;
  const AssetEntry* find(std::string_view path) const;
  size_t size() const { return m_entries.size(); }
  std::span<const AssetEntry> entries() const { return m_entries; }

 private:
  std::span<const AssetEntry> m_entries;
};

// The content type for a file name's extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace mirel_desktop
