#include "shell/host/win32/native_window.hpp"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <utility>

#include "shell/host/win32/dpi.hpp"
#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/utf16.hpp"
#include "shell/runtime/border_hit.hpp"

namespace shell::host::win32 {

namespace {

using runtime::border_hit;
using runtime::BorderEdge;

// Border band for undecorated windows: 5 pixels at 96 DPI, scaled with the
// window and rounded toward zero.
constexpr UINT kBorderBand = 5;

// The attribute that gives a window the dark title bar; systems before
// Windows 10 20H1 know it under the number before.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeBefore20H1 = 19;

constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

LRESULT hit_code(BorderEdge edge) {
  switch (edge) {
    case BorderEdge::kNorthWest:
      return HTTOPLEFT;
    case BorderEdge::kNorth:
      return HTTOP;
    case BorderEdge::kNorthEast:
      return HTTOPRIGHT;
    case BorderEdge::kWest:
      return HTLEFT;
    case BorderEdge::kEast:
      return HTRIGHT;
    case BorderEdge::kSouthWest:
      return HTBOTTOMLEFT;
    case BorderEdge::kSouth:
      return HTBOTTOM;
    case BorderEdge::kSouthEast:
      return HTBOTTOMRIGHT;
  }
  return HTNOWHERE;
}

const wchar_t* resize_cursor(BorderEdge edge) {
  switch (edge) {
    case BorderEdge::kNorthWest:
    case BorderEdge::kSouthEast:
      return IDC_SIZENWSE;
    case BorderEdge::kNorthEast:
    case BorderEdge::kSouthWest:
      return IDC_SIZENESW;
    case BorderEdge::kNorth:
    case BorderEdge::kSouth:
      return IDC_SIZENS;
    case BorderEdge::kWest:
    case BorderEdge::kEast:
      return IDC_SIZEWE;
  }
  return IDC_ARROW;
}

runtime::Theme system_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                   nullptr, &light, &size) != ERROR_SUCCESS) {
    return runtime::Theme::kLight;
  }
  return light == 0 ? runtime::Theme::kDark : runtime::Theme::kLight;
}

int width_of(const RECT& rect) {
  return rect.right - rect.left;
}
int height_of(const RECT& rect) {
  return rect.bottom - rect.top;
}

}  // namespace

NativeWindow::NativeWindow(runtime::WindowId id, WindowObserver& observer,
                           const runtime::WindowOptions& options)
    : id_(id),
      observer_(observer),
      visible_on_announce_(options.visible),
      decorations_(options.decorations),
      resizable_(options.resizable),
      maximizable_(options.maximizable),
      minimizable_(options.minimizable),
      closable_(options.closable),
      transparent_(options.transparent),
      requested_theme_(runtime::requested_theme(options)) {
  if (options.min_width && options.min_height) {
    min_size_ = runtime::LogicalSize{*options.min_width, *options.min_height};
  }
  if (options.max_width && options.max_height) {
    max_size_ = runtime::LogicalSize{*options.max_width, *options.max_height};
  }
}

support::Result<std::unique_ptr<NativeWindow>> NativeWindow::create(
    runtime::WindowId id, WindowObserver& observer, const runtime::WindowOptions& options,
    const WebviewOptions& webview_options, const WebviewFactory& factory, HICON icon) {
  std::unique_ptr<NativeWindow> window(new NativeWindow(id, observer, options));
  if (auto built = window->build(options, icon); !built) return std::move(built).take_error();
  if (!factory) return support::error("no web view is available");
  auto webview = factory(window->window_, webview_options, *window);
  if (!webview) return std::move(webview).take_error();
  window->webview_ = std::move(*webview);
  RECT client{};
  GetClientRect(window->window_, &client);
  window->webview_->set_bounds(client);
  return window;
}

