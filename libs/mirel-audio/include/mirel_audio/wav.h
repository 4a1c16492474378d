#pragma once
// Reading and serialising 16-bit PCM WAV files.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "mirel_audio/pcm_track.h"
#include "mirel_platform/result.h"

namespace mirel_audio {

inline constexpr size_t kWavHeaderSize = 44;

// The 44-byte header this system writes, with the given data size (RIFF size saturates).
std::vector<uint8_t> wav_header(uint32_t sample_rate, uint16_t channels, uint32_t data_size);

// Parses a WAV image. A data size of 0, or one past the end, means "the rest of the file", so files
// whose header was never patched are accepted; nothing past the data is read.
mirel_platform::Result<PcmTrack> parse_wav(std::span<const uint8_t> bytes);

// The largest WAV file read: more than a day of 48 kHz stereo.
inline constexpr uint64_t kLargestWavFile = 16ull << 30;

// Reads the file up to the end of the data it holds and parses it; an unreadable file, one that is
// not a regular file (a link is not followed) or one larger than kLargestWavFile answers "audio
// file: " + cause.
mirel_platform::Result<PcmTrack> read_wav(const std::filesystem::path& path);

// A complete WAV file image of the track.
std::vector<uint8_t> wav_bytes(const PcmTrack& track);

}  // namespace mirel_audio
