#include "tarno_lib/export/stills.h"

#include <algorithm>
#include <span>

#include "mirel_encode/data_url.h"
#include "mirel_encode/downscale.h"
#include "mirel_encode/png.h"
#include "mirel_platform/try.h"
#include "mirel_platform/x11_desktop.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace tarno_lib::exports {
namespace {

using mirel_platform::fail_text;
using mirel_platform::Result;

// BGRA to opaque RGBA: the fourth byte of a capture is not a meaningful alpha.
RgbaFrame opaque_rgba(std::span<const uint8_t> bgra, uint32_t width, uint32_t height) {
  RgbaFrame frame{std::vector<uint8_t>(bgra.size()), width, height};
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    frame.pixels[i] = bgra[i + 2];
    frame.pixels[i + 1] = bgra[i + 1];
    frame.pixels[i + 2] = bgra[i];
    frame.pixels[i + 3] = 255;
  }
  return frame;
}

Result<std::string> data_url(const RgbaFrame& frame) {
  auto png = mirel_encode::encode_png(frame);
  if (!png) return fail_text(png.error().text());
  return mirel_encode::png_data_url(*png);
}

}  // namespace

Result<std::vector<std::string>> thumbnails(RenderHost& host, uint32_t count, uint32_t width) {
  auto snapshot = TRY(host.export_snapshot());
  frame_store::FrameStore* store = snapshot.frames.get();
  const uint32_t n = count == 0 ? 1 : std::min(count, kMaxThumbnails);
  const uint32_t w = std::clamp(width, kMinThumbnailWidth, kMaxThumbnailWidth);
  if (store == nullptr || store->empty()) return fail_text(kNoRecording);
  const double duration = snapshot.project.source.duration;
  std::vector<std::string> urls;
  urls.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const double t = (i + 0.5) / n * duration;
    const size_t index = stored_frame_index(*store, host.tick_frequency(), t, snapshot.start_tick);
    auto frame = TRY(store->frame_at(index));
    const RgbaFrame rgba = opaque_rgba(frame->pixels, frame->width, frame->height);
    auto url = TRY(data_url(mirel_encode::downscale_rgba(rgba, w)));
    urls.push_back(std::move(url));
  }
  return urls;
}

Result<std::vector<uint8_t>> render_frame_png(RenderHost& host, double t) {
  auto context = TRY(prepare_render(host, 0, CheckOrder::CompositorFirst, CancelTest::None));
  auto frame = TRY(render_at_take_time(context, t, SceneLists::All));
  auto png = mirel_encode::encode_png(frame);
  if (!png) return fail_text(png.error().text());
  return std::move(*png);
}

mirel_platform::Status window_exists(int64_t window) {
  auto windows = TRY(mirel_platform::x11::top_level_windows());
  const bool found =
      std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return static_cast<int64_t>(w.id) == window; });
  if (!found) return fail_text("BadWindow (invalid Window parameter)");
  return {};
}

Result<mirel_capture::CapturedFrame> grab_one_frame(const mirel_capture::CaptureTarget& target, bool cursor,
                                                    int64_t wait_ms) {
  auto capture = TRY(mirel_capture::start_screen_capture(std::nullopt, target, 0, cursor));
  auto frame = capture.frames.recv_timeout(wait_ms);
  (void)mirel_capture::stop_screen_capture(capture);
  if (!frame) return fail_text(frame.error());
  return std::move(*frame);
}

Result<std::string> screenshot(const mirel_capture::CaptureTarget& target, const GrabFrame& grab,
                               const WindowCheck& check, int64_t wait_ms) {
  const auto* window = std::get_if<mirel_capture::WindowHandle>(&target);
  if (window) {
    if (auto there = check(window->handle); !there) return fail_text("GetClientRect failed: " + there.error());
  }
  // The window's own picture is its client area; a display is shown whole, with the pointer.
  auto frame = grab(target, window == nullptr, wait_ms);
  if (!frame) return fail_text("screenshot capture failed: " + frame.error());
  return data_url(opaque_rgba(frame->pixels, frame->width, frame->height));
}

}  // namespace tarno_lib::exports
