#include "tarno_lib/engine/take.h"

#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace tarno_lib {

uint64_t TakeState::install(std::optional<Take> take) {
  return install(std::move(take), [] {});
}

bool TakeState::has_take() { return lock().take() != nullptr; }

}  // namespace tarno_lib
