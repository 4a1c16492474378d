#include "mirel_input/input_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "mirel_input/key_mapping.h"
#include "mirel_input/zoom_marks.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/log.h"
#include "mirel_platform/server_time.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/xcb.h"

// X11 last: Xlib defines macros (Status, None) that clash with our names.
#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include "mirel_platform/xlib.h"

namespace mirel_input {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::Result;

namespace {
constexpr const char* kLogTarget = "mirel_input::recorder";
// How often a start that waits for the recording thread says that it still waits.
constexpr auto kStartLook = std::chrono::seconds(3);
constexpr auto kStopWait = std::chrono::seconds(2);
// After the stop the server still sends what it recorded before the disable; wait this long for its end.
constexpr int kDrainMs = 500;
}  // namespace

namespace detail {

// An event as it arrived, with the server's time of it in milliseconds.
struct QueuedEvent {
  RawInputEvent event;
  int64_t server_ms = 0;
};

struct RecorderShared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<QueuedEvent> queue;
  // The server's clock against ours, from every event's time and arrival.
  mirel_platform::ServerClock server_clock;
  bool started = false;  // the thread reported (recording or not)
  bool finished = false;
  bool stop_requested = false;
  bool closed = false;  // set when the stop returns: later events are dropped
  uint64_t recorded = 0;
  std::optional<std::string> failure;  // why recording did not start
  mirel_platform::UniqueFd wake_read;
  mirel_platform::UniqueFd wake_write;
  mirel_platform::Thread thread;
};

}  // namespace detail

namespace {

using detail::QueuedEvent;
using detail::RecorderShared;

using mirel_platform::x11::XcbReply;

// State of the recording thread, reached from the RECORD callback.
struct RecordingState {
  RecorderShared* shared = nullptr;
  std::array<uint16_t, 256> vk_of_keycode{};
  bool end_of_data = false;
  // Where the program's own windows are asked for: none when nobody asked.
  OwnWindow own_window;
  xcb_connection_t* queries = nullptr;
  xcb_window_t root = 0;
};

// Whether (x, y) on the root lies on one of the program's windows: the windows there from the root
// down. The event's own place, not the pointer's now: a busy thread reads the event after the
// pointer has moved on.
bool on_own_window(const RecordingState& state, int32_t x, int32_t y) {
  if (!state.own_window || !state.queries) return false;
  for (xcb_window_t at = state.root;;) {
    const XcbReply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        state.queries, xcb_translate_coordinates(state.queries, state.root, at, int16_t(x), int16_t(y)), nullptr));
    if (!t || t->child == XCB_NONE) return false;
    if (state.own_window(t->child)) return true;
    at = t->child;
  }
}

// Whether the keyboard focus is in one of the program's windows: the focus and its ancestors.
bool focus_on_own(const RecordingState& state) {
  if (!state.own_window || !state.queries) return false;
  const XcbReply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(state.queries, xcb_get_input_focus(state.queries), nullptr));
  if (!focus) return false;
  for (xcb_window_t at = focus->focus; at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT && at != state.root;) {
    if (state.own_window(at)) return true;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(state.queries, xcb_query_tree(state.queries, at), nullptr));
    if (!tree) return false;
    at = tree->parent;
  }
  return false;
}

// `event.timestamp` is when it arrived here; `server_ms` the server's time of it.
void push(RecordingState& state, const RawInputEvent& event, uint32_t server_ms) {
  RecorderShared& shared = *state.shared;
  std::lock_guard lock(shared.mutex);
  if (shared.closed) return;
  const int64_t unwrapped = shared.server_clock.unwrap(server_ms);
  shared.server_clock.observe(unwrapped, event.timestamp);
  shared.queue.push_back({event, unwrapped});
  ++shared.recorded;
}

