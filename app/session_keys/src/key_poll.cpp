#include "tarno_lib/session/key_poll.h"

#include <thread>

#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"

namespace tarno_lib::session {

bool ChordEdge::poll(bool ctrl, bool shift, bool letter) {
  if (ctrl && shift) {
    if (letter && !m_held) {
      m_held = true;
      return true;
    }
    m_held = letter;
    return false;
  }
  m_held = false;
  return false;
}

void poll_chord(KeyStateReader* reader, const std::atomic<bool>& stop, std::chrono::milliseconds interval,
                const std::function<void(KeyStateReader&)>& act) {
  ChordEdge edge;
  while (!stop.load(std::memory_order_relaxed)) {
    if (reader) {
      const ChordSample s = reader->sample().value_or(ChordSample{});
      if (edge.poll(s.ctrl, s.shift, s.letter)) act(*reader);
    }
    std::this_thread::sleep_for(interval);
  }
}

void marker_hotkey_thread(const std::atomic<bool>& stop, MarkerPressList& list) {
  auto reader = open_x11_key_state(ChordLetter::Z);
  poll_chord(reader.get(), stop, kMarkerPollInterval, [&](KeyStateReader& keys) {
    const auto at = keys.pointer();
    if (!at) return;
    std::lock_guard lock(list.mutex);
    list.presses.push_back(MarkerPress{mirel_platform::perf_counter::now_ticks(), at->x, at->y});
  });
}

void stop_hotkey_thread(const std::function<void(std::string_view)>& emit, const std::atomic<bool>& stop,
                        std::atomic<int64_t>* pressed) {
  auto act = [&](int64_t at) {
    if (pressed) pressed->store(at);
    emit("stop-hotkey");
  };
  if (auto keys = take_x11_stop_key()) {
    while (!stop.load(std::memory_order_relaxed)) {
      if (const auto at = keys->wait_for_press(kStopKeyPollInterval)) act(*at);
    }
    while (keys->letter_held()) (void)keys->wait_for_press(kStopKeyPollInterval);
    return;
  }
  MLOG_INFO("tarno_lib::session", "the stop key could not be taken from the keyboard; it is polled");
  auto reader = open_x11_key_state(ChordLetter::X);
  poll_chord(reader.get(), stop, kStopKeyPollInterval,
             [&](KeyStateReader&) { act(mirel_platform::perf_counter::now_ticks()); });
}

}  // namespace tarno_lib::session
