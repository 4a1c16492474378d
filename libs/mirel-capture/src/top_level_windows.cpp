#include "top_level_windows.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>

#include <algorithm>
#include <string>

#include "mirel_capture/excluded_windows.h"
#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "mirel_platform/xcb.h"

namespace mirel_capture {

namespace {

using mirel_platform::fail;
using mirel_platform::Status;
using mirel_platform::x11::intern_atom;
using mirel_platform::x11::xcb_error_text;
using mirel_platform::x11::XcbError;
using mirel_platform::x11::XcbReply;

constexpr const char* kLogTarget = "mirel_capture::dxgi";

// How near an excluded window a child is redirected: one dragged towards it is redirected before it
// slides under, so its picture there is whole.
constexpr int32_t kReach = 96;

RootRect outer_rect(int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t border) {
  return RootRect{x, y, int32_t(w) + 2 * border, int32_t(h) + 2 * border};
}

// Each excluded rectangle's part of `area`.
void add_covered(const RootRect& area, const std::vector<RootRect>& excluded, std::vector<RootRect>& changed) {
  for (const RootRect& e : excluded) {
    if (auto part = intersect(area, e)) changed.push_back(*part);
  }
}

int screen_number(xcb_connection_t* c, xcb_screen_t* screen) {
  int n = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++n) {
    if (it.data->root == screen->root) return n;
  }
  return 0;
}

// The top-level ancestor (a child of the root) of a window; none when the window is gone.
std::optional<uint32_t> top_level_of(xcb_connection_t* c, xcb_window_t root, uint32_t id) {
  for (int depth = 0; depth < 64; ++depth) {
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == root || tree->parent == XCB_NONE) return id;
    id = tree->parent;
  }
  return std::nullopt;
}

}  // namespace

bool server_can_exclude_windows(xcb_connection_t* c) {
  XcbReply<xcb_composite_query_version_reply_t> composite(
      xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
  if (!composite || (composite->major_version == 0 && composite->minor_version < 2)) return false;
  XcbReply<xcb_damage_query_version_reply_t> damage(
      xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
  return bool(damage);
}

mirel_platform::Result<std::unique_ptr<TopLevelWindows>> TopLevelWindows::start(xcb_connection_t* c,
                                                                                xcb_screen_t* screen) {
  if (!server_can_exclude_windows(c)) return fail("the X server has no Composite 0.2 or DAMAGE extension");
  std::unique_ptr<TopLevelWindows> windows(new TopLevelWindows(c, screen));
  TRY(windows->setup());
  return windows;
}

Status TopLevelWindows::setup() {
  xcb_connection_t* c = m_conn;
  const xcb_window_t root = m_screen->root;
  m_damage_event = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
  // Events first, then the tree: nothing that happens in between is missed.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  if (XcbError error{xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))}) {
    return fail("window events: {}", xcb_error_text(error.get()));
  }
  m_copy_gc = xcb_generate_id(c);
  const uint32_t no_exposures = 0;
  xcb_create_gc(c, m_copy_gc, root, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  m_fill_gc = xcb_generate_id(c);
  const uint32_t fill_values[] = {m_screen->black_pixel, 0};
  xcb_create_gc(c, m_fill_gc, root, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, fill_values);
  m_background_atom = intern_atom(c, "_XROOTPMAP_ID");
  read_background();

  const std::string cm = "_NET_WM_CM_S" + std::to_string(screen_number(c, m_screen));
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, intern_atom(c, cm.c_str())), nullptr));
  m_blend = owner && owner->owner != XCB_NONE;

  if (xcb_get_extension_data(c, &xcb_render_id)->present) {
    XcbReply<xcb_render_query_version_reply_t> version(
        xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    XcbReply<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (version && formats) {
      for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem;
           xcb_render_pictscreen_next(&s)) {
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d)) {
          for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v)) {
            m_formats[v.data->visual] = v.data->format;
          }
        }
      }
      m_render = m_formats.contains(m_screen->root_visual);
    }
  }
  if (!m_render) MLOG_INFO(kLogTarget, "no RENDER formats: windows of another depth are left out of the picture");
  read_tree();
  std::vector<RootRect> ignored;
  update_exclusion(ignored);
  follow_reach();
  // Ours are in place before the held redirection of every child goes.
  XcbReply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  follow_near_windows();
  m_following = true;
  return {};
}

