#include "mirel_platform/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "mirel_platform/try.h"
#include "mirel_platform/utf8.h"
#include "mirel_platform/xlib.h"

namespace mirel_platform::x11 {
namespace {

// One window property as raw items; empty when missing.
template <class T>
std::vector<T> property(Display* display, Window window, Atom name, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  std::vector<T> items;
  const int got = XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &actual_type, &actual_format,
                                     &count, &remaining, &raw);
  const XData<unsigned char> data(raw);
  if (got != Success || !data || actual_type == None) return items;
  // Format-32 items arrive as longs whatever their size on the wire.
  if (actual_format == 32) {
    auto* longs = reinterpret_cast<unsigned long*>(data.get());
    for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<T>(longs[i]));
  } else if (actual_format == 8) {
    for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<T>(data.get()[i]));
  }
  return items;
}

std::string latin1_to_utf8(const std::vector<unsigned char>& bytes) {
  std::string out;
  for (unsigned char c : bytes) append_utf8(out, c);  // Latin-1 bytes are their own code points
  return out;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The first error code the server sent while a request ran; one X call at a time per process.
thread_local int t_error_code = 0;
int keep_error(Display*, XErrorEvent* event) {
  if (!t_error_code) t_error_code = event->error_code;
  return 0;
}

}  // namespace

Result<std::vector<Monitor>> monitors() {
  auto display = TRY(open_display());
  Display* d = display.get();
  int count = 0;
  XRRMonitorInfo* infos = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
  std::vector<Monitor> result;
  for (int i = 0; i < count; ++i) {
    Monitor monitor;
    if (XData<char> name(infos[i].name != None ? XGetAtomName(d, infos[i].name) : nullptr); name)
      monitor.name = name.get();
    monitor.x = infos[i].x;
    monitor.y = infos[i].y;
    monitor.width = infos[i].width;
    monitor.height = infos[i].height;
    monitor.primary = infos[i].primary != 0;
    result.push_back(std::move(monitor));
  }
  if (infos) XRRFreeMonitors(infos);
  return result;
}

