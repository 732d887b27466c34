/*
 * Probes GL in two steps: a scan of the DRI directory for a render node, then, only if one is
 * found, a throwaway surfaceless EGL display with a GLES2 context. That context is made current
 * just long enough to read GL_RENDERER. Every EGL object opened here is released before the probe
 * returns, and any missing extension or failed call yields no renderer rather than an error.
 */
#include "desktop/gl_environment.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <system_error>

namespace vlz::desktop {

bool has_render_node(const std::filesystem::path& dri_dir) {
  std::error_code error;
  // A missing or unreadable directory sets the error and ends the loop, so the result is false and
  // nothing is thrown.
  for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

std::optional<std::string> surfaceless_gl_renderer() {
  if (!epoxy_has_egl() || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") ||
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) {
    return std::nullopt;
  }
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  // Once the display is initialised, every later path falls through to eglTerminate.
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) == EGL_FALSE) return std::nullopt;
  std::optional<std::string> renderer;
  // Any surface type: the context draws on none.
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  if (epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") && eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE &&
      eglChooseConfig(display, config_attributes, &config, 1, &configs) == EGL_TRUE && configs == 1) {
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
        if (const auto* name = glGetString(GL_RENDERER); name != nullptr) {
          renderer = reinterpret_cast<const char*>(name);
        }
        // The context is released from the thread before it is destroyed, so it is not left
        // current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  return renderer;
}

GlEnvironment probe_gl_environment(const std::filesystem::path& dri_dir) {
  GlEnvironment gl;
  gl.render_node = has_render_node(dri_dir);
  if (gl.render_node) gl.renderer = surfaceless_gl_renderer();
  return gl;
}

}  // namespace vlz::desktop
