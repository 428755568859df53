#include "shell/host/win32/icon.hpp"

#include <cstring>
#include <limits>
#include <vector>

#include "shell/host/win32/system_error.hpp"

namespace shell::host::win32 {

support::Result<UniqueIcon> icon_from_rgba(const std::uint8_t* rgba, std::size_t byte_count,
                                           std::uint32_t width, std::uint32_t height) {
  // GDI takes sizes as int; the product is checked before it is formed.
  constexpr std::uint32_t kLargest = 1u << 14;
  if (width == 0 || height == 0 || width > kLargest || height > kLargest) {
    return support::error("the icon's width and height must be between 1 and 16384");
  }
  const std::size_t pixels = std::size_t(width) * height;
  if (!rgba || byte_count != pixels * 4) {
    return support::error("the icon's pixels do not match its size");
  }

  // Top-down 32-bit pixels with an alpha channel: the form the system
  // draws icons with transparency from.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  ScreenDc screen;
  UniqueBitmap color(CreateDIBSection(screen.get(), reinterpret_cast<const BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!color || !bits) return support::error(system_error_text(GetLastError()));
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {
    out[i * 4 + 0] = rgba[i * 4 + 2];
    out[i * 4 + 1] = rgba[i * 4 + 1];
    out[i * 4 + 2] = rgba[i * 4 + 0];
    out[i * 4 + 3] = rgba[i * 4 + 3];
  }
  GdiFlush();

  // The mask is all zero: alpha alone decides what shows. Rows of a
  // monochrome bitmap are padded to 16 bits.
  const std::size_t mask_row = ((std::size_t(width) + 15) / 16) * 2;
  std::vector<std::uint8_t> mask_bits(mask_row * height, 0);
  UniqueBitmap mask(
      CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, mask_bits.data()));
  if (!mask) return support::error(system_error_text(GetLastError()));

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask.get();
  info.hbmColor = color.get();
  // The icon keeps copies of both bitmaps.
  UniqueIcon icon(CreateIconIndirect(&info));
  if (!icon) return support::error(system_error_text(GetLastError()));
  return icon;
}

}  // namespace shell::host::win32
