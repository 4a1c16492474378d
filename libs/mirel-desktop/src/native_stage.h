#pragma once
// A window's native stage: a drawing area laid over the web view that lets input through and paints
// the stage picture in the rounded box the page names, over the page. The page names a box only
// while nothing of its own lies over the stage, and paints the pictures itself otherwise.

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirel_desktop/native_stage.h"

namespace mirel_desktop {

class GtkRuntime;

class NativeStage : public std::enable_shared_from_this<NativeStage> {
 public:
  NativeStage(GtkRuntime& runtime, std::string label);
  ~NativeStage();
  NativeStage(const NativeStage&) = delete;
  NativeStage& operator=(const NativeStage&) = delete;

  GtkWidget* widget() const { return m_area; }

  // A rounded box in CSS pixels of the page.
  struct Box {
    double x = 0, y = 0, width = 0, height = 0, radius = 0;
  };
  // Where the page draws over the stage: the picture leaves these out.
  static constexpr size_t kMostHoles = 16;

  // A colour the page lays over the whole stage (a dialog's backdrop): straight alpha, 0 to 1.
  struct Veil {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Veil&) const = default;
  };

  // The stage's box with its corner radius, the holes of what the page lays over it (at most
  // kMostHoles; more cover the stage's whole box) and the veil over the picture outside them; an
  // empty box hides the picture. UI thread.
  void place(Box box, std::vector<Box> holes, Veil veil);

  // The last painted picture: its time and RGBA rows (packed), for automation. UI thread.
  struct Shown {
    uint64_t time_ns = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
  };
  std::optional<Shown> shown() const;
  // The last painted picture drawn into `width` × `height` pixels (a thumbnail of it), or none
  // before the first. UI thread.
  std::optional<Shown> shown_scaled(uint32_t width, uint32_t height) const;
  uint64_t painted() const { return m_painted; }

 private:
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  void open_feed();
  void wake();
  void paint_soon();
  void invalidate();
  bool take_picture();
  GdkRectangle device_rect() const;

  GtkRuntime& m_runtime;
  std::string m_label;
  GtkWidget* m_area = nullptr;
  std::unique_ptr<StageFeed> m_feed;
  guint m_retry = 0;
  guint m_paint_soon = 0;
  std::shared_ptr<std::atomic<bool>> m_woken = std::make_shared<std::atomic<bool>>(false);
  bool m_fresh = false;  // a new picture waits for the next draw
  double m_x = 0, m_y = 0, m_w = 0, m_h = 0, m_radius = 0;
  std::vector<Box> m_holes;  // finite, within the stage's box, none overlapping another
  Veil m_veil;               // each part within 0 to 1
  StagePicture m_picture;
  cairo_surface_t* m_surface = nullptr;  // m_picture in cairo's pixel order
  uint64_t m_painted = 0;
};

}  // namespace mirel_desktop
