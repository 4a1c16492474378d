#pragma once

namespace mirel_desktop {

// True when OpenGL here is drawn by the processor: the web view's compositing then costs more than
// it saves.
bool software_gl();

}  // namespace mirel_desktop
