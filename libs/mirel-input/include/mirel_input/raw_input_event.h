#pragma once

#include <cstdint>

namespace mirel_input {

// RawInputEvent::kind codes.
enum RawInputKind : uint8_t {
  kRawMove = 0,
  kRawButtonDown = 1,
  kRawButtonUp = 2,
  kRawWheel = 3,
  kRawKeyDown = 4,
  kRawKeyUp = 5,
};

// RawInputEvent::button codes.
enum RawButton : uint8_t {
  kRawLeft = 0,
  kRawRight = 1,
  kRawMiddle = 2,
  kRawExtra1 = 3,
  kRawExtra2 = 4,
};

// One recorded pointer or key event, a plain value.
struct RawInputEvent {
  uint8_t kind = kRawMove;
  uint8_t button = 0;       // button events only
  uint16_t vk = 0;          // virtual-key code of a key event
  int32_t wheel_delta = 0;  // +120 away from the user, -120 towards
  int64_t timestamp = 0;    // performance-counter ticks when the event happened
  int32_t x = 0;            // screen pixels; 0 for key events
  int32_t y = 0;
  // A press, wheel turn or key made on one of the program's own windows (the recorder's own_window
  // names them): it is in no picture of the take.
  bool own_window = false;

  bool operator==(const RawInputEvent&) const = default;
};

}  // namespace mirel_input
