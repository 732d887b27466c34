#pragma once
// The compiled-in application context that the desktop application is built from: identity,
// the window's settings, its icon and the window's copy of the front-end. Made once at start-up,
// read-only afterwards; any thread.
#include "desktop/app_identity.hpp"
#include "desktop/window_asset_table.hpp"
#include "desktop/window_icon.hpp"
#include "util/result.hpp"

namespace vlz::desktop {

struct AppContext {
  AppIdentity identity;
  WindowSettings window;
  WindowIcon window_icon;
  WindowAssetTable assets;
};

// Fails only if the embedded favicon cannot be decoded, which a working front-end build rules out.
Result<AppContext> build_app_context();

}  // namespace vlz::desktop