support::Result<void> NativeWindow::build(const runtime::WindowOptions& options, HICON icon) {
  const DWORD ex_style = options.always_on_top ? WS_EX_TOPMOST : 0;
  // Made as an ordinary captioned window first, so the system picks its
  // default place; the styles the options ask for follow at once.
  const std::wstring title = to_utf16(options.title);
  window_ = CreateWindowExW(ex_style, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                            this_module(), this);
  if (!window_) {
    // The page gets the window layer's own words; the reason is for whoever
    // reads the log.
    std::fprintf(stderr, "the window \"%s\" could not be created: %s\n", options.label.c_str(),
                 system_error_text(GetLastError()).c_str());
    return support::error("failed to create window");
  }

  apply_style(false);
  // Its button goes once the taskbar has made it, when the window is shown.
  taskbar_button_.set_hidden(window_, options.skip_taskbar);
  apply_close_button();
  if (icon) {
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  last_theme_ = theme();
  apply_theme();
  if (options.content_protected && !SetWindowDisplayAffinity(window_, WDA_EXCLUDEFROMCAPTURE) &&
      !SetWindowDisplayAffinity(window_, WDA_MONITOR)) {
    // Not a reason to refuse the window; but say so, it is asked for privacy.
    std::fprintf(stderr, "the window \"%s\" cannot be kept out of screen captures: %s\n",
                 options.label.c_str(), system_error_text(GetLastError()).c_str());
  }
  if (transparent_) {
    // Alpha from the window's own pixels: where nothing paints, the desktop
    // shows through.
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
    DwmEnableBlurBehindWindow(window_, &blur);
    if (blur.hRgnBlur) DeleteObject(blur.hRgnBlur);
  }

  const double s = scale();
  set_client_size(screen_extent(options.width * s), screen_extent(options.height * s));
  if (options.x && options.y) {
    set_outer_position(screen_position(*options.x * s), screen_position(*options.y * s));
  }
  if (options.center) center();
  if (options.maximized) show_as_ = ShowAs::kMaximized;
  if (options.fullscreen) set_fullscreen(true);
  return {};
}

NativeWindow::~NativeWindow() {
  announced_ = false;  // nobody is told about a window its owner drops
  webview_.reset();
  if (window_ && !destroyed_) DestroyWindow(window_);
}

void NativeWindow::announce() {
  announced_ = true;
  if (visible_on_announce_) show();
}

void NativeWindow::destroy() {
  if (window_ && !destroyed_) DestroyWindow(window_);
}

void NativeWindow::report(const runtime::WindowEvent& event) {
  if (announced_) observer_.window_event(id_, event);
}

// ---- the window procedure ----

LRESULT CALLBACK NativeWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    enable_non_client_scaling(window);
  }
  auto* self = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->handle(message, wparam, lparam);
}

LRESULT NativeWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (taskbar_button_.handle(window_, message)) return 0;
  switch (message) {
    case WM_CLOSE:
      // The host decides whether and when to destroy.
      if (announced_) observer_.close_requested(id_);
      return 0;
    case WM_SYSCOMMAND: {
      // The buttons a window has switched off stay off however they are
      // reached (the caption's double click, Alt+F4, the system menu).
      const WPARAM command = wparam & 0xFFF0;
      if ((command == SC_CLOSE && !closable_) || (command == SC_MAXIMIZE && !maximizable_) ||
          (command == SC_MINIMIZE && !minimizable_)) {
        return 0;
      }
      break;
    }
    case WM_DESTROY:
      on_destroy();
      return 0;
    case WM_NCCALCSIZE:
      if (frameless()) {
        // No frame: the client area is the whole window. A maximised window
        // hangs its (invisible) frame over the monitor's edges, so it keeps
        // that much inside.
        RECT* client = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                              : reinterpret_cast<RECT*>(lparam);
        if (IsZoomed(window_) && !fullscreen_) {
          const RECT frame =
              adjust_window_rect(RECT{0, 0, 0, 0}, DWORD(GetWindowLongPtrW(window_, GWL_STYLE)),
                                 DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi());
          client->left -= frame.left;
          client->top -= frame.top;
          client->right -= frame.right;
          client->bottom -= frame.bottom;
        }
        return 0;
      }
      break;
    case WM_GETMINMAXINFO:
      apply_limits(reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_WINDOWPOSCHANGING:
      hold_to_limits(*reinterpret_cast<WINDOWPOS*>(lparam));
      break;
    case WM_WINDOWPOSCHANGED:
      if (webview_) webview_->parent_moved();
      break;  // the default handling sends WM_SIZE and WM_MOVE
    case WM_SIZE:
      on_size(wparam);
      return 0;
    case WM_MOVE:
      on_move();
      return 0;
    case WM_ACTIVATE: {
      const bool focused = LOWORD(wparam) != WA_INACTIVE;
      if (last_focused_ != focused) {
        last_focused_ = focused;
        report(runtime::event::Focused{focused});
      }
      break;
    }
    case WM_SETFOCUS:
    case WM_ENTERSIZEMOVE:
      if (webview_) webview_->move_focus();
      break;
    case WM_DPICHANGED:
      on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_SETTINGCHANGE:
      if (lparam &&
          std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
        on_system_theme();
      }
      break;
    case WM_ERASEBKGND: {
      // Transparent windows leave their pixels black, which reads as fully
      // transparent with blur-behind on.
      RECT client{};
      GetClientRect(window_, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client,
               transparent_ ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))
                            : GetSysColorBrush(COLOR_WINDOW));
      return 1;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

// ---- what the window system reports ----

void NativeWindow::on_size(WPARAM kind) {
  if (kind == SIZE_MINIMIZED) return;  // an icon has no client area to report
  RECT client{};
  GetClientRect(window_, &client);
  if (webview_) webview_->set_bounds(client);
  const runtime::PhysicalSize size{std::uint32_t(width_of(client)),
                                   std::uint32_t(height_of(client))};
  if (size == last_size_) return;
  last_size_ = size;
  report(runtime::event::Resized{size});
}

void NativeWindow::on_move() {
  if (IsIconic(window_)) return;  // parked far off screen while minimised
  const runtime::PhysicalPosition position = outer_position();
  if (last_position_ && *last_position_ == position) return;
  last_position_ = position;
  report(runtime::event::Moved{position});
}

void NativeWindow::on_destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The web view goes while its window still exists; the object itself
  // stays until the window is freed, as this may be one of its callbacks.
  if (webview_) webview_->close();
  report(runtime::event::Destroyed{});
}

