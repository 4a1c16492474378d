#include "mirel_input/key_mapping.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

namespace mirel_input {

namespace {

// Key symbols whose code is not a plain letter or digit.
constexpr std::pair<uint32_t, uint16_t> kKeys[] = {
    {XK_BackSpace, 0x08},
    {XK_Tab, 0x09},
    {XK_ISO_Left_Tab, 0x09},
    {XK_Clear, 0x0C},
    {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},
    {XK_Pause, 0x13},
    {XK_Caps_Lock, 0x14},
    {XK_Escape, 0x1B},
    {XK_space, 0x20},
    {XK_Prior, 0x21},
    {XK_Next, 0x22},
    {XK_End, 0x23},
    {XK_Home, 0x24},
    {XK_Left, 0x25},
    {XK_Up, 0x26},
    {XK_Right, 0x27},
    {XK_Down, 0x28},
    {XK_Select, 0x29},
    {XK_Print, 0x2C},
    {XK_Execute, 0x2B},
    {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},
    {XK_Help, 0x2F},
    {XK_Super_L, 0x5B},
    {XK_Super_R, 0x5C},
    {XK_Menu, 0x5D},
    {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},
    {XK_KP_Separator, 0x6C},
    {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E},
    {XK_KP_Delete, 0x6E},
    {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},
    {XK_Scroll_Lock, 0x91},
    {XK_Shift_L, 0xA0},
    {XK_Shift_R, 0xA1},
    {XK_Control_L, 0xA2},
    {XK_Control_R, 0xA3},
    {XK_Alt_L, 0xA4},
    {XK_Alt_R, 0xA5},
    {XK_ISO_Level3_Shift, 0xA5},
    {XK_Meta_L, 0xA4},
    {XK_Meta_R, 0xA5},
    {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},
    {XK_comma, 0xBC},
    {XK_minus, 0xBD},
    {XK_period, 0xBE},
    {XK_slash, 0xBF},
    {XK_grave, 0xC0},
    {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},
    {XK_less, 0xE2},
    // Keypad keys with Num Lock off read as their navigation meaning.
    {XK_KP_Home, 0x24},
    {XK_KP_End, 0x23},
    {XK_KP_Prior, 0x21},
    {XK_KP_Next, 0x22},
    {XK_KP_Left, 0x25},
    {XK_KP_Up, 0x26},
    {XK_KP_Right, 0x27},
    {XK_KP_Down, 0x28},
    {XK_KP_Insert, 0x2D},
    {XK_KP_Begin, 0x0C},
};

}  // namespace

uint16_t vk_from_keysym(uint32_t keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint16_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint16_t>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint16_t>(keysym);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<uint16_t>(0x60 + (keysym - XK_KP_0));
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<uint16_t>(0x70 + (keysym - XK_F1));
  for (const auto& [sym, vk] : kKeys) {
    if (sym == keysym) return vk;
  }
  return 0;
}

std::optional<RawInputEvent> event_from_x_button(uint8_t x_button, bool press, int32_t x, int32_t y) {
  RawInputEvent event;
  event.x = x;
  event.y = y;
  const uint8_t kind = press ? kRawButtonDown : kRawButtonUp;
  switch (x_button) {
    case 1:
      event.kind = kind;
      event.button = kRawLeft;
      return event;
    case 2:
      event.kind = kind;
      event.button = kRawMiddle;
      return event;
    case 3:
      event.kind = kind;
      event.button = kRawRight;
      return event;
    case 4:
    case 5:
      if (!press) return std::nullopt;
      event.kind = kRawWheel;
      event.wheel_delta = x_button == 4 ? 120 : -120;
      return event;
    case 6:
    case 7:
      return std::nullopt;
    case 8:
      event.kind = kind;
      event.button = kRawExtra1;
      return event;
    default:
      if (x_button == 0) return std::nullopt;
      event.kind = kind;
      event.button = kRawExtra2;
      return event;
  }
}

}  // namespace mirel_input
