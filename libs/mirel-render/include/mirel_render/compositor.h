// The GPU compositor: draws one output frame (backdrop, framed and zoomed screen, masks, spotlight,
// camera bubble, overlays) from a stored screen frame and its Scene, and reads it back as RGBA.
//
// State: the engine owns one Compositor; it keeps the GPU device, the pipelines built so far, the
// backdrop picture and the objects of the last frame size (source texture, target, read-back
// buffers, the screen it holds), reused while the sizes stay. Data flows one way: a SourceImage
// and a Scene (built from the project elsewhere) in, RGBA rows out; the compositor never reads the
// project. Callers may come from any thread; the locks are taken in the order State names.
#pragma once

#include <mirel_platform/result.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mirel_render/scene.h"

namespace mirel_render {

// A backdrop picture: packed BGRA rows.
struct BackdropPicture {
  std::span<const uint8_t> bgra;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A screen picture to draw from: packed BGRA rows, at least width x height x 4 bytes.
struct SourceImage {
  std::span<const uint8_t> bgra;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The size of the frame drawn, in pixels.
struct FrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const FrameSize&) const = default;
};

// How many size-dependent objects the compositor has made; a steady export makes none per frame.
struct CompositorCounters {
  uint64_t composite_sets = 0;
  uint64_t composite_bind_groups = 0;
  uint64_t camera_sets = 0;
  // Vertex buffers of shapes and glyphs, made when a frame needs more room than the last ones had.
  uint64_t vertex_buffers = 0;
  // Frames drawn only where they differ from the frame before.
  uint64_t partial_frames = 0;
  // Pipelines of the composite's looks, each built the first time a frame needs it.
  uint64_t pipelines = 0;
  // Screens compared with the one the GPU holds and sent (whole, or the rows that differ).
  uint64_t source_sends = 0;
};

// How a pan's motion blur is drawn: smeared in two runs of taps where that costs less than tap by
// tap, or always (the moving frames prepared ahead draw both).
enum class PanSmear { WhereCheaper, Always };

// A frame handed to the GPU whose pixels have not been collected yet.
struct FrameTicket {
  uint64_t id = 0;
};

class Compositor {
 public:
  // Takes the first usable GPU adapter; an error means the engine runs without a compositor.
  static mirel_platform::Result<std::unique_ptr<Compositor>> create();
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // Replaces the backdrop picture. A missing picture, one with a side of 0 or above the device's
  // largest texture side, or with fewer than width x height x 4 bytes becomes 1x1 opaque black.
  // The generation grows by one on every call.
  void set_backdrop_image(const BackdropPicture* picture);
  uint64_t backdrop_generation() const;

  // Draws one frame and returns width x height x 4 bytes of RGBA, rows top to bottom. Fails on sizes
  // of 0 or above the device's limits, a source shorter than its size, or an error of the GPU.
  mirel_platform::Result<std::vector<uint8_t>> render_frame(const SourceImage& source, FrameSize size,
                                                            const Scene& scene, const Backdrop& backdrop,
                                                            const CameraImage* camera);

  // render_frame in two steps, so that the next frame is drawn while this one is read back: draws
  // the frame and queues its copy into one of two read-back buffers, used in turn. Two frames of a
  // size may wait to be collected; the next submit of that size gives up the older one, and past four
  // waiting frames in all the oldest is given up. `source_serial` names the source's pixels: the same
  // nonzero serial always means the same pixels, so a source the GPU holds already is not compared
  // and sent again; 0 when the caller cannot tell.
  mirel_platform::Result<FrameTicket> submit_frame(const SourceImage& source, FrameSize size, const Scene& scene,
                                                   const Backdrop& backdrop, const CameraImage* camera,
                                                   uint64_t source_serial = 0);
  // Sends a source to the GPU ahead of the frame that draws it (a playback's next picture, while the
  // page has nothing asked), so that a submit_frame of the same serial and sizes finds it there and
  // the frames in between are drawn as before. Nothing happens for a serial of 0, or when the last
  // frame drawn had other sizes. Fails only on a source shorter than its size.
  mirel_platform::Status send_source_ahead(const SourceImage& source, FrameSize size, uint64_t source_serial);
  // Waits for a submitted frame and writes its width x height x 4 RGBA bytes into `out`. Each ticket
  // is collected once; frames submitted at another size stay readable after the size changed.
  mirel_platform::Status collect_frame(FrameTicket ticket, std::span<uint8_t> out);
  // collect_frame without the copy: hands the frame's height rows of RGBA, row_bytes apart (at least
  // width x 4), to `use` while the GPU's buffer holds them.
  mirel_platform::Status collect_frame_rows(
      FrameTicket ticket, const std::function<void(std::span<const uint8_t> rows, uint32_t row_bytes)>& use);

  // Whether frames of `scene`'s look with the camera moving (its motion blur as a pan, which takes
  // a smear pass, and as a zoom, which does not) would find everything they draw with built and
  // drawn with before, at these sizes (of the source only its size counts).
  bool moving_frames_ready(const SourceImage& source, FrameSize size, const Scene& scene,
                           const Backdrop& backdrop) const;
  // Draws `scene` with the camera moving, as a pan and as a zoom where moving_frames_ready is false,
  // into frames nobody reads: the driver builds the shaders of those looks now (on a processor's
  // OpenGL that takes a tenth of a second or more each), not in the first moving frame of a playback.
  // Before each of them it gives way once `give_way` (when given) answers true: a frame that is
  // looked at waits for the GPU. The answer is the number of frames drawn.
  mirel_platform::Result<uint32_t> prepare_moving_frames(const SourceImage& source, FrameSize size, const Scene& scene,
                                                         const Backdrop& backdrop, const CameraImage* camera,
                                                         const std::function<bool()>& give_way = {});

  const std::string& adapter_name() const;
  CompositorCounters counters() const;

  struct State;

 private:
  explicit Compositor(std::unique_ptr<State> state);
  mirel_platform::Result<FrameTicket> submit(const SourceImage& source, FrameSize size, const Scene& scene,
                                             const Backdrop& backdrop, const CameraImage* camera,
                                             uint64_t source_serial, PanSmear pan_smear);
  std::unique_ptr<State> m_state;
};

}  // namespace mirel_render