void on_record(XPointer closure, XRecordInterceptData* data) {
  auto& state = *reinterpret_cast<RecordingState*>(closure);
  const int64_t now = qpc_now();
  if (data->category == XRecordEndOfData) state.end_of_data = true;
  if (data->category == XRecordFromServer && data->data && data->data_len * 4 >= sizeof(xEvent)) {
    const auto* ev = reinterpret_cast<const xEvent*>(data->data);
    const int type = ev->u.u.type & 0x7F;
    const uint8_t detail = ev->u.u.detail;
    const int32_t x = ev->u.keyButtonPointer.rootX;
    const int32_t y = ev->u.keyButtonPointer.rootY;
    const uint32_t server_ms = ev->u.keyButtonPointer.time;
    switch (type) {
      case KeyPress:
      case KeyRelease: {
        RawInputEvent e;
        e.kind = type == KeyPress ? kRawKeyDown : kRawKeyUp;
        e.vk = state.vk_of_keycode[detail];
        e.timestamp = now;
        e.own_window = type == KeyPress && focus_on_own(state);
        push(state, e, server_ms);
        break;
      }
      case ButtonPress:
      case ButtonRelease:
        if (auto e = event_from_x_button(detail, type == ButtonPress, x, y)) {
          e->timestamp = now;
          e->own_window = type == ButtonPress && on_own_window(state, x, y);
          push(state, *e, server_ms);
        }
        break;
      case MotionNotify: {
        RawInputEvent e;
        e.kind = kRawMove;
        e.x = x;
        e.y = y;
        e.timestamp = now;
        push(state, e, server_ms);
        break;
      }
      default:
        break;
    }
  }
  XRecordFreeData(data);
}

void report(RecorderShared& shared, bool finished, std::optional<std::string> failure = std::nullopt) {
  {
    std::lock_guard lock(shared.mutex);
    if (!shared.started && failure) shared.failure = std::move(failure);
    shared.started = true;
    if (finished) shared.finished = true;
  }
  shared.changed.notify_all();
}

bool wake_requested(int fd) {
  char byte;
  return ::read(fd, &byte, 1) > 0;
}

void record(RecorderShared& shared, OwnWindow own_window) {
  auto control_display = mirel_platform::x11::open_display();
  auto data_display = mirel_platform::x11::open_display();
  if (!control_display || !data_display) {
    report(shared, false, "cannot open the X display");
    return;
  }
  Display* control = control_display->get();
  Display* data = data_display->get();
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(control, &major, &minor)) {
    report(shared, false, "the X server has no RECORD extension");
    return;
  }
  RecordingState state;
  state.shared = &shared;
  // The questions about windows go over a connection of their own: the callback runs while the data
  // connection is being read.
  auto queries =
      own_window
          ? mirel_platform::x11::XcbConnection::open()
          : mirel_platform::Result<mirel_platform::x11::XcbConnection>(std::unexpected(std::string("no own windows")));
  if (queries) {
    state.own_window = std::move(own_window);
    state.queries = queries->get();
    state.root = queries->root();
  }
  int min_keycode = 0, max_keycode = 0;
  XDisplayKeycodes(control, &min_keycode, &max_keycode);
  for (int kc = min_keycode; kc <= max_keycode && kc < 256; ++kc) {
    state.vk_of_keycode[kc] = vk_from_keysym(static_cast<uint32_t>(XkbKeycodeToKeysym(control, kc, 0, 0)));
  }
  const mirel_platform::x11::XData<XRecordRange> range(XRecordAllocRange());
  range->device_events.first = KeyPress;
  range->device_events.last = MotionNotify;
  XRecordClientSpec clients = XRecordAllClients;
  XRecordRange* ranges[] = {range.get()};
  XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, ranges, 1);
  XSync(control, False);
  if (!context || !XRecordEnableContextAsync(data, context, on_record, reinterpret_cast<XPointer>(&state))) {
    report(shared, false, "the recording context could not be enabled");
    if (context) XRecordFreeContext(control, context);
    return;
  }
  XFlush(data);
  report(shared, false);

  pollfd fds[2] = {{ConnectionNumber(data), POLLIN, 0}, {shared.wake_read.get(), POLLIN, 0}};
  for (;;) {
    XRecordProcessReplies(data);
    ::poll(fds, 2, 50);
    if ((fds[1].revents & POLLIN) && wake_requested(shared.wake_read.get())) break;
  }
  XRecordDisableContext(control, context);
  XSync(control, False);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs);
  while (!state.end_of_data && std::chrono::steady_clock::now() < until) {
    XRecordProcessReplies(data);
    pollfd fd{ConnectionNumber(data), POLLIN, 0};
    ::poll(&fd, 1, 10);
  }
  XRecordFreeContext(control, context);
}

}  // namespace

