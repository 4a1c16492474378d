#pragma once
// Edits of a take's output timeline on its project: the trim window, cuts, speed regions and the
// cut plans from silence or from a list of proposed spans. All times are seconds on the source
// timeline; D is the project's source duration. Ranges are clamped, never refused; a refused edit
// (a position not in the list, a trim too short) leaves the project exactly as it was.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"

namespace tarno_lib::edits {

inline constexpr double kMinCut = 0.1;
inline constexpr double kMinSpeedRegion = 0.2;
inline constexpr double kMinTrim = 0.2;

// The two times in order, then start in [0, max(D - m, 0)] and end in [start + m, max(D, start + m)].
mirel_project::Trim clamped_range(double a, double b, double duration, double min_length);

void add_cut(mirel_project::Project& project, double start, double end);
mirel_platform::Status update_cut(mirel_project::Project& project, size_t index, double start, double end);
mirel_platform::Status delete_cut(mirel_project::Project& project, size_t index);

// Each end clamped to [0, D] on its own; under 0.2 s is "trim range too short"; the whole take
// clears the trim.
mirel_platform::Status set_trim(mirel_project::Project& project, double start, double end);

// Factors clamped to [1.25, 16].
void add_speed(mirel_project::Project& project, double start, double end, double factor);
mirel_platform::Status update_speed(mirel_project::Project& project, size_t index, double start, double end,
                                    double factor);
mirel_platform::Status delete_speed(mirel_project::Project& project, size_t index);
void clear_speed(mirel_project::Project& project);

// The idle stretches of the recorded input (gaps of 2.5 s or more between events other than pointer
// moves, and before the end) as regions [gap start + 0.6, gap end - 0.4] longer than 0.5 s at the
// factor clamped to [1.5, 16].
std::vector<mirel_project::SpeedRegion> idle_speed_regions(std::span<const mirel_project::InputEvent> events,
                                                           double duration, double factor);
// Replaces every speed region with the idle ones.
void auto_speed(mirel_project::Project& project, double factor);

// The trim window and the cuts and speed regions within it, rebased to its start.
struct TrimmedTimeline {
  double offset = 0.0;
  double length = 0.0;  // at least 1e-6
  std::vector<mirel_project::SpeedRegion> speed_regions;
  std::vector<mirel_project::Trim> cuts;
};
TrimmedTimeline clip_segments_to_trim(const mirel_project::Project& project);

// Adds the silent ranges of an audio track (track time, shifted by the track's offset) as cuts
// within the trim window less 0.1 s at each end, skipping ranges under 0.1 s and ranges an existing
// cut covers within 0.05 s. Answers how many were added.
size_t add_silence_cuts(mirel_project::Project& project, std::span<const std::pair<double, double>> silent,
                        double track_offset);
// Adds proposed spans (either order) clamped into the same window, skipping spans under 0.3 s and
// covered ones. Answers how many were added.
size_t add_proposed_cuts(mirel_project::Project& project, std::span<const mirel_project::Trim> proposals);

// Stable sorts by start under the total order of doubles.
void sort_by_start(std::vector<mirel_project::Trim>& cuts);
void sort_by_start(std::vector<mirel_project::SpeedRegion>& regions);

}  // namespace tarno_lib::edits
