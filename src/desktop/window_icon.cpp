/*
 * Decodes PNG bytes into tightly packed 8-bit RGBA. The bytes are fed to a GdkPixbuf loader, an
 * alpha channel is added where missing, and each row is copied without the pixbuf's row padding.
 */
#include "desktop/window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "desktop/gobject_ptr.hpp"

namespace vlz::desktop {

Result<WindowIcon> decode_window_icon(std::span<const std::uint8_t> png) {
  GError* raw_error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &raw_error));
  if (!loader) return fail("no PNG decoder: " + error_text(GErrorPtr(raw_error).get(), "unknown error"));

  // The whole image goes in one write; a failed write leaves raw_error set and skips the checked
  // close.
  bool decoded_all = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw_error) != FALSE;
  // The loader is closed whatever happened, or it complains when it is finalised.
  if (decoded_all) {
    decoded_all = gdk_pixbuf_loader_close(loader.get(), &raw_error) != FALSE;
  } else {
    // close gets null here so it cannot overwrite the write's error, which raw_error still holds.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  const GErrorPtr error(raw_error);
  if (!decoded_all) return fail("cannot decode the window icon: " + error_text(error.get(), "not a PNG image"));

  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (decoded == nullptr) return fail("cannot decode the window icon: no image");
  // Images without an alpha channel get an opaque one, so the icon is always RGBA.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  // Only 8-bit, four-channel pixels match WindowIcon's layout; any other format is refused, not
  // converted.
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
    return fail("cannot decode the window icon: unsupported pixel format");
  }

  WindowIcon icon;
  icon.width = gdk_pixbuf_get_width(pixbuf.get());
  icon.height = gdk_pixbuf_get_height(pixbuf.get());
  const auto row_bytes = static_cast<std::size_t>(icon.width) * 4;
  // The rowstride may be larger than width*4. Only the first row_bytes of each source row are
  // copied, so rgba ends up exactly width*height*4 bytes long.
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  icon.rgba.resize(row_bytes * static_cast<std::size_t>(icon.height));
  for (std::size_t row = 0; row < static_cast<std::size_t>(icon.height); ++row) {
    std::memcpy(icon.rgba.data() + row * row_bytes, pixels + row * stride, row_bytes);
  }
  return icon;
}

}  // namespace vlz::desktop
