#pragma once
// The per-frame steps of the camera thread: packing a device buffer into BGRA, shrinking it, and
// stamping it on the recording's time base.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirel_camera {

// How the rows of a device buffer lie.
struct RowLayout {
  // true: rows start at the buffer's first byte and follow at `pitch` (signed) bytes; false: a plain
  // buffer whose rows are max(|pitch|, width * 4) apart, bottom-up when pitch is negative.
  bool two_d = false;
  int64_t pitch = 0;
};

// width * height BGRA pixels with the fourth byte set to 255; empty when the buffer is too short.
std::vector<uint8_t> pack_rows(std::span<const uint8_t> buffer, RowLayout layout, uint32_t width, uint32_t height);

// Box-filter resample; each output byte is the rounded mean of its source box.
std::vector<uint8_t> scale_picture(std::span<const uint8_t> bgra, uint32_t width, uint32_t height, uint32_t out_width,
                                   uint32_t out_height);

enum class WriterState { Detached, Attached, OffsetKnown };

// The time of a sample on the recording's time base. Q = (arrival - start) / frequency (a frequency
// below 2 counts as 1), S = sample time in seconds. The first stamp after attaching lands on Q; later
// ones keep the device's spacing until they drift more than 0.25 s from Q.
struct StampResult {
  double time = 0;
  double offset = 0;
};
StampResult stamp_sample(WriterState state, double offset, int64_t arrival_tick, int64_t start_tick, int64_t frequency,
                         int64_t sample_time_hns);

}  // namespace mirel_camera
