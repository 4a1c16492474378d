// Opens the input as camera.mcam and reads every picture its index holds. The index must stay
// inside the file, in record order, and every read must answer the indexed length.

#include <cstdint>
#include <cstdlib>

#include "mirel_camera/camera_track.h"
#include "mirel_camera/camera_track_writer.h"
#include "mirel_testing/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const mirel_testing::FuzzScratch scratch("tarno-camera-track-fuzz");
  const auto path = scratch.write("camera.mcam", data, size);
  auto track = mirel_camera::CameraTrack::open(path.string());
  if (!track) return 0;
  uint64_t end = mirel_camera::kTrackHeaderSize;
  for (size_t i = 0; i < track->frame_count(); ++i) {
    const mirel_camera::CameraTrackEntry& entry = track->index()[i];
    if (entry.offset != end + mirel_camera::kRecordHeadSize || entry.length == 0) std::abort();
    end = entry.offset + entry.length;
    if (end > size) std::abort();
    auto bytes = track->read_frame(i);
    if (!bytes || bytes->size() != entry.length) std::abort();
  }
  if (track->read_frame(track->frame_count())) std::abort();
  return 0;
}
