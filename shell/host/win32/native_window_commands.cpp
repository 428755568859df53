// The manage commands a page may apply to a window.

#include <type_traits>

#include "shell/host/win32/icon.hpp"
#include "shell/host/win32/native_window.hpp"
#include "shell/host/win32/utf16.hpp"
#include "shell/support/overloaded.hpp"

namespace shell::host::win32 {

namespace {

// Physical sizes pass through unscaled and logical ones are multiplied by the scale: 800 x 600
// logical at scale 1.5 becomes 1200 x 900. Both go through screen_extent, whose range starts at 1,
// not 0.
SIZE to_physical(const runtime::Size& size, double scale) {
  if (const auto* physical = std::get_if<runtime::PhysicalSize>(&size)) {
    return {screen_extent(physical->width), screen_extent(physical->height)};
  }
  const auto& logical = std::get<runtime::LogicalSize>(size);
  return {screen_extent(logical.width * scale), screen_extent(logical.height * scale)};
}

// Unlike sizes, positions may be negative, because a monitor to the left of or above the primary
// one has negative coordinates. A logical x of -100 at scale 1.25 becomes -125.
POINT to_physical(const runtime::Position& position, double scale) {
  if (const auto* physical = std::get_if<runtime::PhysicalPosition>(&position)) {
    return {screen_position(physical->x), screen_position(physical->y)};
  }
  const auto& logical = std::get<runtime::LogicalPosition>(position);
  return {screen_position(logical.x * scale), screen_position(logical.y * scale)};
}

// Limits are kept in logical pixels, so they follow the window to a monitor
// of another scale.
runtime::LogicalSize to_logical(const runtime::Size& size, double scale) {
  if (const auto* physical = std::get_if<runtime::PhysicalSize>(&size)) {
    // A physical width of 1200 at scale 1.5 is kept as 800, which stands for 1600 physical pixels
    // once the window is on a monitor of scale 2.
    return {physical->width / scale, physical->height / scale};
  }
  return std::get<runtime::LogicalSize>(size);
}

}  // namespace

// Carries out what Maximize or Minimize noted in show_as_ while the window was hidden. Only the
// last of them counts, as they share one field.
void NativeWindow::show() {
  switch (show_as_) {
    case ShowAs::kMaximized:
      ShowWindow(window_, SW_SHOWMAXIMIZED);
      break;
    case ShowAs::kMinimized:
      ShowWindow(window_, SW_SHOWMINIMIZED);
      break;
    case ShowAs::kNormal:
      ShowWindow(window_, SW_SHOW);
      break;
  }
  // The note is good for one showing. If it stayed, a later hide and show would maximise or
  // minimise the window again, even after the user had restored it.
  show_as_ = ShowAs::kNormal;
}

void NativeWindow::restore_if_maximized() {
  // A size or place asked for while maximised is the restored window's.
  if (IsZoomed(window_) && IsWindowVisible(window_) && !fullscreen_) {
    // SW_RESTORE also shows a window, so a hidden one must not get here. Nor may a full-screen
    // one, which has to keep covering its monitor.
    ShowWindow(window_, SW_RESTORE);
  }
}

void NativeWindow::set_fullscreen(bool on) {
  // Entering twice would overwrite the saved placement with the full-screen one, and there would
  // be no way back to the old rectangle.
  if (on == fullscreen_) return;
  if (on) {
    // GetWindowPlacement needs the length filled in beforehand. The placement holds the show state
    // as well as the restored rectangle, so a maximised window can come back maximised.
    before_fullscreen_.length = sizeof before_fullscreen_;
    GetWindowPlacement(window_, &before_fullscreen_);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor(), &info);
    // The flag changes before the restyle because frameless() answers from it. The client area
    // need not be kept, as the next call sets the whole rectangle.
    fullscreen_ = true;
    apply_style(false);
    // rcMonitor is the entire monitor, including the part the taskbar takes; rcWork would leave
    // that out.
    const RECT& area = info.rcMonitor;
    SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return;
  }
  // The same order on the way out: frameless() must give the windowed answer again before the
  // style is applied and the old placement returns.
  fullscreen_ = false;
  apply_style(false);
  WINDOWPLACEMENT placement = before_fullscreen_;
  // Placing shows a window; a hidden one stays hidden.
  if (!IsWindowVisible(window_)) placement.showCmd = SW_HIDE;
  SetWindowPlacement(window_, &placement);
  // Nothing moves or resizes here, so the zeros are ignored. SWP_FRAMECHANGED makes the system
  // work out the frame again for the restored style.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                   SWP_NOOWNERZORDER);
}

// WM_SETICON does not hand the icon over to the window, so own_icon_ has to keep it alive for as
// long as the window shows it.
void NativeWindow::set_icon(UniqueIcon icon) {
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon.get()));
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon.get()));
  // The window has let go of the one before.
  own_icon_ = std::move(icon);
}

