#include "mirel_desktop/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <string>

namespace mirel_desktop {
namespace {

// Embedded files are small; this only stops a corrupt entry from growing without bound.
constexpr size_t kMaxAssetBytes = 256u << 20;

std::optional<std::vector<uint8_t>> decompress(const AssetEntry& entry) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<uint8_t> out;
  size_t available_in = entry.size;
  const uint8_t* next_in = entry.brotli;
  std::array<uint8_t, 64 * 1024> chunk{};
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = chunk.size();
    uint8_t* next_out = chunk.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
    if (out.size() > kMaxAssetBytes) result = BROTLI_DECODER_RESULT_ERROR;
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

const AssetEntry* AssetTable::find(std::string_view path) const {
  for (const auto& entry : m_entries) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

std::optional<ServedAsset> AssetTable::serve(std::string_view path) const {
  std::string base = path.empty() ? std::string("/index.html") : std::string(path);
  const std::string candidates[] = {base, base + ".html", base + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    if (const AssetEntry* entry = find(candidate)) {
      auto body = decompress(*entry);
      if (!body) return std::nullopt;
      return ServedAsset{candidate, std::string(mime_type_for(candidate)), std::move(*body)};
    }
  }
  return std::nullopt;
}

std::string_view mime_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},         {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".webp", "image/webp"},       {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},     {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".otf", "font/otf"},         {".wasm", "application/wasm"}, {".txt", "text/plain"},
      {".map", "application/json"},
  };
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& type : kTypes) {
      if (type.extension == ext) return type.mime;
    }
  }
  return "application/octet-stream";
}

}  // namespace mirel_desktop
