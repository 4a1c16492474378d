#pragma once
// Reads what a written file holds with FFmpeg's command-line tools, as a player would see it, and
// the sounds put into a take and measured in what comes out.

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "mirel_audio/wav.h"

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

// Mono 48 kHz: a sine of `hz` during each [start, end) of `spans`, silence elsewhere.
inline mirel_audio::PcmTrack tone_track(double seconds, double hz, std::vector<std::pair<double, double>> spans) {
  mirel_audio::PcmTrack t;
  t.sample_rate = 48000;
  t.channels = 1;
  t.samples.resize(static_cast<size_t>(seconds * 48000));
  for (const auto& [start, end] : spans)
    for (size_t i = static_cast<size_t>(start * 48000); i < static_cast<size_t>(end * 48000); ++i)
      t.samples[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * hz * i / 48000.0));
  return t;
}

inline void write_wav(const std::filesystem::path& path, const mirel_audio::PcmTrack& track) {
  const auto bytes = mirel_audio::wav_bytes(track);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// RMS of the left channel over [from, to) seconds.
inline double rms(const std::vector<int16_t>& stereo, double from, double to) {
  const auto a = static_cast<size_t>(from * 48000);
  const auto b = std::min(stereo.size() / 2, static_cast<size_t>(to * 48000));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(stereo[2 * i]) * stereo[2 * i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

// Strength of `hz` in the left channel over [from, to) seconds (one Goertzel bin), as an amplitude.
inline double tone_level(const std::vector<int16_t>& stereo, double hz, double from, double to) {
  const auto a = static_cast<size_t>(from * 48000);
  const auto b = std::min(stereo.size() / 2, static_cast<size_t>(to * 48000));
  double re = 0, im = 0;
  for (size_t i = a; i < b; ++i) {
    const double w = 2 * std::numbers::pi * hz * double(i) / 48000.0;
    re += stereo[2 * i] * std::cos(w);
    im += stereo[2 * i] * std::sin(w);
  }
  return b > a ? 2 * std::hypot(re, im) / double(b - a) : 0.0;
}

}  // namespace tarno_lib::testing
