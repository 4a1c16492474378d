#pragma once
// The self-updater's work on Linux: the update manifest fetched over HTTPS from the configured
// endpoints in order, the package for this platform (a tar.gz of the program) checked against the
// configured minisign public key, then unpacked beside the installed program and swapped in by a
// rename, the old program kept as "<program>.old" until the new one starts. Every refusal leaves the
// installed program as it was.
//
// The manifest:
//   {"version": "1.4.0", "notes": "...", "pub_date": "2026-01-02T03:04:05Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
// where the signature is the text of the package's minisign signature file, or that text in Base64.
//
// Every function here blocks; callers run them off the UI thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"

namespace mirel_desktop::updater {

// The manifest's name for the packages this build installs.
inline constexpr std::string_view kTarget = "linux-x86_64";

struct Settings {
  std::vector<std::string> endpoints;  // manifest addresses, tried in order; only https ones are used
  std::string pubkey;                  // Base64 of the two-line minisign public-key file
  std::string current_version;
  std::filesystem::path program;  // the installed program the update replaces
  std::string ca_file;            // certificates to trust; empty: the system's
  long connect_timeout_s = 15;
  long read_timeout_s = 30;  // a transfer that stalls this long fails
};

// True when endpoints and key are both set; without them there is never an update.
bool configured(const Settings& settings);

// An offered update: the newer version and this platform's package.
struct Update {
  std::string version;
  std::string date;
  std::string body;
  std::string url;
  std::string signature;
};

// The manifest read against the running version: nothing when it offers no newer version.
mirel_platform::Result<std::optional<Update>> parse_manifest(std::string_view text, std::string_view current_version);

// Fetches the manifest from each endpoint in turn until one answers; the error is the last one's.
mirel_platform::Result<std::optional<Update>> check(const Settings& settings);

// Called on the downloading thread: the length when the server gives one, then every chunk's size,
// then once when the package is in.
struct DownloadEvents {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(size_t chunk_length)> progress;
  std::function<void()> finished;
};

// The package, verified against the key.
mirel_platform::Result<std::vector<uint8_t>> download(const Settings& settings, const Update& update,
                                                      const DownloadEvents& events);

// Unpacks a verified package beside the program and swaps it in.
mirel_platform::Status install(const Settings& settings, std::span<const uint8_t> package);

// Removes the program an earlier install kept ("<program>.old"); the new program calls it once it runs.
void remove_previous(const std::filesystem::path& program);

// ---- minisign ----

struct PublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// From the Base64 text of the key file, or the key file's own key line.
mirel_platform::Result<PublicKey> parse_public_key(std::string_view pubkey);

// `signature` is a signature file's text or its Base64. Checks the key id, the signature of the data
// (plain, or of its BLAKE2b-512 hash) and the signature of the trusted comment.
mirel_platform::Status verify(const PublicKey& key, std::span<const uint8_t> data, std::string_view signature);

}  // namespace mirel_desktop::updater