support::Result<void> NativeWindow::apply(const runtime::WindowCommand& command) {
  namespace cmd = runtime::command;
  HWND w = window_;
  using Outcome = support::Result<void>;
  // There is no catch-all handler, so a new command type does not compile until it gets one here.
  // Only SetIcon can return an error; the others report success whatever the system calls return.
  return std::visit(support::Overloaded{
                        [&](const cmd::Center&) -> Outcome {
                          restore_if_maximized();
                          center();
                          return {};
                        },
                        [&](const cmd::RequestUserAttention& c) -> Outcome {
                          // Critical flashes the caption and the taskbar button,
                          // informational the button alone; both until the window comes
                          // to the front.
                          FLASHWINFO flash{};
                          flash.cbSize = sizeof flash;
                          flash.hwnd = w;
                          // A request without a kind ends any flashing still going on.
                          if (!c.kind) {
                            flash.dwFlags = FLASHW_STOP;
                          } else if (*c.kind == runtime::UserAttention::kCritical) {
                            flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
                          } else {
                            flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
                          }
                          FlashWindowEx(&flash);
                          return {};
                        },
                        [&](const cmd::SetResizable& c) -> Outcome {
                          resizable_ = c.value;
                          apply_style(true);
                          return {};
                        },
                        [&](const cmd::SetMaximizable& c) -> Outcome {
                          maximizable_ = c.value;
                          apply_style(true);
                          return {};
                        },
                        [&](const cmd::SetMinimizable& c) -> Outcome {
                          minimizable_ = c.value;
                          apply_style(true);
                          return {};
                        },
                        [&](const cmd::SetClosable& c) -> Outcome {
                          // Windows has no style bit for the close button, unlike the maximise and
                          // minimise boxes, so this does not go through apply_style.
                          closable_ = c.value;
                          apply_close_button();
                          return {};
                        },
                        [&](const cmd::SetTitle& c) -> Outcome {
                          SetWindowTextW(w, to_utf16(c.title).c_str());
                          return {};
                        },
                        [&](const cmd::Maximize&) -> Outcome {
                          // ShowWindow with SW_MAXIMIZE would make a hidden window appear, so the
                          // wish waits in show_as_ for show().
                          if (IsWindowVisible(w)) {
                            ShowWindow(w, SW_MAXIMIZE);
                          } else {
                            show_as_ = ShowAs::kMaximized;
                          }
                          return {};
                        },
                        [&](const cmd::Unmaximize&) -> Outcome {
                          if (!IsWindowVisible(w)) {
                            // Withdraws only a pending maximise; a pending minimise stays.
                            if (show_as_ == ShowAs::kMaximized) show_as_ = ShowAs::kNormal;
                          } else if (IsZoomed(w)) {
                            ShowWindow(w, SW_RESTORE);
                          }
                          return {};
                        },
                        [&](const cmd::Minimize&) -> Outcome {
                          if (IsWindowVisible(w)) {
                            ShowWindow(w, SW_MINIMIZE);
                          } else {
                            show_as_ = ShowAs::kMinimized;
                          }
                          return {};
                        },
                        [&](const cmd::Unminimize&) -> Outcome {
                          // A minimised window still counts as visible to IsWindowVisible, so this
                          // branch is for hidden windows alone.
                          if (!IsWindowVisible(w)) {
                            if (show_as_ == ShowAs::kMinimized) show_as_ = ShowAs::kNormal;
                          } else if (IsIconic(w)) {
                            ShowWindow(w, SW_RESTORE);
                          }
                          return {};
                        },
                        [&](const cmd::Show&) -> Outcome {
                          show();
                          return {};
                        },
                        [&](const cmd::Hide&) -> Outcome {
                          ShowWindow(w, SW_HIDE);
                          return {};
                        },
                        [&](const cmd::SetDecorations& c) -> Outcome {
                          decorations_ = c.value;
                          apply_style(true);
                          return {};
                        },
                        [&](const cmd::SetAlwaysOnTop& c) -> Outcome {
                          // The topmost state is set through the z-order argument, so SWP_NOZORDER
                          // must not join these flags.
                          SetWindowPos(w, c.value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                          return {};
                        },
                        [&](const cmd::SetSize& c) -> Outcome {
                          restore_if_maximized();
                          const SIZE size = to_physical(c.size, scale());
                          // This sets the client area, whereas SetPosition places the outer
                          // rectangle.
                          set_client_size(size.cx, size.cy);
                          return {};
                        },
                        [&](const cmd::SetMinSize& c) -> Outcome {
                          // A command without a size removes the limit.
                          min_size_.reset();
                          if (c.size) min_size_ = to_logical(*c.size, scale());
                          // A window already outside the new limit is brought within it now, not
                          // at the next resize.
                          keep_within_limits();
                          return {};
                        },
                        [&](const cmd::SetMaxSize& c) -> Outcome {
                          max_size_.reset();
                          if (c.size) max_size_ = to_logical(*c.size, scale());
                          keep_within_limits();
                          return {};
                        },
                        [&](const cmd::SetPosition& c) -> Outcome {
                          restore_if_maximized();
                          const POINT position = to_physical(c.position, scale());
                          set_outer_position(position.x, position.y);
                          return {};
                        },
                        [&](const cmd::SetFullscreen& c) -> Outcome {
                          set_fullscreen(c.value);
                          return {};
                        },
                        [&](const cmd::SetFocus&) -> Outcome {
                          // The order matters: show() may carry out a pending minimise, which the
                          // next line then undoes before the window is brought to the front.
                          if (!IsWindowVisible(w)) show();
                          if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
                          SetForegroundWindow(w);
                          // The web view may not exist yet; the window itself still comes forward.
                          if (webview_) webview_->move_focus();
                          return {};
                        },
                        [&](const cmd::SetIcon& c) -> Outcome {
                          auto icon = icon_from_rgba(c.icon.rgba.data(), c.icon.rgba.size(),
                                                     c.icon.width, c.icon.height);
                          // On failure the window keeps the icon it has.
                          if (!icon) return std::move(icon).take_error();
                          set_icon(std::move(*icon));
                          return {};
                        },
                        [&](const cmd::SetSkipTaskbar& c) -> Outcome {
                          taskbar_button_.set_hidden(w, c.value);
                          return {};
                        },
                    },
                    command);
}

}  // namespace shell::host::win32