TopLevelWindows::~TopLevelWindows() {
  // Every child is held again before ours go.
  if (m_following) stop_following_near_windows();
  if (xcb_connection_has_error(m_conn)) return;
  forget_all();
  const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(m_conn, m_screen->root, XCB_CW_EVENT_MASK, &none);
  if (m_copy_gc) xcb_free_gc(m_conn, m_copy_gc);
  if (m_fill_gc) xcb_free_gc(m_conn, m_fill_gc);
  xcb_flush(m_conn);
}

void TopLevelWindows::read_background() {
  m_background = 0;
  if (m_background_atom != XCB_ATOM_NONE) {
    XcbReply<xcb_get_property_reply_t> prop(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_screen->root, m_background_atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) == 4) {
      m_background = *static_cast<const uint32_t*>(xcb_get_property_value(prop.get()));
    }
  }
  // A wallpaper that is gone (or of another depth) leaves the fill black.
  if (m_background) {
    const uint32_t values[] = {XCB_FILL_STYLE_TILED, m_background};
    if (XcbError error{xcb_request_check(
            m_conn, xcb_change_gc_checked(m_conn, m_fill_gc, XCB_GC_FILL_STYLE | XCB_GC_TILE, values))}) {
      m_background = 0;
    }
  }
  if (!m_background) {
    const uint32_t solid = XCB_FILL_STYLE_SOLID;
    xcb_change_gc(m_conn, m_fill_gc, XCB_GC_FILL_STYLE, &solid);
  }
}

std::optional<StackedWindow> TopLevelWindows::take_window(uint32_t id, xcb_get_window_attributes_cookie_t attrs_cookie,
                                                          xcb_get_geometry_cookie_t geometry_cookie) {
  XcbReply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(m_conn, attrs_cookie, nullptr));
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_conn, geometry_cookie, nullptr));
  if (!attrs || !geometry) return std::nullopt;
  StackedWindow w;
  w.id = id;
  w.rect = outer_rect(geometry->x, geometry->y, geometry->width, geometry->height, geometry->border_width);
  w.border = geometry->border_width;
  w.viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
  // A window of another depth is painted through RENDER, or left out without it.
  w.drawable = attrs->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && (geometry->depth == m_screen->root_depth || m_render);
  w.opaque = !(m_blend && geometry->depth == 32);
  hold(id, geometry->depth, attrs->visual);
  return w;
}

std::optional<StackedWindow> TopLevelWindows::read_window(uint32_t id) {
  return take_window(id, xcb_get_window_attributes(m_conn, id), xcb_get_geometry(m_conn, id));
}

void TopLevelWindows::hold(uint32_t id, uint8_t depth, uint32_t visual) {
  release(id);
  Held& held = m_held[id];
  held.depth = depth;
  held.visual = visual;
}

