/*
 * Wraps GIO's default-handler launch as a UrlOpener that returns an error result on failure.
 */
#include "desktop/gio_url_opener.hpp"

#include <gio/gio.h>

#include "desktop/gobject_ptr.hpp"

namespace vlz::desktop {

UrlOpener gio_url_opener() {
  return [](const std::string& url) -> Result<void> {
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error) == FALSE) {
      // The error is freed once its message is copied; when none is set, the fallback text is
      // used.
      return fail(error_text(GErrorPtr(raw_error).get(), "cannot launch the default handler"));
    }
    return {};
  };
}

}  // namespace vlz::desktop
