/*
 * Decodes the embedded favicon into the window icon and pairs it with the compiled-in identity,
 * window settings and window assets. A decode failure is passed on unchanged.
 */
#include "desktop/app_context.hpp"

#include <utility>

#include "desktop/favicon_png.hpp"
#include "desktop/window_assets.hpp"

namespace vlz::desktop {

Result<AppContext> build_app_context() {
  auto icon = decode_window_icon(favicon_png());
  if (!icon) return fail(icon.error());
  return AppContext{.identity = kAppIdentity,
                    .window = kMainWindow,
                    .window_icon = std::move(icon).value(),
                    .assets = window_assets()};
}

}  // namespace vlz::desktop
