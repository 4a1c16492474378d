#pragma once
// Which of H.264 and HEVC this machine can encode, found once per process by opening a tiny writer
// for each (hardware encoders first, then software) and answered by `mp4_codecs`.

#include <filesystem>

#include "tarno_lib/export/mp4_writer.h"

namespace tarno_lib::mp4 {

struct CodecSupport {
  bool h264 = false;
  bool hevc = false;
};

// Whether a 64 x 64, 30 fps, quality 80 writer without audio opens for the codec, with hardware
// encoders or without. Its file "tarno-probe-<codec>-<random>.mp4" in `folder` is always removed;
// no frame is written and nothing is logged.
bool probe_hw_codec(Codec codec, const std::filesystem::path& folder);

// H.264 then HEVC in the given folder.
CodecSupport probe_codecs(const std::filesystem::path& folder);

// The first call probes in the private temp folder (no folder: both false); later calls, from any
// thread, answer the stored result at once.
CodecSupport encoder_probe_once();

}  // namespace tarno_lib::mp4
