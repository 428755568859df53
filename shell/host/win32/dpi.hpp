#pragma once

// DPI awareness and the per-monitor DPI functions. Newer systems have
// functions older ones lack, so each is looked up when first needed and a
// system without it gets the older equivalent.

#include <windows.h>

namespace shell::host::win32 {

inline constexpr UINT kBaseDpi = USER_DEFAULT_SCREEN_DPI;  // 96: scale factor 1

// Asks for per-monitor DPI awareness (version 2 where the system has it),
// once per process; later calls change nothing.
void request_per_monitor_dpi_awareness();

UINT dpi_for_window(HWND window);
UINT dpi_for_monitor(HMONITOR monitor);

inline double scale_for(UINT dpi) {
  return static_cast<double>(dpi) / kBaseDpi;
}

// The window rectangle that holds `client` for a window with these styles
// at `dpi`.
RECT adjust_window_rect(const RECT& client, DWORD style, DWORD ex_style, UINT dpi);

int system_metric(int index, UINT dpi);

// Lets a per-monitor (version 1) aware window scale its frame; call from
// WM_NCCREATE. Nothing on systems without it.
void enable_non_client_scaling(HWND window);

}  // namespace shell::host::win32
