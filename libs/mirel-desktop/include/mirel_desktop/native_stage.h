#pragma once
// The stage picture drawn by the program itself over a window's page. The page names the stage's
// box while nothing of its own lies over it (`plugin:stage|place`); the window paints the newest
// picture of a feed there once per display frame and tells the page each painted picture's time
// and size ("stage://painted").

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mirel_desktop {

class AppHandle;

// Sent to the page after each painted picture: {time_ns, width, height, full_width, full_height}.
inline constexpr const char* kStagePaintedEvent = "stage://painted";

// One picture: RGBA rows, 8 bits a channel, top row first. `full_*` is the size of the picture it
// was drawn from (equal to width and height unless it was drawn smaller to fit the stage).
struct StagePicture {
  std::shared_ptr<const void> owner;  // keeps `rgba` alive
  const uint8_t* rgba = nullptr;
  uint32_t width = 0, height = 0, stride = 0;
  uint32_t full_width = 0, full_height = 0;
  uint64_t time_ns = 0;
};

class StageFeed {
 public:
  virtual ~StageFeed() = default;
  // The newest picture published since the last call, or none. UI thread.
  virtual std::optional<StagePicture> take_newest() = 0;
};

// Opens the pictures for a window's stage, or null while there are none to open (the core is still
// starting); `wake` is called from any thread after each new picture and must not block.
using StageFeedFactory = std::function<std::unique_ptr<StageFeed>(AppHandle&, std::function<void()> wake)>;

}  // namespace mirel_desktop
