#pragma once
// Looks at the machine's GL the way the web view's own processes reach it: a DRI render node, and
// where there is one, the renderer that a surfaceless EGL context names. Main thread, before the
// web view exists (the EGL display it opens is closed again before it returns).
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/compositing_choice.hpp"

namespace vlz::desktop {

// True when `dri_dir` holds a render node (renderD<n>).
bool has_render_node(const std::filesystem::path& dri_dir);

// The GL_RENDERER text of a surfaceless EGL context, or nothing when EGL offers none.
std::optional<std::string> surfaceless_gl_renderer();

// The renderer is asked for only where a render node exists: without one, GL is software anyway.
GlEnvironment probe_gl_environment(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace vlz::desktop
