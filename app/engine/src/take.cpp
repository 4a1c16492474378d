#include "tarno_lib/engine/take.h"

#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace tarno_lib {

uint64_t TakeState::install(std::optional<Take> take) {
  std::optional<Take> previous;
  uint64_t generation = 0;
  {
    auto locked = lock();
    previous = std::exchange(m_take, std::move(take));
    generation = m_generation.fetch_add(1) + 1;
  }
  // The old take's files and readers are let go outside the lock.
  previous.reset();
  return generation;
}

bool TakeState::has_take() { return lock().take() != nullptr; }

}  // namespace tarno_lib
