#pragma once
// Records global pointer and keyboard activity over the X RECORD extension, on a thread and X
// connections of its own. Every event becomes one RawInputEvent in an unbounded in-memory queue;
// nothing is converted while recording. An event's time is when the server had it, not when it
// reached this thread (later, on a busy computer).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "mirel_input/raw_input_event.h"
#include "mirel_platform/result.h"

namespace mirel_input {

namespace detail {
struct RecorderShared;
}

// Whether an X window is one of the program's own; asked on the recording thread for the windows
// under the pointer at a press or wheel turn and around the keyboard focus at a key press.
using OwnWindow = std::function<bool(uint32_t window)>;

struct InputRecorderFigures {
  uint64_t events = 0;  // recorded from start to stop, drained or not
  bool operator==(const InputRecorderFigures&) const = default;
};

class InputRecorder {
 public:
  InputRecorder();
  InputRecorder(InputRecorder&&) noexcept;
  InputRecorder& operator=(InputRecorder&&) noexcept;
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;
  // Stops a running recorder.
  ~InputRecorder();

  // Every event queued so far, in order, removed from the queue; each stamped on the performance
  // counter with the server's time of it, by the quickest arrival of all events so far.
  std::vector<RawInputEvent> drain();
  // True while the recording thread runs.
  bool running() const;

 private:
  friend mirel_platform::Result<InputRecorder> start_input_recorder(OwnWindow own_window);
  friend mirel_platform::Result<InputRecorderFigures> stop_input_recorder(InputRecorder& recorder);
  std::shared_ptr<detail::RecorderShared> m_shared;
  std::optional<mirel_platform::Result<InputRecorderFigures>> m_stopped;
};

// Returns once the recording thread records, however long the server takes to answer. Errors begin
// "input recording unavailable: " (no display, no RECORD extension, no recording context, no thread);
// a take goes on without input then. Presses, wheel turns and keys on windows `own_window` names are
// marked own_window.
mirel_platform::Result<InputRecorder> start_input_recorder(OwnWindow own_window = {});

// Wakes the recording thread and waits for it, at most 2 s; after it returns no event arrives. Errors:
// "the input recording thread did not end in time" (it is left behind). A second call answers the
// same without waiting.
mirel_platform::Result<InputRecorderFigures> stop_input_recorder(InputRecorder& recorder);

}  // namespace mirel_input
