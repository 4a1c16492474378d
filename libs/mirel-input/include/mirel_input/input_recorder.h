#pragma once
// Records global pointer and keyboard activity over the X RECORD extension, on a thread and X
// connections of its own. Every event becomes one RawInputEvent in an unbounded in-memory queue;
// nothing is converted while recording.

#include <memory>
#include <vector>

#include "mirel_input/raw_input_event.h"

namespace mirel_input {

namespace detail {
struct RecorderShared;
}

class InputRecorder {
 public:
  InputRecorder();
  InputRecorder(InputRecorder&&) noexcept;
  InputRecorder& operator=(InputRecorder&&) noexcept;
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;
  // Stops a running recorder.
  ~InputRecorder();

  // Every event queued so far, in order, removed from the queue.
  std::vector<RawInputEvent> drain();
  // True while the recording thread runs.
  bool running() const;

 private:
  friend InputRecorder start_input_recorder();
  friend void stop_input_recorder(InputRecorder& recorder);
  std::shared_ptr<detail::RecorderShared> m_shared;
};

// Returns once the recording thread has started recording (at most 3 s). Never fails: a recorder
// that could not start records nothing, and the reason is logged.
InputRecorder start_input_recorder();

// Wakes the recording thread and waits for it, at most 2 s. After it returns no event arrives. Calling
// it again does nothing.
void stop_input_recorder(InputRecorder& recorder);

}  // namespace mirel_input
