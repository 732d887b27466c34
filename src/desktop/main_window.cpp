/*
 * Creates, sizes and shows the application's window from the context's settings. Sizes are rounded
 * to whole logical pixels, the minimum size goes in as a geometry hint, and an icon is set only
 * when decoded pixels are present.
 */
#include "desktop/main_window.hpp"

#include <cmath>
#include <string>

#include "desktop/gobject_ptr.hpp"

namespace vlz::desktop {
namespace {

// Rounds half away from zero: 799.5 becomes 800 and 799.4 becomes 799.
int logical_pixels(double size) { return static_cast<int>(std::lround(size)); }

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  if (icon.rgba.empty()) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  g_bytes_unref(bytes);  // the pixbuf holds its own reference
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

GtkWindow* open_main_window(GtkApplication* app, const AppContext& context, GtkWidget* content) {
  const WindowSettings& settings = context.window;
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, std::string(settings.title).c_str());
  gtk_window_set_default_size(window, logical_pixels(settings.width), logical_pixels(settings.height));
  GdkGeometry limits{};
  limits.min_width = logical_pixels(settings.min_width);
  limits.min_height = logical_pixels(settings.min_height);
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  set_icon(window, context.window_icon);

  gtk_container_add(GTK_CONTAINER(window), content);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  return window;
}

}  // namespace vlz::desktop