void NativeWindow::on_dpi_changed(UINT dpi, const RECT& suggested) {
  // The system suggests the rectangle that keeps the window's logical size.
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, width_of(suggested),
               height_of(suggested), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  report(runtime::event::ScaleChanged{scale_for(dpi), inner_size()});
}

void NativeWindow::on_system_theme() {
  if (requested_theme_) return;  // a fixed theme does not follow the system
  const runtime::Theme now = system_theme();
  if (now == last_theme_) return;
  last_theme_ = now;
  apply_theme();
  report(runtime::event::ThemeChanged{now});
}

// ---- what the web view reports ----

void NativeWindow::webview_created(support::Result<void> outcome) {
  webview_outcome_ = std::move(outcome);
}

void NativeWindow::page_message(std::string text, std::string source) {
  if (text == kLeftMouseDown || text == kMouseMove) {
    handle_border_message(text == kLeftMouseDown);
    return;
  }
  if (!announced_) return;
  // The runtime names the document that posted: the page is judged by that,
  // not by a navigation the window may have started since. A text without
  // a sender's address is tied to no document.
  const runtime::DocumentId document = source.empty() ? 0 : document_;
  observer_.page_message(id_, runtime::PageMessage{std::move(text), std::move(source), document});
}

std::optional<runtime::AppResponse> NativeWindow::app_request(const runtime::AppRequest& request) {
  if (!announced_) return std::nullopt;
  return observer_.app_request(id_, request);
}

void NativeWindow::page_close_requested() {
  // window.close() in the page: the window goes as for any other close,
  // without a close request.
  destroy();
}

void NativeWindow::file_drop(const runtime::event::FileDrop& drop) {
  report(drop);
}

void NativeWindow::document_ended() {
  ++document_;
  report(runtime::event::DocumentEnded{});
}

void NativeWindow::page_loaded(std::string url) {
  report(runtime::event::PageLoaded{std::move(url)});
}

void NativeWindow::load_failed(std::string url, bool network) {
  report(runtime::event::LoadFailed{std::move(url), network});
}

// ---- border resizing of undecorated windows ----

void NativeWindow::handle_border_message(bool press) {
  // Only where the system offers no frame to pull; a full-screen window
  // has none to pull either.
  if (decorations_ || !resizable_ || IsZoomed(window_) || fullscreen_) return;
  POINT cursor{};
  RECT rect{};
  if (!GetCursorPos(&cursor) || !GetWindowRect(window_, &rect)) return;
  const int band = int(kBorderBand * dpi() / kBaseDpi);
  const std::optional<BorderEdge> edge =
      border_hit(cursor.x - rect.left, cursor.y - rect.top, width_of(rect), height_of(rect), band);
  if (!edge) return;  // inside the page: the page's own
  if (!press) {
    SetCursor(LoadCursorW(nullptr, resize_cursor(*edge)));
    return;
  }
  // The page holds the mouse while the button is down; the system's resize
  // loop needs it.
  ReleaseCapture();
  PostMessageW(window_, WM_NCLBUTTONDOWN, WPARAM(hit_code(*edge)),
               MAKELPARAM(WORD(SHORT(cursor.x)), WORD(SHORT(cursor.y))));
}

