/*
 * Turns raw RGBA pixels into a GdkPixbuf by way of a GBytes copy, so the caller may free its
 * buffer at once.
 */
#include "shell/host/gtk/icon_pixbuf.hpp"

namespace shell::host::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const std::uint8_t* rgba, std::uint32_t width,
                                       std::uint32_t height) {
  if (!rgba || width == 0 || height == 0) return nullptr;
  GBytes* bytes = g_bytes_new(rgba, gsize(width) * height * 4);
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                         int(width), int(height), int(width * 4)));
  // The pixbuf keeps its own reference to the bytes.
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace shell::host::gtk
