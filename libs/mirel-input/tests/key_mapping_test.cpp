#include "mirel_input/key_mapping.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace mirel_input {
namespace {

TEST(KeyMapping, KeySymbolsGiveTheStoredVirtualKeyCodes) {
  struct Case {
    uint32_t keysym;
    uint16_t vk;
  };
  const Case cases[] = {
      {XK_a, 0x41},           {XK_z, 0x5A},        {XK_Z, 0x5A},         {XK_0, 0x30},
      {XK_9, 0x39},           {XK_F1, 0x70},       {XK_F12, 0x7B},       {XK_F24, 0x87},
      {XK_Return, 0x0D},      {XK_KP_Enter, 0x0D}, {XK_Escape, 0x1B},    {XK_BackSpace, 0x08},
      {XK_Tab, 0x09},         {XK_space, 0x20},    {XK_Left, 0x25},      {XK_Down, 0x28},
      {XK_Delete, 0x2E},      {XK_Shift_L, 0xA0},  {XK_Shift_R, 0xA1},   {XK_Control_L, 0xA2},
      {XK_Control_R, 0xA3},   {XK_Alt_L, 0xA4},    {XK_Super_L, 0x5B},   {XK_KP_0, 0x60},
      {XK_KP_9, 0x69},        {XK_KP_Add, 0x6B},   {XK_comma, 0xBC},     {XK_minus, 0xBD},
      {XK_period, 0xBE},      {XK_slash, 0xBF},    {XK_semicolon, 0xBA}, {XK_apostrophe, 0xDE},
      {XK_bracketleft, 0xDB}, {XK_grave, 0xC0},    {XK_exclam, 0},       {0, 0},
      {XK_udiaeresis, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vk_from_keysym(c.keysym), c.vk) << "keysym 0x" << std::hex << c.keysym;
}

TEST(KeyMapping, ButtonsAndWheel) {
  struct Case {
    uint8_t button;
    bool press;
    bool recorded;
    uint8_t kind;
    uint8_t raw_button;
    int32_t wheel;
  };
  const Case cases[] = {
      {1, true, true, kRawButtonDown, kRawLeft, 0},
      {1, false, true, kRawButtonUp, kRawLeft, 0},
      {2, true, true, kRawButtonDown, kRawMiddle, 0},
      {3, false, true, kRawButtonUp, kRawRight, 0},
      {4, true, true, kRawWheel, 0, 120},
      {5, true, true, kRawWheel, 0, -120},
      {4, false, false, 0, 0, 0},
      {5, false, false, 0, 0, 0},
      {6, true, false, 0, 0, 0},
      {7, true, false, 0, 0, 0},
      {8, true, true, kRawButtonDown, kRawExtra1, 0},
      {9, false, true, kRawButtonUp, kRawExtra2, 0},
      {12, true, true, kRawButtonDown, kRawExtra2, 0},
  };
  for (const Case& c : cases) {
    auto e = event_from_x_button(c.button, c.press, 10, -20);
    ASSERT_EQ(e.has_value(), c.recorded) << int(c.button);
    if (!e) continue;
    EXPECT_EQ(e->kind, c.kind) << int(c.button);
    EXPECT_EQ(e->button, c.raw_button) << int(c.button);
    EXPECT_EQ(e->wheel_delta, c.wheel) << int(c.button);
    EXPECT_EQ(e->x, 10);
    EXPECT_EQ(e->y, -20);
  }
}

}  // namespace
}  // namespace mirel_input
