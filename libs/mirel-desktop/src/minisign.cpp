// Minisign public keys and signatures (Ed25519 through libsodium).

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "mirel_desktop/updater.h"
#include "mirel_platform/base64.h"

namespace mirel_desktop::updater {
namespace {

using mirel_platform::fail;

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Line breaks and blanks may stand anywhere in a key or signature's base64.
std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  return mirel_platform::base64_decode(text, " \t\r\n");
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The text of a key or signature file, given as it stands or in Base64.
std::optional<std::string> file_text(std::string_view given) {
  if (given.starts_with(kUntrusted)) return std::string(given);
  auto decoded = from_base64(given);
  if (!decoded) return std::nullopt;
  std::string text(decoded->begin(), decoded->end());
  if (!text.starts_with(kUntrusted)) return std::nullopt;
  return text;
}

std::optional<PublicKey> key_from_line(std::string_view line) {
  auto raw = from_base64(line);
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

}  // namespace

mirel_platform::Result<PublicKey> parse_public_key(std::string_view pubkey) {
  if (auto key = key_from_line(pubkey)) return *key;
  if (auto text = file_text(pubkey)) {
    auto lines = lines_of(*text);
    if (lines.size() >= 2) {
      if (auto key = key_from_line(lines[1])) return *key;
    }
  }
  return fail("the update key is not a minisign public key");
}

mirel_platform::Status verify(const PublicKey& key, std::span<const uint8_t> data, std::string_view signature) {
  if (!sodium_ready()) return fail("the signature check could not start");
  if (signature.empty()) return fail("the update has no signature");
  auto text = file_text(signature);
  if (!text) return fail("the update signature is malformed");
  auto lines = lines_of(*text);
  if (lines.size() < 4 || !lines[2].starts_with(kTrusted)) return fail("the update signature is malformed");
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D') || !global ||
      global->size() != crypto_sign_BYTES) {
    return fail("the update signature is malformed");
  }
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2)) {
    return fail("the update is signed with another key");
  }
  const uint8_t* signed_part = sig->data() + 10;
  bool prehashed = (*sig)[1] == 'D';
  std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
  if (prehashed) crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  int checked = prehashed ? crypto_sign_verify_detached(signed_part, hash.data(), hash.size(), key.key.data())
                          : crypto_sign_verify_detached(signed_part, data.data(), data.size(), key.key.data());
  if (checked != 0) return fail("the update signature does not verify");
  std::string_view comment = lines[2].substr(kTrusted.size());
  std::vector<uint8_t> global_message(signed_part, signed_part + crypto_sign_BYTES);
  global_message.insert(global_message.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), global_message.data(), global_message.size(), key.key.data()) != 0) {
    return fail("the update signature's trusted comment does not verify");
  }
  return {};
}

}  // namespace mirel_desktop::updater
