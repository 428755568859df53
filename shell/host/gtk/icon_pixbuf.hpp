#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

#include "shell/host/gtk/gobject_ptr.hpp"

namespace shell::host::gtk {

// A pixbuf holding its own copy of `width` x `height` RGBA pixels (rows top
// to bottom, no padding); null for an empty picture.
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const std::uint8_t* rgba, std::uint32_t width,
                                       std::uint32_t height);

}  // namespace shell::host::gtk
