#include "software_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace mirel_desktop {

// Mesa names its processor-drawn drivers (llvmpipe, softpipe) "swrast" and "kms_swrast". The
// display is the surfaceless one the web process and the compositor render on; it is left
// initialised, since others in the process may share it.
bool software_gl() {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  auto driver_name = reinterpret_cast<const char* (*)(EGLDisplay)>(eglGetProcAddress("eglGetDisplayDriverName"));
  if (!get_platform_display || !driver_name) return false;
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
  const char* name = driver_name(display);
  return name && (std::strcmp(name, "swrast") == 0 || std::strcmp(name, "kms_swrast") == 0);
}

}  // namespace mirel_desktop
