#pragma once
// Readers of a call's named arguments, shared by the framework's own commands and the
// application's. Each read names its argument item (the command and the key); a failure reads
// "invalid args `KEY` for command `NAME`: CAUSE", where the cause is
//   "command NAME missing required key KEY"  (the key is absent, or the arguments are no object),
//   "command NAME expected a value for key KEY but the IPC call used a bytes payload", or
//   the JSON reader's description of the mismatch ("invalid type: integer `1`, expected a boolean").
// Optional readers (read_optional_*) take an absent key and JSON null alike as none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirel_desktop/invoke.h"
#include "mirel_platform/result.h"

namespace mirel_desktop {

std::string argument_error(std::string_view command, std::string_view key, std::string_view cause);

// The value under `key`; null when the arguments are no object or lack the key.
const nlohmann::json* find_argument(const Invoke& call, std::string_view key);

// A value reader: the value itself, or the JSON reader's description of the mismatch.
template <class T>
using ValueReader = mirel_platform::Result<T> (*)(const nlohmann::json& value);

namespace value {
mirel_platform::Result<std::string> text(const nlohmann::json& v);
// true or false only (0, 1 and "true" are refused).
mirel_platform::Result<bool> flag(const nlohmann::json& v);
// Any finite JSON number, integer or fractional: NaN and infinity, which a value built in code can
// hold, are refused, so nothing a command stores keeps a number that would not load again.
mirel_platform::Result<double> number(const nlohmann::json& v);
// The same within the range of f32.
mirel_platform::Result<float> single(const nlohmann::json& v);
// JSON integers only (60.0 is refused), within the type's range.
mirel_platform::Result<uint32_t> integer(const nlohmann::json& v);
mirel_platform::Result<uint8_t> small_integer(const nlohmann::json& v);
mirel_platform::Result<int32_t> signed_integer(const nlohmann::json& v);
mirel_platform::Result<int64_t> signed_integer64(const nlohmann::json& v);
mirel_platform::Result<size_t> index(const nlohmann::json& v);
// Arrays of exactly two finite numbers (x, y); an empty list is accepted.
mirel_platform::Result<std::vector<std::pair<double, double>>> points(const nlohmann::json& v);
}  // namespace value

// Reads `key` with `reader`; a missing key or a mismatch is the argument failure.
template <class T>
mirel_platform::Result<T> read_argument(const Invoke& call, std::string_view key, ValueReader<T> reader);
// The same with absent and null as none.
template <class T>
mirel_platform::Result<std::optional<T>> read_optional_argument(const Invoke& call, std::string_view key,
                                                                ValueReader<T> reader);

// The failure of a key that is absent, or of any key of a call that carried raw bytes.
std::unexpected<std::string> missing_argument(const Invoke& call, std::string_view key);

template <class T>
mirel_platform::Result<T> read_argument(const Invoke& call, std::string_view key, ValueReader<T> reader) {
  const nlohmann::json* found = find_argument(call, key);
  if (!found) return missing_argument(call, key);
  auto read = reader(*found);
  if (!read) return mirel_platform::fail_text(argument_error(call.command, key, read.error()));
  return read;
}

template <class T>
mirel_platform::Result<std::optional<T>> read_optional_argument(const Invoke& call, std::string_view key,
                                                                ValueReader<T> reader) {
  if (call.bytes_payload) return missing_argument(call, key);
  const nlohmann::json* found = find_argument(call, key);
  if (!found || found->is_null()) return std::optional<T>();
  auto read = reader(*found);
  if (!read) return mirel_platform::fail_text(argument_error(call.command, key, read.error()));
  return std::optional<T>(std::move(*read));
}

}  // namespace mirel_desktop