// ---- geometry ----

UINT NativeWindow::dpi() const {
  return dpi_for_window(window_);
}

double NativeWindow::scale() const {
  return scale_for(dpi());
}

DWORD NativeWindow::window_style() const {
  // Minimise and maximise boxes stay with every kind of window: the taskbar
  // minimises and restores through them.
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_SYSMENU;
  if (maximizable_) style |= WS_MAXIMIZEBOX;
  if (minimizable_) style |= WS_MINIMIZEBOX;
  if (fullscreen_) return style | WS_POPUP;
  style |= decorations_ ? WS_CAPTION : WS_POPUP;
  // An undecorated window keeps its sizing frame too, hidden (WM_NCCALCSIZE),
  // so the system's resize loop works for it.
  if (resizable_) style |= WS_THICKFRAME;
  return style;
}

RECT NativeWindow::outer_for_client(const RECT& client) const {
  if (frameless()) return client;
  return adjust_window_rect(client, DWORD(GetWindowLongPtrW(window_, GWL_STYLE)),
                            DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi());
}

runtime::PhysicalSize NativeWindow::inner_size() const {
  RECT client{};
  GetClientRect(window_, &client);
  return {std::uint32_t(width_of(client)), std::uint32_t(height_of(client))};
}

runtime::PhysicalPosition NativeWindow::outer_position() const {
  RECT rect{};
  GetWindowRect(window_, &rect);
  return {rect.left, rect.top};
}

runtime::Theme NativeWindow::theme() const {
  return requested_theme_ ? *requested_theme_ : system_theme();
}

std::optional<SIZE> NativeWindow::limit(const std::optional<runtime::LogicalSize>& size) const {
  if (!size) return std::nullopt;
  const double s = scale();
  return SIZE{screen_extent(size->width * s), screen_extent(size->height * s)};
}

void NativeWindow::apply_style(bool keep_client) {
  RECT client{};
  GetClientRect(window_, &client);
  MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&client), 2);
  const LONG_PTR current = GetWindowLongPtrW(window_, GWL_STYLE);
  const LONG_PTR kept = current & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
  SetWindowLongPtrW(window_, GWL_STYLE, LONG_PTR(window_style()) | kept);
  constexpr UINT kFlags = SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  if (keep_client && !IsZoomed(window_) && !IsIconic(window_) && !fullscreen_) {
    // The page keeps its place and size when the frame changes around it.
    const RECT outer = outer_for_client(client);
    SetWindowPos(window_, nullptr, outer.left, outer.top, width_of(outer), height_of(outer),
                 kFlags);
  } else {
    SetWindowPos(window_, nullptr, 0, 0, 0, 0, kFlags | SWP_NOMOVE | SWP_NOSIZE);
  }
}

void NativeWindow::apply_close_button() {
  if (HMENU menu = GetSystemMenu(window_, FALSE)) {
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (closable_ ? MF_ENABLED : MF_GRAYED));
  }
  // The caption buttons are drawn again from the menu's state.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeWindow::apply_theme() {
  // Only where the system has a dark title bar; elsewhere the theme is
  // still reported, just not drawn.
  const BOOL dark = theme() == runtime::Theme::kDark;
  if (FAILED(DwmSetWindowAttribute(window_, kDarkModeAttribute, &dark, sizeof dark))) {
    DwmSetWindowAttribute(window_, kDarkModeAttributeBefore20H1, &dark, sizeof dark);
  }
}

void NativeWindow::apply_limits(MINMAXINFO* info) const {
  // The limits are the restored window's: a maximised or full-screen one
  // keeps the rectangle of its work area or monitor whatever they say.
  if (!restored()) return;
  if (const auto smallest = limit(min_size_)) {
    const RECT outer = outer_for_client(RECT{0, 0, smallest->cx, smallest->cy});
    info->ptMinTrackSize = {width_of(outer), height_of(outer)};
  }
  if (const auto largest = limit(max_size_)) {
    const RECT outer = outer_for_client(RECT{0, 0, largest->cx, largest->cy});
    info->ptMaxTrackSize = {width_of(outer), height_of(outer)};
  }
}