Result<std::vector<TopLevelWindow>> top_level_windows() {
  auto display = TRY(open_display());
  Display* d = display.get();
  // A window can vanish between the list and its questions; such errors are not fatal here.
  auto* previous_handler = XSetErrorHandler(ignore_errors);
  const Window root = DefaultRootWindow(d);
  auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
  const Atom utf8 = atom("UTF8_STRING");

  std::vector<Window> windows = property<Window>(d, root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  if (windows.empty()) windows = property<Window>(d, root, atom("_NET_CLIENT_LIST"), XA_WINDOW);
  if (windows.empty()) {
    Window root_return = 0, parent = 0;
    Window* raw = nullptr;
    unsigned int count = 0;
    const int queried = XQueryTree(d, root, &root_return, &parent, &raw, &count);
    const XData<Window> children(raw);
    if (queried && children) windows.assign(children.get(), children.get() + count);
  }
  std::ranges::reverse(windows);  // the lists run bottom to top

  const auto current_desktop = property<uint32_t>(d, root, atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  const Atom type_atom = atom("_NET_WM_WINDOW_TYPE");
  const Atom not_application_types[] = {
      atom("_NET_WM_WINDOW_TYPE_UTILITY"),       atom("_NET_WM_WINDOW_TYPE_TOOLBAR"),
      atom("_NET_WM_WINDOW_TYPE_MENU"),          atom("_NET_WM_WINDOW_TYPE_DOCK"),
      atom("_NET_WM_WINDOW_TYPE_DESKTOP"),       atom("_NET_WM_WINDOW_TYPE_SPLASH"),
      atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"), atom("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
      atom("_NET_WM_WINDOW_TYPE_TOOLTIP"),       atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"),
      atom("_NET_WM_WINDOW_TYPE_COMBO"),         atom("_NET_WM_WINDOW_TYPE_DND")};
  const Atom state_atom = atom("_NET_WM_STATE");
  const Atom hidden_atom = atom("_NET_WM_STATE_HIDDEN");
  const Atom motif_atom = atom("_MOTIF_WM_HINTS");

  std::vector<TopLevelWindow> result;
  for (const Window window : windows) {
    XWindowAttributes attributes{};
    TopLevelWindow entry;
    entry.id = window;
    if (XGetWindowAttributes(d, window, &attributes)) {
      entry.viewable = attributes.map_state == IsViewable;
      entry.size_known = true;
      entry.width = attributes.width;
      entry.height = attributes.height;
    }
    for (const Atom type : property<Atom>(d, window, type_atom, XA_ATOM)) {
      if (std::ranges::find(not_application_types, type) != std::end(not_application_types)) entry.tool_window = true;
    }
    // Motif hints: flags, functions, decorations, ...; decorations without "all" (1) or "title" (8)
    // mean no title bar.
    const auto motif = property<unsigned long>(d, window, motif_atom, motif_atom);
    const bool decoration_hint = motif.size() >= 3 && (motif[0] & 2) != 0;
    const bool decorated = !decoration_hint || (motif[2] & (1 | 8)) != 0;
    entry.has_caption = entry.size_known && !attributes.override_redirect && decorated;
    for (const Atom state : property<Atom>(d, window, state_atom, XA_ATOM)) {
      if (state == hidden_atom) entry.cloaked = true;
    }
    const auto desktop = property<uint32_t>(d, window, atom("_NET_WM_DESKTOP"), XA_CARDINAL);
    if (!desktop.empty() && !current_desktop.empty() && desktop[0] != 0xFFFFFFFFu && desktop[0] != current_desktop[0]) {
      entry.cloaked = true;
    }
    const auto utf8_name = property<unsigned char>(d, window, atom("_NET_WM_NAME"), utf8);
    if (!utf8_name.empty()) {
      entry.title.assign(utf8_name.begin(), utf8_name.end());
    } else {
      entry.title = latin1_to_utf8(property<unsigned char>(d, window, XA_WM_NAME, XA_STRING));
    }
    result.push_back(std::move(entry));
  }
  XSync(d, False);
  XSetErrorHandler(previous_handler);
  return result;
}

Result<ClientRect> client_rect(uint64_t window) {
  auto display = TRY(open_display());
  Display* d = display.get();
  t_error_code = 0;
  auto* previous_handler = XSetErrorHandler(keep_error);
  XWindowAttributes attributes{};
  const int got = XGetWindowAttributes(d, Window(window), &attributes);
  int x = 0, y = 0;
  Window child = 0;
  if (got) XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSync(d, False);
  XSetErrorHandler(previous_handler);
  if (!got || t_error_code) {
    char text[128] = "unknown error";
    if (t_error_code) XGetErrorText(d, t_error_code, text, sizeof text);
    return fail_text(text);
  }
  return ClientRect{x, y, std::max(attributes.width, 0), std::max(attributes.height, 0)};
}

namespace {

enum class Presence { Shown, Withdrawn, Gone };

Presence presence(Display* d, Window window, Atom wm_state) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, window, &attributes)) return Presence::Gone;
  if (attributes.map_state != IsUnmapped) return Presence::Shown;
  // ICCCM: WithdrawnState is 0; a window manager that is done with the window removes or zeroes it.
  const auto state = property<uint32_t>(d, window, wm_state, wm_state);
  if (!state.empty() && state[0] != 0) return Presence::Shown;
  // The topmost ancestor below the root: the frame, while the window manager still holds it.
  const Window root = DefaultRootWindow(d);
  Window top = window;
  for (Window at = window;;) {
    Window root_return = 0, parent = 0;
    Window* raw = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, at, &root_return, &parent, &raw, &count)) return Presence::Gone;
    XData<Window> children(raw);
    if (parent == root || parent == 0) break;
    top = at = parent;
  }
  if (top != window && XGetWindowAttributes(d, top, &attributes) && attributes.map_state != IsUnmapped) {
    return Presence::Shown;
  }
  return Presence::Withdrawn;
}

}  // namespace

bool wait_until_withdrawn(uint64_t window, std::chrono::milliseconds bound) {
  auto display = open_display();
  if (!display) return true;
  Display* d = display->get();
  auto* previous_handler = XSetErrorHandler(ignore_errors);
  const Atom wm_state = XInternAtom(d, "WM_STATE", False);
  const auto end = std::chrono::steady_clock::now() + bound;
  bool withdrawn = false;
  for (;;) {
    withdrawn = presence(d, Window(window), wm_state) != Presence::Shown;
    if (withdrawn || std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  XSync(d, False);
  XSetErrorHandler(previous_handler);
  return withdrawn;
}

}  // namespace mirel_platform::x11