void TopLevelWindows::redirect(StackedWindow& window, Held& held, bool fresh) {
  // Drawing into a window below an excluded one shows nowhere on the screen: only its own damage tells.
  // The damage comes first, so that it sees what the server paints into the new picture.
  held.damage = xcb_generate_id(m_conn);
  xcb_damage_create(m_conn, held.damage, window.id, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
  m_damage_owner[held.damage] = window.id;
  // Automatic: the server goes on drawing the screen itself. A compositing manager's own redirection
  // stays as it is.
  xcb_composite_redirect_window(m_conn, window.id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  held.redirected = true;
  if (fresh && window.viewable) mark_unpainted(window);
}

void TopLevelWindows::unredirect(uint32_t id, Held& held) {
  if (held.pixmap) xcb_free_pixmap(m_conn, std::exchange(held.pixmap, 0));
  if (held.damage) {
    xcb_damage_destroy(m_conn, held.damage);
    m_damage_owner.erase(std::exchange(held.damage, 0));
  }
  if (held.redirected) {
    xcb_composite_unredirect_window(m_conn, id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    held.redirected = false;
  }
}

void TopLevelWindows::mark_unpainted(StackedWindow& window) {
  window.unpainted.clear();
  for (const RootRect& e : m_stack.excluded_rects()) {
    if (auto part = intersect(window.rect, e)) {
      window.unpainted.push_back(RootRect{part->x - window.rect.x, part->y - window.rect.y, part->w, part->h});
    }
  }
}

void TopLevelWindows::follow_reach() {
  std::vector<RootRect> reach = m_stack.marked_rects();
  for (RootRect& r : reach) r = RootRect{r.x - kReach, r.y - kReach, r.w + 2 * kReach, r.h + 2 * kReach};
  struct Asked {
    StackedWindow* window;
    Held* held;
    xcb_pixmap_t named;
    xcb_void_cookie_t cookie;
  };
  std::vector<Asked> coming;
  for (StackedWindow& w : m_stack.windows()) {
    auto held = m_held.find(w.id);
    if (held == m_held.end()) continue;
    const bool near = w.drawable && !w.excluded &&
                      std::any_of(reach.begin(), reach.end(), [&](const RootRect& r) { return intersect(r, w.rect); });
    if (near == held->second.redirected) continue;
    if (!near) {
      unredirect(w.id, held->second);
      w.unpainted.clear();
      continue;
    }
    // A window the server names a picture of is redirected already (held while windows are marked, or by
    // a compositing manager): its picture is whole.
    const xcb_pixmap_t named = xcb_generate_id(m_conn);
    coming.push_back({&w, &held->second, named, xcb_composite_name_window_pixmap_checked(m_conn, w.id, named)});
  }
  for (const Asked& a : coming) {
    const XcbError unnamed(xcb_request_check(m_conn, a.cookie));
    if (!unnamed) {
      if (a.held->pixmap) xcb_free_pixmap(m_conn, a.held->pixmap);
      a.held->pixmap = a.named;
    }
    redirect(*a.window, *a.held, bool(unnamed));
  }
}

bool TopLevelWindows::is_redirected(uint32_t id) const {
  auto it = m_held.find(id);
  return it != m_held.end() && it->second.redirected;
}

void TopLevelWindows::release(uint32_t id, bool gone) {
  auto it = m_held.find(id);
  if (it == m_held.end()) return;
  // A destroyed window's damage and redirection went with it; undoing them again only gives error events.
  if (gone) {
    m_damage_owner.erase(it->second.damage);
  } else {
    unredirect(id, it->second);
  }
  if (it->second.pixmap) xcb_free_pixmap(m_conn, it->second.pixmap);
  m_held.erase(it);
}

void TopLevelWindows::drop_pixmap(uint32_t id) {
  auto it = m_held.find(id);
  if (it != m_held.end() && it->second.pixmap) xcb_free_pixmap(m_conn, std::exchange(it->second.pixmap, 0));
}

void TopLevelWindows::forget_all() {
  while (!m_held.empty()) release(m_held.begin()->first);
  m_stack.reset({});
}

void TopLevelWindows::read_tree() {
  forget_all();
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_screen->root), nullptr));
  if (!tree) return;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  struct Asked {
    xcb_window_t id;
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_geometry_cookie_t geometry;
  };
  std::vector<Asked> asked;
  asked.reserve(count);
  for (int i = 0; i < count; ++i) {
    asked.push_back({kids[i], xcb_get_window_attributes(m_conn, kids[i]), xcb_get_geometry(m_conn, kids[i])});
  }
  std::vector<StackedWindow> stack;
  for (const Asked& a : asked) {
    if (auto w = take_window(a.id, a.attrs, a.geometry)) stack.push_back(*w);
  }
  m_stack.reset(std::move(stack));
  m_resolve = true;
}

void TopLevelWindows::resync() {
  read_tree();
  std::vector<RootRect> ignored;
  update_exclusion(ignored);
  follow_reach();
  ++m_layout_serial;
}

void TopLevelWindows::update_exclusion(std::vector<RootRect>& changed) {
  const uint64_t generation = excluded_windows_generation();
  if (generation != m_generation) {
    ExcludedWindows marks = excluded_windows();
    m_generation = marks.generation;
    m_marked = std::move(marks.ids);
    m_resolve = true;
  }
  if (!m_resolve) return;
  m_resolve = false;
  std::vector<uint32_t> tops;
  for (uint32_t id : m_marked) {
    if (auto top = top_level_of(m_conn, m_screen->root, id)) tops.push_back(*top);
  }
  bool moved = false;
  for (const StackedWindow& w : m_stack.windows()) {
    const bool excluded = std::find(tops.begin(), tops.end(), w.id) != tops.end();
    if (excluded == w.excluded) continue;
    m_stack.find(w.id)->excluded = excluded;
    if (w.viewable) changed.push_back(w.rect);
    moved = true;
  }
  if (!moved) return;
  ++m_layout_serial;
  follow_reach();
}

