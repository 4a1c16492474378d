#pragma once
// The key threads of a take: the zoom-marker key (Ctrl+Shift+Z, polled every 10 ms) and the stop key
// (Ctrl+Shift+X). The marker key is read from the key state. The stop key is taken from the keyboard
// while a take runs, so that its press is never missed however short it is, and never reaches a
// window of the program's (the page took its letter for an edit); where another program holds it, it
// is polled every 30 ms like the marker key.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "mirel_platform/geometry.h"

namespace tarno_lib::session {

// Reacts to the moment the letter goes down while Ctrl and Shift are held. held starts true, so a
// combination already held when polling starts is ignored until it is released.
class ChordEdge {
 public:
  // One poll; true when the press should be acted on.
  bool poll(bool ctrl, bool shift, bool letter);

 private:
  bool m_held = true;
};

struct ChordSample {
  bool ctrl = false;
  bool shift = false;
  bool letter = false;
};

using PointerPosition = mirel_platform::Point<int32_t>;

// The key and pointer state a polled thread reads; used only by that thread.
class KeyStateReader {
 public:
  virtual ~KeyStateReader() = default;
  // none when the state cannot be read (treated as nothing held).
  virtual std::optional<ChordSample> sample() = 0;
  virtual std::optional<PointerPosition> pointer() = 0;
};

enum class ChordLetter { Z, X };

// Reads the key map and pointer over a private X connection. none when the display cannot be opened.
std::unique_ptr<KeyStateReader> open_x11_key_state(ChordLetter letter);

// The presses of Ctrl+Shift+X, taken from the keyboard: the server sends them (and the letter's
// repeats) to this reader and to no window. Used only by the thread that opened it.
class StopKeyPresses {
 public:
  virtual ~StopKeyPresses() = default;
  // Waits at most `timeout` for the next press of the chord: the performance counter when it was made
  // (a press read late, on a busy computer, keeps its own time), or none (a repeat of a letter still
  // held is none).
  virtual std::optional<int64_t> wait_for_press(std::chrono::milliseconds timeout) = 0;
  // Whether the letter of the last press is still held.
  virtual bool letter_held() const = 0;
};

// Takes the chord on a private X connection; none without a display, or when another program holds it.
std::unique_ptr<StopKeyPresses> take_x11_stop_key();

struct MarkerPress {
  int64_t time = 0;  // performance-counter ticks at the press
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const MarkerPress&) const = default;
};

// The presses of one take, shared with the recording session.
struct MarkerPressList {
  std::mutex mutex;
  std::vector<MarkerPress> presses;
};

inline constexpr std::chrono::milliseconds kMarkerPollInterval{10};
inline constexpr std::chrono::milliseconds kStopKeyPollInterval{30};

// Polls until stop is set, calling act on every edge. A reader of none polls nothing but still ends on
// stop.
void poll_chord(KeyStateReader* reader, const std::atomic<bool>& stop, std::chrono::milliseconds interval,
                const std::function<void(KeyStateReader&)>& act);

// Body of the zoom-marker key thread: appends {counter, pointer} for every Ctrl+Shift+Z press. A press
// whose pointer position cannot be read is dropped.
void marker_hotkey_thread(const std::atomic<bool>& stop, MarkerPressList& list);

// Body of the stop-key thread: calls emit("stop-hotkey") for every Ctrl+Shift+X press, storing the
// performance counter of the press in `pressed` first (when the key was pressed, not when this thread
// got round to it). Once stop is set it ends, but not before the
// letter of a press is let go: the key stays taken until then, so that its repeats reach no window.
void stop_hotkey_thread(const std::function<void(std::string_view)>& emit, const std::atomic<bool>& stop,
                        std::atomic<int64_t>* pressed = nullptr);

}  // namespace tarno_lib::session
