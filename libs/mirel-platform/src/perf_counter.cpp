#include "mirel_platform/perf_counter.h"

#include <time.h>

namespace mirel_platform::perf_counter {

int64_t now_ticks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kFrequency + ts.tv_nsec;
}

}  // namespace mirel_platform::perf_counter
