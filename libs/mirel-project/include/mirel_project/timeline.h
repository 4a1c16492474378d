#pragma once
// Timeline edits (trim, cuts, speed regions, key taps) and the mapping of a time of the trimmed
// timeline onto the output timeline.

#include <cstddef>
#include <string>
#include <vector>

#include "mirel_project/json_form.h"

namespace mirel_project {

// A range of the source timeline: the project's trim, or one cut.
struct Trim {
  double start = 0.0;
  double end = 0.0;
  bool operator==(const Trim&) const = default;
};
template <>
inline constexpr auto json_form<Trim> = record_form<Trim>("Trim", required_key("start", &Trim::start),
                                                          required_key("end", &Trim::end));

// A range played at `factor` source seconds per output second.
struct SpeedRegion {
  double start = 0.0;
  double end = 0.0;
  double factor = 0.0;
  bool operator==(const SpeedRegion&) const = default;
};
template <>
inline constexpr auto json_form<SpeedRegion> = record_form<SpeedRegion>("SpeedRegion",
                                                                        required_key("start", &SpeedRegion::start),
                                                                        required_key("end", &SpeedRegion::end),
                                                                        required_key("factor", &SpeedRegion::factor));

// One key press shown by the key overlay.
struct KeyTap {
  double t = 0.0;
  std::string label;
  bool operator==(const KeyTap&) const = default;
};
template <>
inline constexpr auto json_form<KeyTap> = record_form<KeyTap>("KeyTap", required_key("t", &KeyTap::t),
                                                              required_key("label", &KeyTap::label));

// One contiguous piece of the timeline with the speed it plays at: a region's factor, 1.0 where
// no region applies, +infinity inside a cut (so a cut takes no output time).
struct KeptSegment {
  double start = 0.0;
  double end = 0.0;
  double speed = 1.0;
  bool operator==(const KeptSegment&) const = default;
};

// The pieces covering [0, duration] in time order. Regions with end <= start or factor <= 0 and
// empty cuts are ignored; everything is clamped to [0, duration]. A negative or NaN duration
// counts as 0 (no pieces).
std::vector<KeptSegment> kept_segments(double duration, const std::vector<SpeedRegion>& regions,
                                       const std::vector<Trim>& cuts);

// The output time of t: builds the pieces on every call. Callers that map many times should
// build an OutputTimeline once instead; both give bit-identical answers.
double output_time(double t, double duration, const std::vector<SpeedRegion>& regions, const std::vector<Trim>& cuts);

// The pieces of one timeline built once, with the output time at the start of every piece, so
// each mapping is a binary search.
class OutputTimeline {
 public:
  OutputTimeline(double duration, const std::vector<SpeedRegion>& regions, const std::vector<Trim>& cuts);

  double output_time(double t) const;
  double output_length() const { return m_prefix.back(); }
  const std::vector<KeptSegment>& segments() const { return m_segments; }

 private:
  double m_duration;
  std::vector<KeptSegment> m_segments;
  std::vector<double> m_prefix;  // m_prefix[i] = output time at the start of piece i; size n + 1
};

}  // namespace mirel_project
