#pragma once
// The compiled-in application context that the desktop application is built from: identity,
// the window's settings and its icon. Made once at start-up, read-only afterwards; any thread.
#include "desktop/app_identity.hpp"
#include "desktop/window_icon.hpp"
#include "util/result.hpp"

namespace vlz::desktop {

struct AppContext {
  AppIdentity identity;
  WindowSettings window;
  WindowIcon window_icon;
};

// Fails only if the embedded favicon cannot be decoded, which a working front-end build rules out.
Result<AppContext> build_app_context();

}  // namespace vlz::desktop
