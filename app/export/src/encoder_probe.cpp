#include "tarno_lib/export/encoder_probe.h"

#include <unistd.h>

#include <string>

#include "mirel_platform/folders.h"
#include "tarno_lib/export/pending_file.h"

namespace tarno_lib::mp4 {

bool probe_hw_codec(Codec codec, const std::filesystem::path& folder) {
  auto path = exports::create_unique_file(folder, std::string("tarno-probe-") + codec_name(codec) + "-", ".mp4");
  if (!path) return false;
  WriterSettings settings;
  settings.path = *path;
  settings.width = 64;
  settings.height = 64;
  settings.fps = 30;
  settings.quality = 80;
  settings.codec = codec;
  bool opened = false;
  for (const Encoders encoders : {Encoders::Hardware, Encoders::Software}) {
    settings.encoders = encoders;
    // Released at once, unfinished: opening already proves the encoder.
    if (create_sink_writer(settings)) {
      opened = true;
      break;
    }
  }
  ::unlink(path->c_str());
  return opened;
}

CodecSupport probe_codecs(const std::filesystem::path& folder) {
  const bool h264 = probe_hw_codec(Codec::H264, folder);
  const bool hevc = probe_hw_codec(Codec::Hevc, folder);
  return {h264, hevc};
}

CodecSupport encoder_probe_once() {
  static const CodecSupport result = [] {
    auto folder = mirel_platform::folders::temp_dir();
    return folder ? probe_codecs(*folder) : CodecSupport{};
  }();
  return result;
}

}  // namespace tarno_lib::mp4