void TopLevelWindows::note_change(const StackedWindow& window, const std::optional<RootRect>& before,
                                  std::vector<RootRect>& changed) {
  if (window.excluded) {
    if (before) changed.push_back(*before);
    changed.push_back(window.rect);
    ++m_layout_serial;
    return;
  }
  const std::vector<RootRect> excluded = m_stack.excluded_rects();
  if (before) add_covered(*before, excluded, changed);
  add_covered(window.rect, excluded, changed);
}

bool TopLevelWindows::handle(const xcb_generic_event_t* event, std::vector<RootRect>& changed) {
  const uint8_t type = event->response_type & 0x7F;
  const xcb_window_t root = m_screen->root;
  if (type == m_damage_event + XCB_DAMAGE_NOTIFY) {
    const auto* e = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
    auto owner = m_damage_owner.find(e->damage);
    if (owner == m_damage_owner.end()) return false;
    xcb_damage_subtract(m_conn, e->damage, XCB_NONE, XCB_NONE);
    if (StackedWindow* w = m_stack.find(owner->second); w && w->viewable && !w->excluded) {
      // The area is in the window's own pixels, inside its border.
      const RootRect area{w->rect.x + w->border + e->area.x, w->rect.y + w->border + e->area.y, e->area.width,
                          e->area.height};
      if (!w->unpainted.empty()) {
        std::vector<RootRect> left;
        const RootRect drawn{area.x - w->rect.x, area.y - w->rect.y, area.w, area.h};
        for (const RootRect& u : w->unpainted) {
          for (const RootRect& piece : subtract(u, {drawn})) left.push_back(piece);
        }
        w->unpainted = std::move(left);
      }
      add_covered(area, m_stack.excluded_rects(), changed);
    }
    return true;
  }
  switch (type) {
    case XCB_CREATE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (e->parent != root) return true;
      if (auto w = read_window(e->window)) m_stack.add_on_top(*w);
      m_resolve = true;
      follow_reach();
      return true;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (StackedWindow* w = m_stack.find(e->window)) {
        if (w->viewable) note_change(*w, std::nullopt, changed);
        const bool excluded = w->excluded;
        release(e->window, true);
        m_stack.remove(e->window);
        if (excluded) follow_reach();
      }
      return true;
    }
    case XCB_MAP_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      if (StackedWindow* w = m_stack.find(e->window)) {
        w->viewable = true;
        drop_pixmap(e->window);
        // A new picture: what the screen showed under the excluded windows until the window draws there.
        if (is_redirected(e->window)) mark_unpainted(*w);
        note_change(*w, std::nullopt, changed);
      }
      return true;
    }
    case XCB_UNMAP_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
      if (StackedWindow* w = m_stack.find(e->window)) {
        note_change(*w, std::nullopt, changed);
        w->viewable = false;
        w->unpainted.clear();
        drop_pixmap(e->window);
      }
      return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->event != root || e->window == root) return false;
      StackedWindow* w = m_stack.find(e->window);
      if (!w) return true;
      const RootRect before = w->rect;
      w->rect = outer_rect(e->x, e->y, e->width, e->height, e->border_width);
      w->border = e->border_width;
      if (w->rect.w != before.w || w->rect.h != before.h) {
        drop_pixmap(e->window);
        if (w->viewable && is_redirected(e->window)) mark_unpainted(*w);
      }
      m_stack.place_above(e->window, e->above_sibling);
      if (StackedWindow* placed = m_stack.find(e->window); placed && placed->viewable) {
        note_change(*placed, before, changed);
      }
      follow_reach();
      return true;
    }
    case XCB_CIRCULATE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
      if (e->place == XCB_PLACE_ON_TOP) {
        m_stack.place_on_top(e->window);
      } else {
        m_stack.place_at_bottom(e->window);
      }
      if (StackedWindow* w = m_stack.find(e->window); w && w->viewable) note_change(*w, std::nullopt, changed);
      return true;
    }
    case XCB_REPARENT_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (e->parent == root) {
        if (auto w = read_window(e->window)) {
          StackedWindow& added = m_stack.add_on_top(*w);
          if (added.viewable) note_change(added, std::nullopt, changed);
        }
      } else if (StackedWindow* w = m_stack.find(e->window)) {
        if (w->viewable) note_change(*w, std::nullopt, changed);
        release(e->window);
        m_stack.remove(e->window);
      }
      m_resolve = true;
      follow_reach();
      return true;
    }
    case XCB_GRAVITY_NOTIFY:
      return true;
    case XCB_PROPERTY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (e->window != root) return false;
      if (e->atom == m_background_atom) {
        read_background();
        const std::vector<RootRect> excluded = m_stack.excluded_rects();
        changed.insert(changed.end(), excluded.begin(), excluded.end());
      }
      return true;
    }
    default:
      return false;
  }
}

