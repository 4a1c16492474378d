#pragma once
// The live preview pump of a recording: keeps the newest reduced copy of the screen, moves a virtual
// camera with the take's spring model (zoomed in after one Ctrl+Shift+Z, out after the next), crops
// the copy around it, scales the crop to at most 640 pixels wide, marks the pointer with a dot when
// the capture does not draw it, and publishes at most 60 pictures a second to the preview server.
//
// The frame-store writer makes the copies (reduce_for_preview, at most every 16 ms) and
// offers them through a PreviewChannel of capacity 1; the pump runs on its own thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_platform/thread.h"
#include "mirel_preview/latest_frame_slot.h"
#include "mirel_zoom/camera_path.h"
#include "tarno_lib/live_preview/preview_copy.h"
#include "tarno_lib/session/key_poll.h"

namespace tarno_lib::live_preview {

struct PreviewChannelState;

// The writer's end. Offers never wait: a copy that finds the channel full or closed is dropped. The
// channel closes when the last copy of the sender is released.
class PreviewSender {
 public:
  PreviewSender(const PreviewSender& other);
  PreviewSender& operator=(const PreviewSender& other);
  PreviewSender(PreviewSender&&) noexcept = default;
  PreviewSender& operator=(PreviewSender&& other) noexcept;
  ~PreviewSender();
  void offer(PreviewCopy copy) const;

 private:
  friend struct PreviewChannel;
  explicit PreviewSender(std::shared_ptr<PreviewChannelState> state);
  void release();
  std::shared_ptr<PreviewChannelState> m_state;
};

// The pump's end.
class PreviewReceiver {
 public:
  enum class Status { copy, timeout, closed };
  struct Received {
    Status status = Status::timeout;
    PreviewCopy copy;
  };
  // Waits up to timeout; `closed` once the sender is gone and nothing is left.
  Received receive(std::chrono::milliseconds timeout);
  // Without waiting: `timeout` when nothing is ready.
  Received try_receive();

 private:
  friend struct PreviewChannel;
  explicit PreviewReceiver(std::shared_ptr<PreviewChannelState> state) : m_state(std::move(state)) {}
  std::shared_ptr<PreviewChannelState> m_state;
};

// A bounded channel of capacity 1 carrying PreviewCopy values.
struct PreviewChannel {
  PreviewSender sender;
  PreviewReceiver receiver;
  static PreviewChannel make();
};

struct CaptureRegion {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct ScreenPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// What the pump is handed when the recording starts.
struct LivePreviewInputs {
  PreviewReceiver copies;
  // The capture target's top-left corner in screen pixels.
  ScreenPoint origin;
  double zoom_amount = 1.8;
  // The capture region, relative to origin, when one is set.
  std::optional<CaptureRegion> region;
  // The capture does not draw the pointer, so the preview marks it.
  bool draw_dot = false;
  mirel_preview::FramePublisher slot;
  std::shared_ptr<std::atomic<bool>> stop;
  // The key combination and the pointer; none reads nothing held and the pointer at the middle.
  std::unique_ptr<session::KeyStateReader> keys;
  // Performance-counter ticks and their frequency; tests give a fake clock.
  std::function<int64_t()> now_ticks;
  int64_t frequency = 0;
};

// The pump's state from one pass to the next. pass() does one pass: false once the pump has ended
// (stop set, or the channel closed).
class LivePreviewPump {
 public:
  explicit LivePreviewPump(LivePreviewInputs inputs);
  bool pass();

  bool zoomed() const { return m_zoomed; }
  // Pictures handed to the slot.
  uint64_t published() const { return m_published; }

 private:
  mirel_zoom::Vec2 pointer_position(const PreviewCopy& held);
  void publish(const PreviewCopy& held, const mirel_zoom::CameraSample& camera, mirel_zoom::Vec2 pointer);

  LivePreviewInputs m_in;
  std::optional<PreviewCopy> m_held;
  bool m_fresh = false;
  bool m_zoomed = false;
  bool m_key_was_down = false;
  mirel_zoom::CameraState m_spring;
  mirel_project::ZoomConfig m_config;  // the defaults, for the whole recording
  int64_t m_start = 0;
  int64_t m_frequency = 1;
  double m_t_prev = 0.0;
  bool m_any_published = false;
  double m_last_time = -1.0;
  mirel_zoom::Vec2 m_last_center;
  double m_last_zoom = 1.0;
  mirel_zoom::Vec2 m_last_pointer;
  uint64_t m_published = 0;
};

// `live_preview_thread`: runs passes until the pump ends.
void live_preview_thread(LivePreviewInputs inputs);

// The running pump of one take.
class LivePreview {
 public:
  // Starts the thread. Unset keys open the X key state; an unset clock is the performance counter.
  static mirel_platform::Result<LivePreview> start(LivePreviewInputs inputs);
  LivePreview(LivePreview&&) noexcept = default;
  LivePreview& operator=(LivePreview&&) noexcept = default;
  // Stops the pump and waits for its thread; idempotent. The recording finish calls it first.
  void stop_and_join();
  ~LivePreview() { stop_and_join(); }

 private:
  LivePreview() = default;
  std::shared_ptr<std::atomic<bool>> m_stop;
  mirel_platform::Thread m_thread;
};

// The render of one picture: crop cw × ch around the camera centre, box-filtered to out_w ≤ 640 wide,
// BGRA to RGBA with alpha 255, the pointer dot when asked. A `PreviewFrame` with time 0, in a buffer
// reused from `buffers` when given.
std::vector<uint8_t> render_preview(const PreviewCopy& held, const mirel_zoom::CameraSample& camera,
                                    std::optional<mirel_zoom::Vec2> dot,
                                    const mirel_preview::FramePublisher* buffers = nullptr);

inline constexpr uint32_t kPreviewMaxOutWidth = 640;
inline constexpr double kPublishInterval = 1.0 / 60.0;
inline constexpr std::chrono::milliseconds kCopyWait{8};

}  // namespace tarno_lib::live_preview