SIZE NativeWindow::within_limits(SIZE client) const {
  if (const auto smallest = limit(min_size_)) {
    client.cx = std::max<LONG>(client.cx, smallest->cx);
    client.cy = std::max<LONG>(client.cy, smallest->cy);
  }
  if (const auto largest = limit(max_size_)) {
    client.cx = std::min<LONG>(client.cx, largest->cx);
    client.cy = std::min<LONG>(client.cy, largest->cy);
  }
  return client;
}

void NativeWindow::set_client_size(int width, int height) {
  // The limits hold for sizes the program sets too, for every kind of window.
  const SIZE client = within_limits(SIZE{width, height});
  const RECT outer = outer_for_client(RECT{0, 0, client.cx, client.cy});
  SetWindowPos(window_, nullptr, 0, 0, width_of(outer), height_of(outer),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

bool NativeWindow::restored() const {
  return !IsZoomed(window_) && !IsIconic(window_) && !fullscreen_;
}

void NativeWindow::hold_to_limits(WINDOWPOS& position) const {
  // Whatever sizes the window (the program, the user, the system restoring
  // it), the limits hold; for a maximised, minimised or full-screen window
  // they hold once it is restored.
  if ((position.flags & SWP_NOSIZE) || !restored()) return;
  const RECT frame = outer_for_client(RECT{0, 0, 0, 0});
  const SIZE client =
      within_limits(SIZE{position.cx - width_of(frame), position.cy - height_of(frame)});
  position.cx = client.cx + width_of(frame);
  position.cy = client.cy + height_of(frame);
}

void NativeWindow::keep_within_limits() {
  // A window that is not restored keeps its rectangle: the new limits wait
  // for it to come back (hold_to_limits).
  if (!restored()) return;
  // A window smaller than a new minimum grows to it, one larger than a new
  // maximum shrinks.
  const runtime::PhysicalSize now = inner_size();
  set_client_size(int(now.width), int(now.height));
}

void NativeWindow::set_outer_position(int x, int y) {
  SetWindowPos(window_, nullptr, x, y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void NativeWindow::center() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  RECT rect{};
  if (!GetMonitorInfoW(monitor(), &info) || !GetWindowRect(window_, &rect)) return;
  const RECT& work = info.rcWork;
  set_outer_position(work.left + (width_of(work) - width_of(rect)) / 2,
                     work.top + (height_of(work) - height_of(rect)) / 2);
}

HMONITOR NativeWindow::monitor() const {
  return MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
}

// ---- queries ----

void NativeWindow::evaluate_script(const std::string& script) {
  if (webview_) webview_->evaluate_script(script);
}

void NativeWindow::evaluate_in_document(runtime::DocumentId document, const std::string& script) {
  if (document != 0 && document == document_) evaluate_script(script);
}

void NativeWindow::load_url(const std::string& url) {
  if (webview_) webview_->navigate(url);
}

std::string NativeWindow::current_url() const {
  return webview_ ? webview_->current_url() : std::string();
}

runtime::WindowState NativeWindow::state() const {
  runtime::WindowState state;
  state.scale_factor = scale();
  RECT outer{};
  GetWindowRect(window_, &outer);
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  state.inner_position = {origin.x, origin.y};
  state.outer_position = {outer.left, outer.top};
  state.inner_size = inner_size();
  state.outer_size = {std::uint32_t(width_of(outer)), std::uint32_t(height_of(outer))};
  const bool visible = IsWindowVisible(window_);
  state.visible = visible;
  state.fullscreen = fullscreen_;
  state.minimized = IsIconic(window_) || (!visible && show_as_ == ShowAs::kMinimized);
  state.maximized = IsZoomed(window_) || (!visible && show_as_ == ShowAs::kMaximized);
  state.focused = GetForegroundWindow() == window_;
  state.decorated = decorations_;
  state.resizable = resizable_;
  state.maximizable = maximizable_;
  state.minimizable = minimizable_;
  state.closable = closable_;
  const int length = GetWindowTextLengthW(window_);
  std::wstring title(std::size_t(std::max(length, 0)) + 1, L'\0');
  title.resize(std::size_t(GetWindowTextW(window_, title.data(), int(title.size()))));
  state.title = to_utf8(title);
  state.theme = theme();
  return state;
}

}  // namespace shell::host::win32