InputRecorder::InputRecorder() = default;
InputRecorder::InputRecorder(InputRecorder&&) noexcept = default;
InputRecorder& InputRecorder::operator=(InputRecorder&& other) noexcept {
  if (this != &other) {
    (void)stop_input_recorder(*this);
    m_shared = std::move(other.m_shared);
    m_stopped = std::move(other.m_stopped);
  }
  return *this;
}
InputRecorder::~InputRecorder() { (void)stop_input_recorder(*this); }

std::vector<RawInputEvent> InputRecorder::drain() {
  std::vector<RawInputEvent> out;
  if (!m_shared) return out;
  std::lock_guard lock(m_shared->mutex);
  out.reserve(m_shared->queue.size());
  for (const QueuedEvent& queued : m_shared->queue) {
    RawInputEvent e = queued.event;
    e.timestamp = m_shared->server_clock.ticks(queued.server_ms, e.timestamp).value_or(e.timestamp);
    out.push_back(e);
  }
  m_shared->queue.clear();
  return out;
}

bool InputRecorder::running() const {
  if (!m_shared) return false;
  std::lock_guard lock(m_shared->mutex);
  return m_shared->started && !m_shared->finished;
}

Result<InputRecorder> start_input_recorder(OwnWindow own_window) {
  auto shared = std::make_shared<RecorderShared>();
  auto wake = mirel_platform::make_pipe(O_NONBLOCK);
  if (!wake) return fail("input recording unavailable: {}", wake.error());
  shared->wake_read = std::move(wake->first);
  shared->wake_write = std::move(wake->second);
  auto thread = mirel_platform::spawn_thread("mirel-input", [shared, own_window = std::move(own_window)]() mutable {
    mirel_platform::favour_current_thread();
    record(*shared, std::move(own_window));
    report(*shared, true);
  });
  if (!thread) return fail("input recording unavailable: {}", thread.error());
  InputRecorder recorder;
  std::unique_lock lock(shared->mutex);
  shared->thread = std::move(*thread);
  // However long it takes: on a busy computer the server can answer seconds late, and a take that
  // went on without its pointer and keys lost them for good.
  for (bool told = false; !shared->changed.wait_for(lock, kStartLook, [&] { return shared->started; }); told = true) {
    if (!told) MLOG_WARN(kLogTarget, "input recording not started after {} s; waiting", kStartLook.count());
  }
  std::optional<std::string> failure = shared->failure;
  lock.unlock();
  recorder.m_shared = std::move(shared);
  if (failure) {
    (void)stop_input_recorder(recorder);
    return fail("input recording unavailable: {}", *failure);
  }
  return recorder;
}

Result<InputRecorderFigures> stop_input_recorder(InputRecorder& recorder) {
  if (recorder.m_stopped) return *recorder.m_stopped;
  RecorderShared* shared = recorder.m_shared.get();
  if (!shared) return InputRecorderFigures{};
  std::unique_lock lock(shared->mutex);
  if (!shared->stop_requested) {
    shared->stop_requested = true;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(shared->wake_write.get(), &byte, 1);
  }
  const bool ended = shared->changed.wait_for(lock, kStopWait, [&] { return shared->finished; });
  mirel_platform::Thread thread = std::move(shared->thread);
  shared->closed = true;
  const InputRecorderFigures figures{shared->recorded};
  lock.unlock();
  if (ended) {
    thread.join();
    recorder.m_stopped = figures;
  } else {
    MLOG_WARN(kLogTarget, "the input recording thread did not end in time; leaving it behind");
    thread.detach();
    recorder.m_stopped = fail_text("the input recording thread did not end in time");
  }
  return *recorder.m_stopped;
}

}  // namespace mirel_input
