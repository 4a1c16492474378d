#pragma once
// Reads what a written file holds with FFmpeg's command-line tools, as a player would see it.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tarno_lib::testing {

inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 65536> buffer;
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
  ::pclose(pipe);
  return out;
}

inline std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// ffprobe's streams (with frame counts) and format of a file; null when it cannot read it.
inline nlohmann::json probe(const std::filesystem::path& path) {
  const std::string text = run_command("ffprobe -v error -count_frames -show_streams -show_format -of json " +
                                       quoted(path) + " 2>/dev/null");
  auto json = nlohmann::json::parse(text, nullptr, false);
  return json.is_discarded() ? nlohmann::json() : json;
}

inline const nlohmann::json* stream_of(const nlohmann::json& probed, const std::string& type) {
  if (!probed.contains("streams")) return nullptr;
  for (const auto& s : probed["streams"])
    if (s.value("codec_type", "") == type) return &s;
  return nullptr;
}

// Every decoded video frame as raw bytes of the given pixel format.
inline std::string decoded_video(const std::filesystem::path& path, const std::string& pix_fmt) {
  return run_command("ffmpeg -v error -i " + quoted(path) + " -f rawvideo -pix_fmt " + pix_fmt + " - 2>/dev/null");
}

// The decoded audio as 48 kHz stereo 16-bit samples.
inline std::vector<int16_t> decoded_audio(const std::filesystem::path& path) {
  const std::string bytes =
      run_command("ffmpeg -v error -i " + quoted(path) + " -f s16le -ac 2 -ar 48000 - 2>/dev/null");
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace tarno_lib::testing
