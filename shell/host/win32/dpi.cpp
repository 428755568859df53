/*
 * Answers DPI questions with the newest system function present and steps down to older ones where
 * it is absent or fails. The addresses sit in one table, built on first use and shared by the
 * functions below. A window's DPI comes from the window, else its nearest monitor, else the whole
 * screen, else kBaseDpi, so the result is never zero. Awareness has to be requested before the
 * process creates windows, since the system settles it by then.
 */
#include "shell/host/win32/dpi.hpp"

#include <shellscalingapi.h>

namespace shell::host::win32 {

namespace {

// The functions newer systems add, resolved once. user32 and shcore stay
// loaded for the life of the process, so the addresses stay valid.
struct DpiFunctions {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using SetAwareness = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
  using SetAware = BOOL(WINAPI*)();
  using ForWindow = UINT(WINAPI*)(HWND);
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  using MetricsForDpi = int(WINAPI*)(int, UINT);
  using NonClientScaling = BOOL(WINAPI*)(HWND);

  SetContext set_context = nullptr;
  SetAwareness set_awareness = nullptr;
  SetAware set_aware = nullptr;
  ForWindow for_window = nullptr;
  ForMonitor for_monitor = nullptr;
  AdjustForDpi adjust_for_dpi = nullptr;
  MetricsForDpi metrics_for_dpi = nullptr;
  NonClientScaling non_client_scaling = nullptr;

  // An entry stays null where the system lacks the function or the module, so callers test it
  // before calling. user32 needs no load, as the code here already links to it.
  DpiFunctions() {
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      set_context = lookup<SetContext>(user32, "SetProcessDpiAwarenessContext");
      set_aware = lookup<SetAware>(user32, "SetProcessDPIAware");
      for_window = lookup<ForWindow>(user32, "GetDpiForWindow");
      adjust_for_dpi = lookup<AdjustForDpi>(user32, "AdjustWindowRectExForDpi");
      metrics_for_dpi = lookup<MetricsForDpi>(user32, "GetSystemMetricsForDpi");
      non_client_scaling = lookup<NonClientScaling>(user32, "EnableNonClientDpiScaling");
    }
    // Never freed: see above.
    if (HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      set_awareness = lookup<SetAwareness>(shcore, "SetProcessDpiAwareness");
      for_monitor = lookup<ForMonitor>(shcore, "GetDpiForMonitor");
    }
  }

  template <class F>
  static F lookup(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

// Read-only once made.
const DpiFunctions& functions() {
  // Initialised once by the language's rules even if threads arrive together; no lock is needed to
  // read it.
  static const DpiFunctions table;
  return table;
}

UINT system_dpi() {
  HDC screen = GetDC(nullptr);
  if (!screen) return kBaseDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

}  // namespace

void request_per_monitor_dpi_awareness() {
  const DpiFunctions& f = functions();
  // Most capable first; a refusal because awareness is already set (by an
  // earlier call) ends the search as well.
  if (f.set_context) {
    // A system that knows only version 1 rejects this value with another error, so the next
    // attempt still runs.
    if (f.set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    if (GetLastError() == ERROR_ACCESS_DENIED) return;
    if (f.set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return;
    if (GetLastError() == ERROR_ACCESS_DENIED) return;
  }
  if (f.set_awareness) {
    const HRESULT result = f.set_awareness(PROCESS_PER_MONITOR_DPI_AWARE);
    if (SUCCEEDED(result) || result == E_ACCESSDENIED) return;
  }
  // Last resort: one DPI for the whole desktop, not one per monitor.
  if (f.set_aware) f.set_aware();
}

UINT dpi_for_window(HWND window) {
  const DpiFunctions& f = functions();
  if (f.for_window) {
    // Zero means the handle was not a valid window.
    if (const UINT dpi = f.for_window(window)) return dpi;
  }
  return dpi_for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

UINT dpi_for_monitor(HMONITOR monitor) {
  const DpiFunctions& f = functions();
  UINT x = 0, y = 0;
  if (monitor && f.for_monitor && SUCCEEDED(f.for_monitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) &&
      x > 0) {
    return x;
  }
  return system_dpi();
}

RECT adjust_window_rect(const RECT& client, DWORD style, DWORD ex_style, UINT dpi) {
  RECT rect = client;
  const DpiFunctions& f = functions();
  if (!f.adjust_for_dpi || !f.adjust_for_dpi(&rect, style, FALSE, ex_style, dpi)) {
    // The fallback starts from the client rectangle again, whatever the failed call left in it. It
    // computes the frame without regard to `dpi`.
    rect = client;
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return rect;
}

int system_metric(int index, UINT dpi) {
  const DpiFunctions& f = functions();
  if (f.metrics_for_dpi) return f.metrics_for_dpi(index, dpi);
  // Sized for the system DPI; `dpi` has no effect on this path.
  return GetSystemMetrics(index);
}

void enable_non_client_scaling(HWND window) {
  if (const auto scale = functions().non_client_scaling) scale(window);
}

}  // namespace shell::host::win32