uint32_t TopLevelWindows::picture_format(uint32_t visual) const {
  auto it = m_formats.find(visual);
  return it == m_formats.end() ? 0 : it->second;
}

std::vector<unsigned int> TopLevelWindows::paint(xcb_pixmap_t target, int32_t x0, int32_t y0,
                                                 const std::vector<RootRect>& boxes,
                                                 const std::vector<RootRect>& excluded, WindowStack::Guard guard) {
  std::vector<unsigned int> sent;
  const std::vector<PaintStep> steps = m_stack.plan(boxes, excluded, guard);
  if (steps.empty()) return sent;
  xcb_connection_t* c = m_conn;
  if (m_background && (m_tile_x != -x0 || m_tile_y != -y0)) {
    m_tile_x = -x0;
    m_tile_y = -y0;
    const uint32_t origin[] = {uint32_t(m_tile_x), uint32_t(m_tile_y)};
    xcb_change_gc(c, m_fill_gc, XCB_GC_TILE_STIPPLE_ORIGIN_X | XCB_GC_TILE_STIPPLE_ORIGIN_Y, origin);
  }
  xcb_render_picture_t target_picture = 0;
  for (const PaintStep& step : steps) {
    const int16_t dx = int16_t(step.area.x - x0), dy = int16_t(step.area.y - y0);
    const uint16_t w = uint16_t(step.area.w), h = uint16_t(step.area.h);
    if (step.source == PaintStep::Source::background) {
      const xcb_rectangle_t r{dx, dy, w, h};
      sent.push_back(xcb_poly_fill_rectangle_checked(c, target, m_fill_gc, 1, &r).sequence);
      continue;
    }
    StackedWindow* window = m_stack.find(step.window);
    auto held = m_held.find(step.window);
    if (!window || held == m_held.end()) continue;
    if (!held->second.pixmap) {
      held->second.pixmap = xcb_generate_id(c);
      xcb_composite_name_window_pixmap(c, step.window, held->second.pixmap);
    }
    const int16_t sx = int16_t(step.area.x - window->rect.x), sy = int16_t(step.area.y - window->rect.y);
    if (held->second.depth == m_screen->root_depth && window->opaque) {
      sent.push_back(xcb_copy_area_checked(c, held->second.pixmap, target, m_copy_gc, sx, sy, dx, dy, w, h).sequence);
      continue;
    }
    const uint32_t format = picture_format(held->second.visual);
    if (!m_render || !format) continue;
    if (!target_picture) {
      target_picture = xcb_generate_id(c);
      xcb_render_create_picture(c, target_picture, target, picture_format(m_screen->root_visual), 0, nullptr);
    }
    const xcb_render_picture_t source = xcb_generate_id(c);
    xcb_render_create_picture(c, source, held->second.pixmap, format, 0, nullptr);
    // Without a compositing manager the server draws such a window as it is, alpha ignored.
    const uint8_t op = window->opaque ? XCB_RENDER_PICT_OP_SRC : XCB_RENDER_PICT_OP_OVER;
    sent.push_back(
        xcb_render_composite_checked(c, op, source, XCB_NONE, target_picture, sx, sy, 0, 0, dx, dy, w, h).sequence);
    xcb_render_free_picture(c, source);
  }
  if (target_picture) xcb_render_free_picture(c, target_picture);
  return sent;
}

}  // namespace mirel_capture
