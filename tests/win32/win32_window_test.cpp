// The Win32 backend driven directly, in real windows under Wine: windows
// built from their options and what the system then reports, the manage
// commands, events, icons, monitors, border resizing, the queue other
// threads post to, and web view creation, with a stand-in web view.

#include <windows.h>
// After windows.h.
#include <windowsx.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/host/win32/data_folder.hpp"
#include "shell/host/win32/utf16.hpp"
#include "shell/host/win32/win32_host.hpp"
#include "tests/win32/support/fake_taskbar.hpp"
#include "tests/win32/support/fake_webview.hpp"
#include "tests/win32/support/loop.hpp"
#include "tests/win32/support/recording_delegate.hpp"
#include "tests/win32/support/x_side.hpp"

namespace shell::win32_test {
namespace {

using host::win32::to_utf16;
using host::win32::to_utf8;
namespace cmd = runtime::command;

// A 3 x 2 picture in which every pixel and channel differs, half transparent
// in places: red, green, blue, alpha.
const std::vector<std::uint8_t> kDefaultIcon = {
    255, 0,  0,  255, 0,  255, 0,  200, 0,  0,   255, 128,  //
    10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 0,
};

// Names the profile folder: the host gets it in its settings, and the web view test expects
// data_folder_for to give the same folder for it.
constexpr const char* kIdentifier = "ru.tivalona.win32-test";

// Counts this thread's top-level windows of the host's class, hidden ones included, so a window
// that was never shown is still found as a leftover. The lambda captures nothing, as a system
// callback must, and reaches the counter through the LPARAM.
int count_host_windows() {
  int count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM count) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"Tivalona.Window") ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// Screen coordinates of the whole window, frame included. The right and bottom edges lie just
// outside it, so right minus left is the width.
RECT window_rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// A client rectangle starts at 0, 0, so its right and bottom are the width and height without the
// frame.
SIZE client_size(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return {rect.right, rect.bottom};
}

LONG_PTR style_of(HWND window) {
  return GetWindowLongPtrW(window, GWL_STYLE);
}
LONG_PTR ex_style_of(HWND window) {
  return GetWindowLongPtrW(window, GWL_EXSTYLE);
}

// The primary monitor's area without the taskbar, in screen coordinates; the centring tests
// measure against it.
RECT work_area() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// The pixels of an icon's colour bitmap, blue, green, red, alpha, top row
// first; empty when the system no longer has the icon.
std::vector<std::uint8_t> icon_pixels(HICON icon, int* width = nullptr, int* height = nullptr) {
  ICONINFO info{};
  // The call fails for a handle whose icon has been destroyed. The icon test relies on this to see
  // that a replaced icon is gone.
  if (!GetIconInfo(icon, &info)) return {};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = bitmap.bmWidth;
  // A negative height asks for the rows from the top down. With a positive one the bottom row
  // would come first and the comparison with the source pixels would fail.
  format.bmiHeader.biHeight = -bitmap.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  // At 32 bits a pixel each row is already a multiple of four bytes, so there is no padding: the 3
  // x 2 icon takes 3 * 2 * 4 = 24 bytes.
  std::vector<std::uint8_t> pixels(std::size_t(bitmap.bmWidth) * bitmap.bmHeight * 4);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, info.hbmColor, 0, UINT(bitmap.bmHeight), pixels.data(), &format,
            DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // GetIconInfo hands out copies of both bitmaps that belong to the caller. Without these two
  // calls each look at an icon would leak a pair.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (width) *width = bitmap.bmWidth;
  if (height) *height = bitmap.bmHeight;
  return pixels;
}

// Swaps the first and third byte of each pixel, so 10, 20, 30, 40 becomes 30, 20, 10, 40. Colours
// are not multiplied by alpha, so the comparison expects the icon to keep them as given. The
// length has to be a multiple of four.
std::vector<std::uint8_t> as_bgra(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> bgra(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    bgra[i] = rgba[i + 2];
    bgra[i + 1] = rgba[i + 1];
    bgra[i + 2] = rgba[i];
    bgra[i + 3] = rgba[i + 3];
  }
  return bgra;
}

class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(count_host_windows(), 0) << "an earlier test left windows";
    host::win32::HostSettings settings;
    settings.identifier = kIdentifier;
    settings.application_name = "Тивалона";
    // The icon points into the file's constant pixels, which outlive the host. The width and
    // height have to match them: 3 x 2 pixels of four bytes are the 24 listed.
    settings.default_icon = {kDefaultIcon.data(), 3, 2};
    settings.webview_factory = webviews_.factory();
    auto host = host::win32::create_win32_host(settings);
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    host_->set_delegate(&delegate_);
  }

  void TearDown() override {
    // The order matters. The delegate is taken away first, so the end of the remaining windows is
    // not reported to it; the host then goes, and pumping handles what its windows left in the
    // queue before they are counted. The host is null when setup failed early.
    if (host_) host_->set_delegate(nullptr);
    host_.reset();
    pump_pending();
    EXPECT_EQ(count_host_windows(), 0) << "the host left windows behind";
  }

  // Opens a window the way the program would, with two start scripts, and remembers its handle. On
  // failure it records the error and returns 0, an id that is not in handles_, so a later handle()
  // throws instead of working on another window.
  WindowId open(runtime::WindowOptions options = {},
                const std::string& url = "https://player.example/webplayer/") {
    runtime::WebviewSettings settings;
    settings.start_url = url;
    settings.scripts = {"window.first = 1;", "window.second = 2;"};
    auto id = host_->create_window(options, settings);
    EXPECT_TRUE(id) << id.error();
    if (!id) return 0;
    // create_window returns once the web view is ready, so the newest entry in live is this
    // window's and its parent is the window itself.
    handles_[*id] = webviews_.live.back()->parent();
    return *id;
  }

  // Entries stay after their window ends, so a test can still ask the system whether the old
  // handle is a window.
  HWND handle(WindowId window) const { return handles_.at(window); }
  // Looks the page up by its window's handle and dereferences the result, so it may be called only
  // while that web view is still alive.
  FakeWebview& page(WindowId window) const { return *webviews_.in(handle(window)); }

  // A failure is recorded and a default state returned, so the caller's own checks still run and
  // the test ends with a message, not a crash.
  runtime::WindowState state(WindowId window) const {
    auto state = host_->window_state(window);
    EXPECT_TRUE(state) << state.error();
    return state ? *state : runtime::WindowState{};
  }

  // The assertion leaves this helper only; the test goes on after a refused command. Commands that
  // should be refused are therefore given to the host directly.
  void apply(WindowId window, const runtime::WindowCommand& command) {
    auto applied = host_->apply(window, command);
    ASSERT_TRUE(applied) << applied.error();
  }

  static runtime::WindowOptions sized(int width, int height) {
    runtime::WindowOptions options;
    options.width = width;
    options.height = height;
    return options;
  }

  // Declared before the host: the host's windows hold web views from here.
  FakeWebviews webviews_;
  RecordingDelegate delegate_;
  // Destroyed before the delegate and the web views, which are declared above it, as its windows
  // still refer to both.
  std::unique_ptr<runtime::Host> host_;
  std::map<WindowId, HWND> handles_;
};

// ---- windows built from their options ----

TEST_F(HostTest, WindowIsBuiltWithItsClientSizePlaceAndTitle) {
  // The size is that of the client area and the position that of the outer corner, so the checks
  // below read the first from the client rectangle and the second from the window rectangle.
  runtime::WindowOptions options = sized(420, 310);
  options.title = "Тивалона | Окно 🎵";
  options.x = 120;
  options.y = 80;
  const WindowId window = open(options);
  const HWND w = handle(window);

  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(client_size(w).cx, 420);
  EXPECT_EQ(client_size(w).cy, 310);
  EXPECT_EQ(window_rect(w).left, 120);
  EXPECT_EQ(window_rect(w).top, 80);
  wchar_t title[128] = {};
  GetWindowTextW(w, title, 128);
  EXPECT_EQ(std::wstring(title), to_utf16(options.title));

  const runtime::WindowState s = state(window);
  // At this scale logical and physical units are the same, which is why the tests can compare a
  // requested logical size with a physical one directly.
  EXPECT_EQ(s.scale_factor, 1.0);
  EXPECT_EQ(s.inner_size, (runtime::PhysicalSize{420, 310}));
  EXPECT_EQ(s.outer_position, (runtime::PhysicalPosition{120, 80}));
  const RECT outer = window_rect(w);
  EXPECT_EQ(s.outer_size, (runtime::PhysicalSize{std::uint32_t(outer.right - outer.left),
                                                 std::uint32_t(outer.bottom - outer.top)}));
  // The client area's top left corner in screen coordinates. In a decorated window it lies inside
  // the outer position by the width of the frame and the height of the title bar.
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(s.inner_position, (runtime::PhysicalPosition{origin.x, origin.y}));
  EXPECT_GT(s.outer_size.height, s.inner_size.height) << "a decorated window has a title bar";
  EXPECT_EQ(s.title, options.title);
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(s.decorated && s.resizable && s.maximizable && s.minimizable && s.closable);
  EXPECT_FALSE(s.fullscreen || s.maximized || s.minimized);

  // The display server has the window where the host says it is.
  const auto x = run_on_x_side(
      "xdotool search --sync --onlyvisible --name '^Тивалона [|] Окно' getwindowgeometry");
  ASSERT_TRUE(x);
  EXPECT_NE(x->find("Position: 120,80"), std::string::npos) << *x;
  // The X window is compared with the outer size, frame included, not with the 420 x 310 client
  // area.
  EXPECT_NE(x->find("Geometry: " + std::to_string(outer.right - outer.left) + "x" +
                    std::to_string(outer.bottom - outer.top)),
            std::string::npos)
      << *x;
}

// A value given without its partner is ignored, not completed with a guess. Each pair of windows
// here sets one limit with both halves, which holds, and one with a single half, which does not.
TEST_F(HostTest, APositionOrASizeLimitNeedsBothOfItsHalves) {
  // Asks the window procedure directly, starting from zeros. A field that is still 0 afterwards
  // was not written by the host, which is how a missing limit shows up below.
  auto limits_of = [](HWND w) {
    MINMAXINFO info{};
    SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  };

  runtime::WindowOptions x_only = sized(300, 200);
  x_only.x = 777;
  EXPECT_NE(window_rect(handle(open(x_only))).left, 777);

  runtime::WindowOptions min_both = sized(400, 300);
  min_both.min_width = 300;
  min_both.min_height = 250;
  const WindowId both = open(min_both);
  // 100 x 100 is below the minimum in both directions, so the result is the limit itself, 300 x
  // 250, and not a refusal: apply() expects the command to succeed.
  apply(both, cmd::SetSize{runtime::LogicalSize{100, 100}});
  EXPECT_EQ(state(both).inner_size, (runtime::PhysicalSize{300, 250}));
  // The system's own resizing keeps to it as well: the limit is the outer
  // size around that client area.
  const MINMAXINFO limits = limits_of(handle(both));
  const RECT outer = window_rect(handle(both));
  EXPECT_EQ(limits.ptMinTrackSize.x, outer.right - outer.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, outer.bottom - outer.top);

  runtime::WindowOptions min_width_only = sized(400, 300);
  min_width_only.min_width = 300;
  const WindowId width_only = open(min_width_only);
  // 200 is below the minimum width of 300 and is still granted, because no minimum height came
  // with it.
  apply(width_only, cmd::SetSize{runtime::LogicalSize{200, 200}});
  EXPECT_EQ(state(width_only).inner_size, (runtime::PhysicalSize{200, 200}));
  EXPECT_EQ(limits_of(handle(width_only)).ptMinTrackSize.x, 0) << "left to the system";

  runtime::WindowOptions max_both = sized(400, 300);
  max_both.max_width = 500;
  max_both.max_height = 420;
  const WindowId capped = open(max_both);
  apply(capped, cmd::SetSize{runtime::PhysicalSize{900, 900}});
  EXPECT_EQ(state(capped).inner_size, (runtime::PhysicalSize{500, 420}));

  runtime::WindowOptions max_height_only = sized(400, 300);
  max_height_only.max_height = 320;
  const WindowId uncapped = open(max_height_only);
  // 460 is above the lone maximum height of 320 and is granted in the same way.
  apply(uncapped, cmd::SetSize{runtime::PhysicalSize{450, 460}});
  EXPECT_EQ(state(uncapped).inner_size, (runtime::PhysicalSize{450, 460}));
}

// Each case opens a window with one option changed and checks it from two sides: the style bits or
// menu the system has, and the state the host reports. The lambdas capture nothing, so they
// convert to the plain function pointers in the table.
TEST_F(HostTest, FrameAndButtonOptionsAreTheWindowsStyles) {
  struct Case {
    const char* name;
    void (*set)(runtime::WindowOptions&);
    void (*check)(HWND, const runtime::WindowState&);
  };
  const std::vector<Case> cases = {
      {"defaults", [](runtime::WindowOptions&) {},
       [](HWND w, const runtime::WindowState& s) {
         const LONG_PTR style = style_of(w);
         // WS_CAPTION is made of two bits, and one of them alone means just a border. Comparing
         // with the whole mask tells a title bar from that; a test for non-zero would not.
         EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
         EXPECT_TRUE(style & WS_THICKFRAME);
         EXPECT_TRUE(style & WS_MAXIMIZEBOX);
         EXPECT_TRUE(style & WS_MINIMIZEBOX);
         // There is no window style for the close button alone. It is turned off by greying the
         // Close item of the system menu, so that is where the tests look.
         EXPECT_FALSE(GetMenuState(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
         EXPECT_FALSE(ex_style_of(w) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
         EXPECT_TRUE(s.decorated && s.resizable && s.maximizable && s.minimizable && s.closable);
       }},
      {"undecorated", [](runtime::WindowOptions& o) { o.decorations = false; },
       [](HWND w, const runtime::WindowState& s) {
         EXPECT_EQ(style_of(w) & WS_CAPTION, 0);
         EXPECT_EQ(s.outer_size, s.inner_size) << "no frame at all";
         EXPECT_EQ(s.outer_position, s.inner_position);
         EXPECT_FALSE(s.decorated);
         EXPECT_TRUE(s.resizable);
       }},
      {"not resizable", [](runtime::WindowOptions& o) { o.resizable = false; },
       [](HWND w, const runtime::WindowState& s) {
         EXPECT_FALSE(style_of(w) & WS_THICKFRAME);
         EXPECT_FALSE(s.resizable);
       }},
      {"not maximizable", [](runtime::WindowOptions& o) { o.maximizable = false; },
       [](HWND w, const runtime::WindowState& s) {
         EXPECT_FALSE(style_of(w) & WS_MAXIMIZEBOX);
         EXPECT_TRUE(style_of(w) & WS_MINIMIZEBOX);
         EXPECT_FALSE(s.maximizable);
       }},
      {"not minimizable", [](runtime::WindowOptions& o) { o.minimizable = false; },
       [](HWND w, const runtime::WindowState& s) {
         EXPECT_FALSE(style_of(w) & WS_MINIMIZEBOX);
         EXPECT_FALSE(s.minimizable);
       }},
      {"not closable", [](runtime::WindowOptions& o) { o.closable = false; },
       [](HWND w, const runtime::WindowState& s) {
         EXPECT_TRUE(GetMenuState(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
         EXPECT_FALSE(s.closable);
       }},
      {"always on top", [](runtime::WindowOptions& o) { o.always_on_top = true; },
       [](HWND w, const runtime::WindowState&) { EXPECT_TRUE(ex_style_of(w) & WS_EX_TOPMOST); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime::WindowOptions options = sized(320, 240);
    c.set(options);
    const WindowId window = open(options);
    // The client area keeps its size whatever the frame, so the outer size has to be worked out
    // from the styles each case ends up with.
    EXPECT_EQ(client_size(handle(window)).cx, 320);
    EXPECT_EQ(client_size(handle(window)).cy, 240);
    c.check(handle(window), state(window));
    host_->destroy_window(window);
  }
}

TEST_F(HostTest, ButtonsTurnedOffStayOffHoweverTheyAreReached) {
  runtime::WindowOptions options = sized(300, 200);
  options.closable = false;
  options.maximizable = false;
  options.minimizable = false;
  const WindowId locked = open(options);
  const HWND w = handle(locked);
  // Sent straight to the window, these pass by the greyed menu and the missing buttons, as another
  // program or a keyboard shortcut might. The window procedure itself has to turn them down.
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  SendMessageW(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageW(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  pump_pending();
  EXPECT_TRUE(delegate_.close_requests.empty());
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_FALSE(IsIconic(w));
  // The commands themselves still work.
  apply(locked, cmd::Maximize{});
  EXPECT_TRUE(IsZoomed(w));

  const WindowId open_one = open(sized(300, 200));
  // The counterpart to the check above: the same message to an ordinary window does reach the
  // delegate, so the empty list really meant a refusal. The delegate says no, which keeps the
  // window open.
  delegate_.allow_close = false;
  SendMessageW(handle(open_one), WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(pump_until([&] { return !delegate_.close_requests.empty(); }));
  EXPECT_EQ(delegate_.close_requests, std::vector<WindowId>{open_one});
}

// Hidden and maximised together is the hard case: maximising a window through the system normally
// shows it. The host has to report the state at once, apply it at the first Show, and still know
// the 300 pixel width to restore.
TEST_F(HostTest, AHiddenWindowIsBuiltWithItsPageAndShownLaterAsAsked) {
  runtime::WindowOptions options = sized(300, 200);
  options.visible = false;
  options.maximized = true;
  const WindowId window = open(options);
  const HWND w = handle(window);
  EXPECT_FALSE(IsWindowVisible(w));
  // The web view is made with the window, not at the first Show, so a hidden window's page can
  // already load and run.
  EXPECT_EQ(webviews_.live.size(), 1u) << "the page exists while hidden";
  runtime::WindowState s = state(window);
  EXPECT_FALSE(s.visible);
  EXPECT_TRUE(s.maximized) << "maximised once shown";

  apply(window, cmd::Show{});
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(IsZoomed(w));
  apply(window, cmd::Unmaximize{});
  EXPECT_EQ(client_size(w).cx, 300) << "restored to the size it was built with";
  apply(window, cmd::Hide{});
  EXPECT_FALSE(state(window).visible);
  EXPECT_EQ(webviews_.live.size(), 1u) << "hiding keeps the page";
}

TEST_F(HostTest, MaximizedFullscreenAndCentredWindows) {
  runtime::WindowOptions maximized = sized(300, 200);
  maximized.maximized = true;
  const WindowId big = open(maximized);
  EXPECT_TRUE(IsZoomed(handle(big)));
  EXPECT_TRUE(state(big).maximized);

  runtime::WindowOptions fullscreen = sized(400, 300);
  fullscreen.fullscreen = true;
  const WindowId full = open(fullscreen);
  // A window built in full screen covers the whole screen, taskbar area included, and has no
  // caption. Leaving full screen must bring back both the frame and the 400 x 300 client area,
  // although the window was never seen at that size.
  const RECT screen = window_rect(handle(full));
  EXPECT_EQ(screen.left, 0);
  EXPECT_EQ(screen.top, 0);
  EXPECT_EQ(screen.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(screen.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(style_of(handle(full)) & WS_CAPTION, 0);
  EXPECT_TRUE(state(full).fullscreen);
  apply(full, cmd::SetFullscreen{false});
  EXPECT_FALSE(state(full).fullscreen);
  EXPECT_EQ(style_of(handle(full)) & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(state(full).inner_size, (runtime::PhysicalSize{400, 300}));

  runtime::WindowOptions centred = sized(300, 200);
  centred.center = true;
  centred.x = 5;  // the centre wins over a position
  centred.y = 5;
  const RECT rect = window_rect(handle(open(centred)));
  const RECT work = work_area();
  // Compares the centres, not the edges, so the frame's size does not matter. The tolerance of 1
  // allows for halves lost when an odd difference is divided.
  EXPECT_NEAR((rect.left + rect.right) / 2.0, (work.left + work.right) / 2.0, 1);
  EXPECT_NEAR((rect.top + rect.bottom) / 2.0, (work.top + work.bottom) / 2.0, 1);
}

// The user's theme choice, set for the scope and announced as the system
// announces it.
class SystemTheme {
 public:
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  SystemTheme() {
    DWORD size = sizeof old_;
    // Notes whether the value was there at all, not just what it was, so that the destructor can
    // tell restoring from deleting.
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                        &old_, &size) == ERROR_SUCCESS;
  }
  ~SystemTheme() {
    if (had_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &old_, sizeof old_);
    } else {
      // The value was absent before, so it is removed; writing a default would leave the user's
      // registry changed.
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme");
    }
  }
  // The stored value says whether apps are light, so dark is written as 0. The registry is written
  // first because a window that gets the message may read it at once. With a null window the
  // message reaches none, which is enough before windows are opened.
  void set_dark(bool dark, HWND window) {
    const DWORD light = dark ? 0 : 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
    SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  }

 private:
  DWORD old_ = 1;
  bool had_ = false;
};

// Three windows cover the three ways a theme is chosen. "DARK" is accepted in capitals and fixed;
// "darkish" is no known theme and stays light even when the system turns dark; a window without a
// choice follows the system.
TEST_F(HostTest, ThemeIsTheOneAskedForOrTheSystemsAndFollowsTheSystem) {
  SystemTheme system;
  system.set_dark(false, nullptr);
  runtime::WindowOptions dark_options = sized(200, 150);
  dark_options.theme = "DARK";
  runtime::WindowOptions other_options = sized(200, 150);
  other_options.theme = "darkish";
  const WindowId dark = open(dark_options);
  const WindowId other = open(other_options);
  const WindowId follows = open(sized(200, 150));
  EXPECT_EQ(state(dark).theme, runtime::Theme::kDark);
  EXPECT_EQ(state(other).theme, runtime::Theme::kLight);
  EXPECT_EQ(state(follows).theme, runtime::Theme::kLight);

  // The message goes to each window in turn, so the two with a theme of their own have had it too
  // and their empty event lists mean they ignored it.
  for (WindowId window : {dark, other, follows}) system.set_dark(true, handle(window));
  EXPECT_EQ(state(follows).theme, runtime::Theme::kDark);
  ASSERT_EQ(delegate_.events_of<runtime::event::ThemeChanged>(follows).size(), 1u);
  EXPECT_EQ(delegate_.events_of<runtime::event::ThemeChanged>(follows)[0].theme,
            runtime::Theme::kDark);
  EXPECT_TRUE(delegate_.events_of<runtime::event::ThemeChanged>(dark).empty());
  EXPECT_TRUE(delegate_.events_of<runtime::event::ThemeChanged>(other).empty());
  EXPECT_EQ(state(other).theme, runtime::Theme::kLight);

  // Another setting changing is no theme change.
  SendMessageW(handle(follows), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"));
  // The right message again, but the theme is dark already. A count that stays at 1 shows that the
  // host compares the new theme with the old and reports changes only.
  system.set_dark(true, handle(follows));
  EXPECT_EQ(delegate_.events_of<runtime::event::ThemeChanged>(follows).size(), 1u);
}

// ---- manage commands ----

TEST_F(HostTest, SizeAndPlaceCommandsTakeEitherUnitAndAreReported) {
  runtime::WindowOptions options = sized(400, 300);
  options.x = 50;
  options.y = 60;
  const WindowId window = open(options);
  const HWND w = handle(window);

  // Logical sizes are rounded to the nearest pixel, not cut off: 500.4 becomes 500 and 349.6
  // becomes 350.
  apply(window, cmd::SetSize{runtime::LogicalSize{500.4, 349.6}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{500, 350}));
  ASSERT_FALSE(delegate_.events_of<runtime::event::Resized>(window).empty());
  EXPECT_EQ(delegate_.events_of<runtime::event::Resized>(window).back().size,
            (runtime::PhysicalSize{500, 350}));
  apply(window, cmd::SetSize{runtime::PhysicalSize{450, 320}});
  EXPECT_EQ(client_size(w).cx, 450);
  EXPECT_EQ(client_size(w).cy, 320);

  apply(window, cmd::SetPosition{runtime::PhysicalPosition{200, 220}});
  EXPECT_EQ(window_rect(w).left, 200);
  EXPECT_EQ(window_rect(w).top, 220);
  ASSERT_FALSE(delegate_.events_of<runtime::event::Moved>(window).empty());
  EXPECT_EQ(delegate_.events_of<runtime::event::Moved>(window).back().position,
            (runtime::PhysicalPosition{200, 220}));
  // Rounding works the same way below zero, so -30.2 becomes -30 and 40.7 becomes 41. A negative
  // place is valid, as a window may hang over the screen's edge.
  apply(window, cmd::SetPosition{runtime::LogicalPosition{-30.2, 40.7}});
  EXPECT_EQ(state(window).outer_position, (runtime::PhysicalPosition{-30, 41}));

  // The web view follows the client area.
  RECT client{};
  GetClientRect(w, &client);
  // The page must fill the client area exactly, and it has to be told of moves as well as sizes,
  // which the count of parent moves shows.
  EXPECT_TRUE(EqualRect(&page(window).bounds, &client));
  EXPECT_GT(page(window).parent_moves, 0);

  // Far outside any screen and the range of int: held, not undefined.
  apply(window, cmd::SetPosition{runtime::LogicalPosition{-1e12, 1e300}});
  // Converting a double beyond the range of int is undefined in C++, so the host has to limit such
  // values before the conversion. The test asks no more than that the command succeeds and the
  // window survives.
  apply(window, cmd::SetSize{runtime::LogicalSize{1e10, -5}});
  EXPECT_TRUE(IsWindow(w));

  // Gives the window an ordinary size again after the extreme one, so that its centre can be
  // compared with that of the work area.
  apply(window, cmd::SetSize{runtime::LogicalSize{300, 200}});
  apply(window, cmd::Center{});
  const RECT rect = window_rect(w);
  const RECT work = work_area();
  EXPECT_NEAR((rect.left + rect.right) / 2.0, (work.left + work.right) / 2.0, 1);
  EXPECT_NEAR((rect.top + rect.bottom) / 2.0, (work.top + work.bottom) / 2.0, 1);
}

// A new minimum acts at once on a window that is too small, here from 200 x 200 to 300 x 250, and
// afterwards on each size asked for. An empty optional removes the limit, and sizes beyond the old
// one are granted again.
TEST_F(HostTest, SizeLimitCommandsHoldTheWindowAndNoneLiftsThem) {
  const WindowId window = open(sized(200, 200));
  apply(window, cmd::SetMinSize{runtime::LogicalSize{300, 250}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{300, 250})) << "grown to the limit";
  apply(window, cmd::SetSize{runtime::LogicalSize{150, 150}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{300, 250}));
  apply(window, cmd::SetMinSize{std::nullopt});
  apply(window, cmd::SetSize{runtime::LogicalSize{180, 170}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{180, 170}));

  apply(window, cmd::SetMaxSize{runtime::PhysicalSize{400, 300}});
  apply(window, cmd::SetSize{runtime::LogicalSize{900, 800}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{400, 300}));
  apply(window, cmd::SetMaxSize{std::nullopt});
  apply(window, cmd::SetSize{runtime::LogicalSize{600, 500}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{600, 500}));
}

// Walks one window through pairs of opposite commands. Each step starts from the state the last
// one left, so the order matters: the window has to be restored before its size is compared and
// shown again before it is hidden no longer.
TEST_F(HostTest, StateCommandsChangeWhatTheWindowReports) {
  const WindowId window = open(sized(300, 200));
  const HWND w = handle(window);

  apply(window, cmd::Maximize{});
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_TRUE(state(window).maximized);
  apply(window, cmd::Unmaximize{});
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_FALSE(state(window).maximized);

  apply(window, cmd::Minimize{});
  EXPECT_TRUE(IsIconic(w));
  EXPECT_TRUE(state(window).minimized);
  apply(window, cmd::Unminimize{});
  EXPECT_FALSE(IsIconic(w));
  // Minimising must not disturb the size: the 300 x 200 client area comes back.
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{300, 200}));

  apply(window, cmd::Hide{});
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(state(window).visible);
  apply(window, cmd::Show{});
  EXPECT_TRUE(IsWindowVisible(w));

  apply(window, cmd::SetTitle{"Новое имя 🎶"});
  EXPECT_EQ(state(window).title, "Новое имя 🎶");
  wchar_t title[64] = {};
  GetWindowTextW(w, title, 64);
  EXPECT_EQ(std::wstring(title), L"Новое имя 🎶");

  apply(window, cmd::SetAlwaysOnTop{true});
  EXPECT_TRUE(ex_style_of(w) & WS_EX_TOPMOST);
  apply(window, cmd::SetAlwaysOnTop{false});
  EXPECT_FALSE(ex_style_of(w) & WS_EX_TOPMOST);

  apply(window, cmd::SetMaximizable{false});
  apply(window, cmd::SetMinimizable{false});
  apply(window, cmd::SetClosable{false});
  // The two style bits are tested together, so a single button left on would fail this.
  EXPECT_FALSE(style_of(w) & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX));
  EXPECT_TRUE(GetMenuState(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  runtime::WindowState s = state(window);
  EXPECT_FALSE(s.maximizable || s.minimizable || s.closable);
  apply(window, cmd::SetClosable{true});
  EXPECT_FALSE(GetMenuState(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(state(window).closable);
}

// Follows the calls made to the taskbar, in order, with the window each was for. The full list is
// compared after each step, so an extra call fails the test just as a missing one does.
TEST_F(HostTest, SkippingTheTaskbarTakesOnlyTheButtonAway) {
  FakeTaskbar taskbar;
  ASSERT_TRUE(taskbar.registered());
  // What the taskbar sends a window once it has made its button.
  const UINT button_made = RegisterWindowMessageW(L"TaskbarButtonCreated");
  using Calls = std::vector<std::pair<std::string, HWND>>;

  runtime::WindowOptions options = sized(320, 240);
  options.x = 100;
  options.y = 100;
  const WindowId window = open(options);
  const HWND w = handle(window);
  const LONG_PTR style = style_of(w);
  const LONG_PTR ex_style = ex_style_of(w);
  const runtime::WindowState before = state(window);
  // A tool window would lose its place in Alt+Tab, its icon, its buttons
  // and part of its title bar.
  auto as_before = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(style_of(w), style);
    EXPECT_EQ(ex_style_of(w), ex_style);
    EXPECT_FALSE(ex_style_of(w) & WS_EX_TOOLWINDOW);
    const runtime::WindowState now = state(window);
    EXPECT_EQ(now.inner_size, (runtime::PhysicalSize{320, 240}));
    EXPECT_EQ(now.outer_size, before.outer_size);
    EXPECT_EQ(now.inner_position, before.inner_position);
    EXPECT_TRUE(now.visible);
  };

  apply(window, cmd::SetSkipTaskbar{true});
  as_before("skipped");
  // HrInit has to come before other calls on the taskbar object and names no window. Later entries
  // are appended to this list, so it also checks that the first window is not initialised a second
  // time.
  Calls expected{{"HrInit", nullptr}, {"DeleteTab", w}};
  EXPECT_EQ(taskbar.calls, expected);
  // Shown again, the window gets a new button, which goes as well.
  apply(window, cmd::Hide{});
  apply(window, cmd::Show{});
  // Plays the taskbar's part: the window learns here that it has a button again and, as it is
  // still to be skipped, deletes it once more.
  SendMessageW(w, button_made, 0, 0);
  expected.emplace_back("DeleteTab", w);
  EXPECT_EQ(taskbar.calls, expected);
  apply(window, cmd::SetSkipTaskbar{false});
  as_before("back on the taskbar");
  expected.emplace_back("AddTab", w);
  EXPECT_EQ(taskbar.calls, expected);
  // The same message after skipping was switched off must lead to no call, so the host has to look
  // at the current setting each time.
  SendMessageW(w, button_made, 0, 0);
  EXPECT_EQ(taskbar.calls, expected) << "a button it should have stays";

  // Asked for at creation: the button goes once the taskbar has made it.
  taskbar.calls.clear();
  runtime::WindowOptions skipping = sized(320, 240);
  skipping.skip_taskbar = true;
  const WindowId other = open(skipping);
  const HWND o = handle(other);
  EXPECT_FALSE(ex_style_of(o) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(state(other).inner_size, (runtime::PhysicalSize{320, 240}));
  SendMessageW(o, button_made, 0, 0);
  // HrInit appears again, this time for the second window, and there is one DeleteTab in all,
  // though both the creation and the message had a chance to ask for it.
  EXPECT_EQ(taskbar.calls, (Calls{{"HrInit", nullptr}, {"DeleteTab", o}}));

  // The windows go while the stand-in taskbar is still there.
  host_->destroy_window(window);
  host_->destroy_window(other);
  pump_pending();
}

// In these three states the window's rectangle is not its own size, so a new limit must neither
// resize it nor throw it out of the state. The limit is kept and applied to the normal size on
// return.
TEST_F(HostTest, SizeLimitsLeaveAMaximisedFullScreenOrMinimisedWindowAndHoldOnceRestored) {
  struct Case {
    const char* what;
    runtime::WindowCommand enter;
    runtime::WindowCommand limit;
    runtime::WindowCommand leave;
    runtime::PhysicalSize restored;
  };
  // The windows start at 300 x 200. A maximum of 250 x 150 shrinks both sides and a minimum of 350
  // x 260 grows both, so each expected size is the limit itself.
  const runtime::WindowCommand smaller = cmd::SetMaxSize{runtime::LogicalSize{250, 150}};
  const runtime::WindowCommand larger = cmd::SetMinSize{runtime::PhysicalSize{350, 260}};
  const std::vector<Case> cases = {
      {"maximised, a smaller maximum", cmd::Maximize{}, smaller, cmd::Unmaximize{}, {250, 150}},
      {"maximised, a larger minimum", cmd::Maximize{}, larger, cmd::Unmaximize{}, {350, 260}},
      {"full screen, a smaller maximum",
       cmd::SetFullscreen{true},
       smaller,
       cmd::SetFullscreen{false},
       {250, 150}},
      {"full screen, a larger minimum",
       cmd::SetFullscreen{true},
       larger,
       cmd::SetFullscreen{false},
       {350, 260}},
      {"minimised, a smaller maximum", cmd::Minimize{}, smaller, cmd::Unminimize{}, {250, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime::WindowOptions options = sized(300, 200);
    options.x = 100;
    options.y = 100;
    const WindowId window = open(options);
    const HWND w = handle(window);
    apply(window, c.enter);
    const RECT rect = window_rect(w);
    const runtime::WindowState entered = state(window);
    // Makes sure that the state was really entered. Otherwise the checks below would pass or fail
    // on an ordinary window.
    ASSERT_TRUE(entered.maximized || entered.fullscreen || entered.minimized);

    apply(window, c.limit);
    const RECT now = window_rect(w);
    // The rectangle must be the same to the pixel. EqualRect compares all four edges, so a move is
    // noticed as well as a resize.
    EXPECT_TRUE(EqualRect(&now, &rect))
        << now.left << "," << now.top << " " << now.right - now.left << "x" << now.bottom - now.top;
    const runtime::WindowState limited = state(window);
    EXPECT_EQ(limited.maximized, entered.maximized);
    EXPECT_EQ(limited.fullscreen, entered.fullscreen);
    EXPECT_EQ(limited.minimized, entered.minimized);
    EXPECT_TRUE(IsWindowVisible(w));

    apply(window, c.leave);
    const runtime::WindowState left = state(window);
    EXPECT_FALSE(left.maximized || left.fullscreen || left.minimized);
    EXPECT_EQ(left.inner_size, c.restored);
    host_->destroy_window(window);
  }
}

TEST_F(HostTest, AWindowTheSystemWillNotMakeIsRefusedInTheWindowLayersWords) {
  // No class to make it from: CreateWindowExW fails.
  ASSERT_TRUE(UnregisterClassW(L"Tivalona.Window", GetModuleHandleW(nullptr)));
  // This test opens no window beforehand, because a class cannot be unregistered while a window of
  // it exists.
  auto created = host_->create_window(sized(200, 150), {"https://a.example/", {}});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "failed to create window");
  // The window comes first and the web view second, so a failed window leaves no browser behind.
  // There is no event either, as the caller never got an id that one could refer to.
  EXPECT_TRUE(webviews_.requested.empty()) << "no web view is asked for";
  pump_pending();
  EXPECT_TRUE(delegate_.events.empty());
}

// The frame is put on and taken off around the client area: the outer rectangle changes while the
// page keeps its size and its place on the screen. The commands run on one window in turn and are
// compared with the first state, so small shifts would add up and show.
TEST_F(HostTest, FrameCommandsKeepThePageWhereItIs) {
  runtime::WindowOptions options = sized(320, 240);
  options.x = 100;
  options.y = 100;
  const WindowId window = open(options);
  const HWND w = handle(window);
  const runtime::WindowState before = state(window);
  for (const runtime::WindowCommand& command :
       {runtime::WindowCommand{cmd::SetDecorations{false}},
        runtime::WindowCommand{cmd::SetResizable{false}},
        runtime::WindowCommand{cmd::SetResizable{true}},
        runtime::WindowCommand{cmd::SetDecorations{true}}}) {
    apply(window, command);
    const runtime::WindowState now = state(window);
    // The index is the command's place in the variant and tells in a failure message which kind of
    // command moved the page.
    EXPECT_EQ(now.inner_size, before.inner_size) << command.index();
    EXPECT_EQ(now.inner_position, before.inner_position) << command.index();
  }
  apply(window, cmd::SetDecorations{false});
  EXPECT_EQ(style_of(w) & WS_CAPTION, 0);
  EXPECT_FALSE(state(window).decorated);
  // Given to a window that has no decorations by now, so the two settings must not undo each
  // other.
  apply(window, cmd::SetResizable{false});
  EXPECT_FALSE(style_of(w) & WS_THICKFRAME);
  EXPECT_FALSE(state(window).resizable);
}

TEST_F(HostTest, FocusGoesToTheWindowAndIntoItsPage) {
  const WindowId first = open(sized(300, 200));
  const WindowId second = open(sized(300, 200));
  // The window opened last comes to the front. Activation may take some messages to arrive, so the
  // test pumps until the system agrees before it reads the host's state.
  ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == handle(second); }));
  EXPECT_TRUE(state(second).focused);

  apply(first, cmd::SetFocus{});
  ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == handle(first); }));
  EXPECT_TRUE(state(first).focused);
  EXPECT_FALSE(state(second).focused);
  EXPECT_EQ(GetFocus(), page(first).child()) << "the keyboard goes to the page";
  ASSERT_FALSE(delegate_.events_of<runtime::event::Focused>(first).empty());
  EXPECT_TRUE(delegate_.events_of<runtime::event::Focused>(first).back().focused);
  // The window that loses the focus reports it too, and the last event of each window has to match
  // its present state.
  ASSERT_FALSE(delegate_.events_of<runtime::event::Focused>(second).empty());
  EXPECT_FALSE(delegate_.events_of<runtime::event::Focused>(second).back().focused);

  // A hidden window is shown and focused.
  apply(second, cmd::Hide{});
  apply(second, cmd::SetFocus{});
  EXPECT_TRUE(IsWindowVisible(handle(second)));
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == handle(second); }));
}

TEST_F(HostTest, IconsAreSetSmallAndLargeAndOwnedByTheWindow) {
  const WindowId window = open(sized(200, 150));
  const HWND w = handle(window);
  // WM_GETICON returns the handle that the window holds, not a copy. Comparing handles therefore
  // shows whether the small and large icon are one object.
  auto icon = [&](WPARAM kind) {
    return reinterpret_cast<HICON>(SendMessageW(w, WM_GETICON, kind, 0));
  };
  ASSERT_TRUE(icon(ICON_BIG));
  EXPECT_EQ(icon(ICON_SMALL), icon(ICON_BIG));
  int width = 0, height = 0;
  EXPECT_EQ(icon_pixels(icon(ICON_BIG), &width, &height), as_bgra(kDefaultIcon));
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);

  const std::vector<std::uint8_t> page_icon = {1, 2,  3,  4,  5,  6,  7,  8,
                                               9, 10, 11, 12, 13, 14, 15, 16};
  apply(window, cmd::SetIcon{runtime::Icon{page_icon, 2, 2}});
  const HICON first = icon(ICON_BIG);
  EXPECT_EQ(icon(ICON_SMALL), first);
  EXPECT_EQ(icon_pixels(first), as_bgra(page_icon));

  // The same bytes in reverse order, so the second icon fits the same size but cannot be mistaken
  // for the first.
  std::vector<std::uint8_t> again(page_icon.rbegin(), page_icon.rend());
  apply(window, cmd::SetIcon{runtime::Icon{again, 2, 2}});
  EXPECT_EQ(icon_pixels(icon(ICON_BIG)), as_bgra(again));
  EXPECT_TRUE(icon_pixels(first).empty()) << "the icon it replaced is destroyed";

  // Pixels that do not fit the size change nothing.
  for (const runtime::Icon& bad : {runtime::Icon{page_icon, 3, 2}, runtime::Icon{page_icon, 0, 4},
                                   runtime::Icon{std::vector<std::uint8_t>(15), 2, 2}}) {
    // The three are 16 bytes for a 3 x 2 icon that needs 24, a width of zero, and 15 bytes for a 2
    // x 2 icon that needs 16. Reading them as they claim would run past the buffer or make an
    // empty bitmap.
    EXPECT_FALSE(host_->apply(window, cmd::SetIcon{bad}));
  }
  // The earlier icon must still be there and readable, so the pixels have to be checked before the
  // old icon is destroyed.
  EXPECT_EQ(icon_pixels(icon(ICON_BIG)), as_bgra(again));

  // Every new window gets the default icon, not a page's.
  EXPECT_EQ(icon_pixels(reinterpret_cast<HICON>(
                SendMessageW(handle(open(sized(200, 150))), WM_GETICON, ICON_SMALL, 0))),
            as_bgra(kDefaultIcon));
}

// The host's list is first compared with the system's own count and then with the one display the
// test expects, where place, size, scale and name are all known.
TEST_F(HostTest, MonitorsAreTheSystemsDisplays) {
  const WindowId window = open(sized(200, 150));
  const auto monitors = host_->available_monitors();
  ASSERT_EQ(monitors.size(), std::size_t(GetSystemMetrics(SM_CMONITORS)));
  ASSERT_EQ(monitors.size(), 1u) << "one Xvfb screen";
  const runtime::Monitor& only = monitors[0];
  EXPECT_EQ(only.size, (runtime::PhysicalSize{1280, 1024}));
  EXPECT_EQ(only.position, (runtime::PhysicalPosition{0, 0}));
  EXPECT_EQ(only.scale_factor, 1.0);
  ASSERT_TRUE(only.name);
  // Searching backwards from position 0 can match at the start only, so this checks a prefix. The
  // number after it is left open.
  EXPECT_EQ(only.name->rfind("\\\\.\\DISPLAY", 0), 0u) << *only.name;

  const auto primary = host_->primary_monitor();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->name, only.name);
  const auto current = host_->current_monitor(window);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->name, only.name);
  EXPECT_EQ(current->size, only.size);
  // No window has this id. The answer is no monitor, not the primary one as a fallback.
  EXPECT_FALSE(host_->current_monitor(window + 100));
}

// ---- events and the end of windows ----

// Wine has one DPI for all monitors and never changes it while a program
// runs: the system's message is sent as the system would send it.
TEST_F(HostTest, AChangeOfScaleTakesTheSuggestedPlaceAndIsReported) {
  const WindowId window = open(sized(400, 300));
  const HWND w = handle(window);
  // A rectangle 620 wide and 480 high at (30, 40). The system sends such a suggestion with the
  // message, and the window has to take it exactly.
  RECT suggested{30, 40, 30 + 620, 40 + 480};
  // Both halves of the first parameter carry the new DPI, across and down. 144 over the normal 96
  // gives the scale of 1.5 expected below.
  SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  const RECT now = window_rect(w);
  EXPECT_TRUE(EqualRect(&now, &suggested));
  const auto changes = delegate_.events_of<runtime::event::ScaleChanged>(window);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].scale_factor, 1.5);
  // The size in the event is that of the client area after the move, so it has to be read once the
  // window has taken its new place.
  EXPECT_EQ(changes[0].size, (runtime::PhysicalSize{std::uint32_t(client_size(w).cx),
                                                    std::uint32_t(client_size(w).cy)}));
  EXPECT_GT(changes[0].size.width, 400u);
}

TEST_F(HostTest, CloseRequestsAskTheDelegateAndDestroyOnlyWhenAllowed) {
  const WindowId window = open(sized(200, 150));
  const HWND w = handle(window);
  delegate_.allow_close = false;
  // Posted, not sent, so the request comes through the message loop as a click on the close button
  // would.
  PostMessageW(w, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pump_until([&] { return delegate_.close_requests.size() == 1; }));
  EXPECT_TRUE(IsWindow(w));
  // A refusal leaves the host's record in place as well as the system's window.
  EXPECT_TRUE(host_->window_state(window));

  delegate_.allow_close = true;
  PostMessageW(w, WM_CLOSE, 0, 0);
  ASSERT_TRUE(
      pump_until([&] { return !delegate_.events_of<runtime::event::Destroyed>(window).empty(); }));
  pump_pending();
  EXPECT_EQ(delegate_.events_of<runtime::event::Destroyed>(window).size(), 1u);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(host_->window_state(window));
  // Calls with the id of a window that has ended fail in the ordinary way, and the address is
  // empty. Work that was under way when a window closed can therefore finish without checking
  // first.
  EXPECT_FALSE(host_->evaluate_script(window, "1"));
  EXPECT_FALSE(host_->apply(window, cmd::Show{}));
  EXPECT_EQ(host_->current_url(window), "");
  EXPECT_EQ(webviews_.live.size(), 0u) << "the web view went with its window";
}

// Covers the three ways out: the host's own call, made twice to show that the second does nothing;
// the page closing itself; and the system destroying the window behind the host's back. All have
// to lead to the same single event.
TEST_F(HostTest, DestroyedIsReportedOnceHoweverAWindowEnds) {
  const WindowId by_host = open(sized(200, 150));
  const WindowId by_page = open(sized(200, 150));
  const WindowId by_system = open(sized(200, 150));
  host_->destroy_window(by_host);
  host_->destroy_window(by_host);
  page(by_page).close_page();
  DestroyWindow(handle(by_system));
  pump_until([] { return false; }, 100ms);  // anything late would come now
  for (WindowId window : {by_host, by_page, by_system}) {
    EXPECT_EQ(delegate_.events_of<runtime::event::Destroyed>(window).size(), 1u) << window;
    EXPECT_FALSE(host_->window_state(window)) << window;
  }
  EXPECT_TRUE(delegate_.close_requests.empty()) << "a page's close asks nobody";
  // The last word of each window is its destruction.
  for (WindowId window : {by_host, by_page, by_system}) {
    const runtime::WindowEvent* last = nullptr;
    // The events of all windows are in one list in the order they came, so the last match is the
    // last thing said about this window.
    for (const auto& [id, event] : delegate_.events) {
      if (id == window) last = &event;
    }
    ASSERT_TRUE(last);
    EXPECT_TRUE(std::holds_alternative<runtime::event::Destroyed>(*last)) << window;
  }
}

TEST_F(HostTest, AWindowEndedFromItsOwnPagesCallbackOutlivesTheCall) {
  // What a page's message or window.close() sets off may end the window
  // while the web view is still inside its callback.
  const WindowId by_message = open(sized(200, 150));
  const WindowId by_close = open(sized(200, 150));
  delegate_.on_message = [&](WindowId window, const std::string& text) {
    // Destroys the window while post() below is still on the stack, which is the situation under
    // test.
    if (text == "close me") host_->destroy_window(window);
  };
  FakeWebview& view = page(by_message);
  view.post("close me");
  // The reference is still valid here although its window is gone: closing the browser and freeing
  // the object are separate steps, and the second waits until the callback has returned.
  EXPECT_TRUE(view.closed()) << "the browser is released with the window";
  page(by_close).close_page();
  // Counts web views that were freed while one of their own callbacks was running. Freeing one
  // there would have the callback return into a deleted object.
  EXPECT_EQ(webviews_.freed_in_callback, 0);
  for (WindowId window : {by_message, by_close}) {
    EXPECT_EQ(delegate_.events_of<runtime::event::Destroyed>(window).size(), 1u);
  }
  // The delayed freeing runs from the loop, so it takes some pumping. Without this check, holding
  // the objects for good would also pass.
  ASSERT_TRUE(pump_until([&] { return webviews_.live.empty(); })) << "and freed soon after";
}

TEST_F(HostTest, APageTextCarriesTheDocumentThatSentItAndItsAnswersStayThere) {
  const WindowId window = open(sized(200, 150), "https://player.example/webplayer/");
  // A navigation is under way: the window shows another address, but the
  // text comes from the player's document.
  page(window).url = "https://elsewhere.example/";
  // The given source differs from the address set just above. The message must carry the first, or
  // a text could be taken for one from the page that is being loaded.
  page(window).post("from the player", "https://player.example/webplayer/");
  page(window).post("no source given");
  ASSERT_EQ(delegate_.messages.size(), 2u);
  const runtime::DocumentId player = delegate_.messages[0].document;
  EXPECT_NE(player, 0u);
  EXPECT_EQ(delegate_.messages[0].source, "https://player.example/webplayer/");
  EXPECT_EQ(player, host_->current_document(window));
  // A text the runtime names no sender for is tied to no document.
  EXPECT_EQ(delegate_.messages[1].source, "");
  EXPECT_EQ(delegate_.messages[1].document, 0u);

  ASSERT_TRUE(host_->evaluate_in_document(window, player, "to_the_player();"));
  // A new document gets a new id, so the old one no longer matches anything in the window.
  page(window).start_document("https://elsewhere.example/");
  EXPECT_NE(host_->current_document(window), player);
  // A script for a document that is gone is dropped without an error, and document 0 is treated
  // the same. Both calls succeed; just the list of scripts at the end shows that nothing ran.
  ASSERT_TRUE(host_->evaluate_in_document(window, player, "too_late();"));
  ASSERT_TRUE(host_->evaluate_in_document(window, 0, "to_no_document();"));
  host_->post_script(window, player, "posted_too_late();");
  ASSERT_TRUE(
      host_->evaluate_in_document(window, host_->current_document(window), "to_the_next();"));
  bool drained = false;
  // Tasks run in the order they were posted, so once this one has run, the script posted before it
  // has been dealt with. Otherwise its absence would prove nothing.
  host_->post([&] { drained = true; });
  ASSERT_TRUE(pump_until([&] { return drained; }));
  EXPECT_EQ(page(window).scripts, (std::vector<std::string>{"to_the_player();", "to_the_next();"}));
  // An unknown window is an error, unlike an old document in a window that still exists.
  EXPECT_FALSE(host_->evaluate_in_document(999, player, "nowhere();"));
}

TEST_F(HostTest, PageTextsRequestsAndDropsReachTheDelegateWithTheirWindow) {
  const WindowId one = open(sized(200, 150));
  const WindowId two = open(sized(200, 150));
  page(one).post("from one");
  // The host's own mouse reports travel by the same channel as the page's texts. They are mixed in
  // between two ordinary ones to show that they are filtered out without disturbing the order.
  page(two).post(std::string(host::win32::kMouseMove));
  page(two).post(std::string(host::win32::kLeftMouseDown));
  page(two).post("from two");
  ASSERT_EQ(delegate_.messages.size(), 2u) << "the mouse texts stay in the host";
  EXPECT_EQ(delegate_.messages[0].window, one);
  EXPECT_EQ(delegate_.messages[0].text, "from one");
  EXPECT_EQ(delegate_.messages[1].window, two);
  EXPECT_EQ(delegate_.messages[1].text, "from two");

  const std::string origin = host_->app_origin();
  EXPECT_EQ(origin, "https://tivalona.localhost");
  runtime::AppResponse answer;
  answer.status = 201;
  answer.body = "{}";
  delegate_.app_pages[origin + "/data.json"] = answer;
  runtime::AppRequest request;
  request.url = origin + "/data.json";
  request.method = "GET";
  // The request goes to the delegate with the id of the window whose page made it, and the
  // delegate's answer comes back unchanged.
  const auto response = page(two).request(request);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 201);
  ASSERT_EQ(delegate_.app_requests.size(), 1u);
  EXPECT_EQ(delegate_.app_requests[0].first, two);
  request.url = origin + "/missing";
  // The delegate has no page at this address, and the web view gets no response in place of an
  // invented one.
  EXPECT_FALSE(page(two).request(request));

  page(one).drop({runtime::event::DropKind::kDrop, {"C:\\песня.mp3"}});
  ASSERT_EQ(delegate_.events_of<runtime::event::FileDrop>(one).size(), 1u);
  EXPECT_EQ(delegate_.events_of<runtime::event::FileDrop>(one)[0].paths,
            std::vector<std::string>{"C:\\песня.mp3"});
  EXPECT_EQ(host_->current_url(one), "https://player.example/webplayer/");
}

// ---- web view creation ----

TEST_F(HostTest, TheWebViewGetsWhatTheWindowsOptionsSayOfIt) {
  // Each option is set to something other than its default. The second window below takes the
  // defaults, so a value that is dropped, or carried over from the first window, shows up.
  runtime::WindowOptions options = sized(200, 150);
  options.user_agent = "Tivalona Test Agent";
  options.additional_browser_args = "--lang=ru";
  options.transparent = true;
  options.focus = false;
  options.file_drop_enabled = false;
  open(options, "https://tivalona.localhost/loader.html");
  open(sized(200, 150));
  ASSERT_EQ(webviews_.requested.size(), 2u);
  const host::win32::WebviewOptions& given = webviews_.requested[0];
  EXPECT_EQ(given.settings.start_url, "https://tivalona.localhost/loader.html");
  EXPECT_EQ(given.settings.scripts,
            (std::vector<std::string>{"window.first = 1;", "window.second = 2;"}));
  EXPECT_EQ(given.app_origin, "https://tivalona.localhost");
  EXPECT_EQ(given.user_agent, "Tivalona Test Agent");
  EXPECT_EQ(given.additional_browser_args, "--lang=ru");
  EXPECT_TRUE(given.transparent);
  EXPECT_FALSE(given.focus);
  EXPECT_FALSE(given.file_drop_enabled);
  const host::win32::WebviewOptions& defaults = webviews_.requested[1];
  // Left unset, these are passed on as absent, not as empty strings.
  EXPECT_FALSE(defaults.user_agent || defaults.additional_browser_args);
  EXPECT_FALSE(defaults.transparent);
  EXPECT_TRUE(defaults.focus && defaults.file_drop_enabled);

  // One profile folder for all, made before the first web view.
  ASSERT_TRUE(given.data_folder);
  EXPECT_EQ(given.data_folder, host::win32::data_folder_for(kIdentifier));
  EXPECT_EQ(defaults.data_folder, given.data_folder);
  // Looks at the disk, since the right path alone would not show that the folder has been created.
  const DWORD attributes = GetFileAttributesW(given.data_folder->c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// create_window returns just one result, although the web view may be ready at once or later,
// through the loop. The four cases combine both timings with success and failure, and the caller
// must not be able to tell the timings apart.
TEST_F(HostTest, CreationWaitsForTheWebViewAndCarriesItsFailure) {
  struct Case {
    FakeWebviews::Creation creation;
    bool succeeds;
  };
  for (const Case& c : {Case{FakeWebviews::Creation::kReadyLater, true},
                        Case{FakeWebviews::Creation::kReadyAtOnce, true},
                        Case{FakeWebviews::Creation::kFailLater, false},
                        Case{FakeWebviews::Creation::kFailAtOnce, false}}) {
    SCOPED_TRACE(int(c.creation));
    webviews_.creation = c.creation;
    webviews_.failure = "the runtime said no: 0x80070002";
    const int windows_before = count_host_windows();
    const std::size_t events_before = delegate_.events.size();
    runtime::WindowOptions options = sized(200, 150);
    auto created = host_->create_window(options, {"https://a.example/", {}});
    if (c.succeeds) {
      ASSERT_TRUE(created) << created.error();
      EXPECT_EQ(count_host_windows(), windows_before + 1);
      EXPECT_TRUE(IsWindowVisible(webviews_.live.back()->parent())) << "shown once ready";
      host_->destroy_window(*created);
      continue;
    }
    ASSERT_FALSE(created);
    // The web view's error is handed on word for word, so the caller sees the real reason.
    EXPECT_EQ(created.error(), "the runtime said no: 0x80070002");
    pump_pending();
    EXPECT_EQ(count_host_windows(), windows_before) << "no window outlives a failed creation";
    EXPECT_EQ(delegate_.events.size(), events_before) << "nor is anything reported of it";
  }
  // One ready and one failed case completed later; the other two must not have gone through the
  // loop.
  EXPECT_EQ(webviews_.completed_later, 2);
}

// Waiting for a web view means running the message loop inside create_window. Tasks that are
// already queued must be held back meanwhile, or one of them would run in the middle of the task
// that is creating the window.
TEST_F(HostTest, WorkPostedBeforeACreationRunsAfterIt) {
  webviews_.creation = FakeWebviews::Creation::kReadyLater;
  std::vector<std::string> order;
  host_->post([&] {
    order.push_back("create");
    ASSERT_TRUE(host_->create_window(sized(200, 150), {"https://a.example/", {}}));
    order.push_back("created");
  });
  // Queued before the creation starts, so it is at hand while the first task waits. Run too early,
  // it would stand between "create" and "created".
  host_->post([&] { order.push_back("next"); });
  ASSERT_TRUE(pump_until([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"create", "created", "next"}));
  EXPECT_EQ(webviews_.completed_later, 1) << "the web view completed through the loop";

  // From outside any task (the start-up window) as well.
  order.clear();
  host_->post([&] { order.push_back("posted"); });
  // This creation starts outside any task and still holds the queue back: "posted" comes after
  // "returned".
  ASSERT_TRUE(host_->create_window(sized(200, 150), {"https://a.example/", {}}));
  order.push_back("returned");
  ASSERT_TRUE(pump_until([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"returned", "posted"}));
  EXPECT_EQ(webviews_.completed_later, 2);
}

// ---- the queue ----

TEST_F(HostTest, PostedWorkRunsInOrderFromEveryThreadAndNoneIsLost) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  int total = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The threads only post. The tasks run on the thread that calls run(), so seen and total
        // need no lock. Each task copies t and i, as the loop variables change or end before it
        // runs.
        host_->post([&, t, i] {
          seen[t].push_back(i);
          // The last of the 4 * 500 = 2000 tasks ends the loop. If one were lost, the count would
          // not get there and run() would not return.
          if (++total == kThreads * kEach) host_->quit(5);
        });
      }
    });
  }
  EXPECT_EQ(host_->run(), 5);
  for (auto& worker : workers) worker.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t(kEach)) << "thread " << t;
    // Order is promised within one thread. How the threads' tasks mix is left open, which is why
    // each has a list of its own.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(HostTest, QuitBeforeRunEndsItAtOnceAndRunCanBeRunAgain) {
  // The request is remembered until run() starts, so a quit during start-up is not lost. Each run
  // uses its request up, or the second one would return 3 again.
  host_->quit(3);
  EXPECT_EQ(host_->run(), 3);
  host_->post([&] { host_->quit(4); });
  EXPECT_EQ(host_->run(), 4);
  // A quit from outside the host ends the loop with its code too.
  host_->post([] { PostQuitMessage(9); });
  EXPECT_EQ(host_->run(), 9);
}

// Neighbouring scripts for the same window are joined into one call, and other work between them
// ends the group. Here one() and two() go together, the empty task cuts, and three() goes alone.
TEST_F(HostTest, ScriptsPostedForAWindowKeepTheirOrderAndAreDroppedOnceItIsGone) {
  const WindowId window = open(sized(200, 150));
  const WindowId other = open(sized(200, 150));
  host_->post_script(window, host_->current_document(window), "one();");
  host_->post_script(window, host_->current_document(window), "two();");
  host_->post([] {});
  host_->post_script(window, host_->current_document(window), "three();");
  host_->post_script(other, host_->current_document(other), "elsewhere();");
  // The script for the other window was posted last, so its arrival shows that those before it
  // have run.
  ASSERT_TRUE(pump_until([&] { return page(other).scripts.size() == 1; }));
  const auto& scripts = page(window).scripts;
  ASSERT_EQ(scripts.size(), 2u) << "scripts with nothing between them go as one";
  EXPECT_LT(scripts[0].find("one();"), scripts[0].find("two();"));
  EXPECT_EQ(scripts[1], "three();");

  // The destruction is queued ahead of the script, so the window still exists when the script is
  // posted and is gone when its turn comes.
  host_->post([&] { host_->destroy_window(window); });
  host_->post_script(window, 1, "too_late();");
  host_->post_script(other, host_->current_document(other), "still_here();");
  ASSERT_TRUE(pump_until([&] { return page(other).scripts.size() == 2; }));
  // The window's page no longer exists, so the search goes through the list kept for all web views
  // together.
  for (const std::string& script : webviews_.all_scripts) {
    EXPECT_EQ(script.find("too_late"), std::string::npos);
  }
}

}  // namespace
}  // namespace shell::win32_test

namespace shell::win32_test {
namespace {

// The pointer moved and pressed from the X side, as a person would.
class PointerTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Lets go of the button and parks the pointer away from the windows at (100, 100). A button
    // left down by a failed test would otherwise turn the next move into a drag.
    ASSERT_TRUE(run_on_x_side("xdotool mouseup 1; xdotool mousemove 1 1"));
  }

  // A 400 x 300 window at (100, 100).
  WindowId open_at(bool decorations) {
    runtime::WindowOptions options = sized(400, 300);
    options.decorations = decorations;
    options.x = 100;
    options.y = 100;
    return open(options);
  }

  // Moves the pointer to client point (x, y) of the window and waits until
  // the page has had the move there.
  bool move_to(WindowId window, int x, int y) {
    POINT screen{x, y};
    // xdotool works in screen coordinates while the tests think in client ones. The frame of a
    // decorated window makes the two differ by more than the window's position.
    ClientToScreen(handle(window), &screen);
    if (!run_on_x_side("xdotool mousemove " + std::to_string(screen.x) + " " +
                       std::to_string(screen.y))) {
      return false;
    }
    FakeWebview& view = page(window);
    // The move travels through the X server and the message queue, so it is not there when the
    // command returns. Waiting for the exact point keeps an older move from being taken for this
    // one.
    return pump_until([&] { return view.last_move.x == x && view.last_move.y == y; });
  }

  static bool in_move_size(DWORD thread) {
    GUITHREADINFO info{};
    // The call fails unless the size is filled in. It can ask about another thread, which the
    // resize test needs: the asking thread is not the one that owns the window.
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMOVESIZE);
  }
};

TEST_F(PointerTest, MouseMovesInTheBorderBandSetTheResizeCursor) {
  const WindowId window = open_at(false);
  struct Case {
    int x, y;
    const wchar_t* cursor;
  };
  // The band is 5 pixels at 96 DPI: 0..4 and 395..399 across, 0..4 and
  // 295..299 down; corners before edges.
  for (const Case& c :
       {Case{397, 150, IDC_SIZEWE}, Case{395, 150, IDC_SIZEWE}, Case{2, 150, IDC_SIZEWE},
        Case{4, 150, IDC_SIZEWE}, Case{200, 1, IDC_SIZENS}, Case{200, 298, IDC_SIZENS},
        Case{1, 1, IDC_SIZENWSE}, Case{398, 297, IDC_SIZENWSE}, Case{398, 2, IDC_SIZENESW},
        Case{3, 296, IDC_SIZENESW}, Case{394, 150, IDC_ARROW}, Case{5, 150, IDC_ARROW},
        Case{200, 150, IDC_ARROW}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ASSERT_TRUE(move_to(window, c.x, c.y));
    // Loading a predefined cursor gives the same shared handle each time, so handles can be
    // compared. The points at 4 and 5 and at 394 and 395 check both sides of the band's edge.
    EXPECT_EQ(page(window).cursor_after_move, LoadCursorW(nullptr, c.cursor));
  }

  // A decorated window has the system's frame; its page keeps its cursor.
  const WindowId decorated = open_at(true);
  ASSERT_TRUE(move_to(decorated, 397, 150));
  EXPECT_EQ(page(decorated).cursor_after_move, LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(PointerTest, UndecoratedResizableWindowResizesFromItsRightBorder) {
  const WindowId window = open_at(false);
  const HWND w = handle(window);
  ASSERT_TRUE(move_to(window, 397, 150));
  const DWORD main_thread = GetCurrentThreadId();
  std::atomic<bool> done{false};
  std::atomic<bool> resizing{false};
  // The system's resize loop runs inside the main thread and does not return until the button is
  // released. The hand that moves and releases it therefore has to be another thread, or the test
  // would hang.
  std::thread hand([&] {
    run_on_x_side("xdotool mousedown 1");
    // The system's resize loop takes over once the page has reported the press.
    for (int i = 0; i < 500 && !in_move_size(main_thread); ++i) std::this_thread::sleep_for(10ms);
    resizing = in_move_size(main_thread);
    // Four steps of 20 pixels move the right border by 80, so the client width goes from 400 to
    // 480 while the height stays at 300.
    for (int step = 1; step <= 4; ++step) {
      run_on_x_side("xdotool mousemove_relative -- 20 0");
    }
    run_on_x_side("xdotool mouseup 1");
    done = true;
  });
  const bool finished = pump_until([&] { return done.load(); }, 30s);
  // Joined before the result is asserted: a failed assertion leaves the function, and destroying a
  // thread that has not been joined ends the program.
  hand.join();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(resizing) << "the press started the system's resize loop";
  EXPECT_EQ(page(window).presses, 1);
  ASSERT_TRUE(pump_until([&] { return client_size(w).cx == 480; }))
      << "width " << client_size(w).cx;
  EXPECT_EQ(client_size(w).cy, 300);
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{480, 300}));
}

// The same point as in the resize test, but in a window with a frame of its own. The host must
// leave the press alone here, so a page can use its edge for a scroll bar.
TEST_F(PointerTest, ADecoratedWindowLeavesABorderPressToThePage) {
  const WindowId window = open_at(true);
  const HWND w = handle(window);
  ASSERT_TRUE(move_to(window, 397, 150));
  ASSERT_TRUE(run_on_x_side("xdotool mousedown 1"));
  ASSERT_TRUE(pump_until([&] { return page(window).presses == 1; }));
  // Every move reaches the page, which holds the mouse: nobody took it over.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(run_on_x_side("xdotool mousemove_relative -- -20 0"));
    // The page should see 377, 357 and 337 in turn. In a resize loop the system would hold the
    // mouse and these moves would not arrive.
    ASSERT_TRUE(pump_until([&] { return page(window).last_move.x == 397 - 20 * i; }))
        << "move " << i;
  }
  ASSERT_TRUE(run_on_x_side("xdotool mouseup 1"));
  pump_pending();
  EXPECT_EQ(client_size(w).cx, 400);
}

// Which resize a press in the band asks the system for, read off the queue
// before the system acts on it. (Wine leaves maximising to a window manager,
// which Xvfb does not run, so a maximised window cannot be reached with the
// real pointer; the cursor is placed from this side instead.)
TEST_F(PointerTest, APressInTheBandAsksForAResizeOnlyWhereTheSystemDrawsNoFrame) {
  struct Case {
    const char* name;
    void (*set)(runtime::WindowOptions&);
    std::optional<runtime::WindowCommand> then;
    POINT at;  // client coordinates
    std::optional<LRESULT> hit;
  };
  const RECT work = work_area();
  // Two pixels in from the right edge of a window that fills the work area, so the point lies in
  // the band and would ask for a resize if the state were not taken into account.
  const int right = work.right - work.left - 2;
  const std::vector<Case> cases = {
      {"undecorated, right edge",
       [](runtime::WindowOptions& o) { o.decorations = false; },
       {},
       {398, 150},
       HTRIGHT},
      {"undecorated, bottom left corner",
       [](runtime::WindowOptions& o) { o.decorations = false; },
       {},
       {1, 298},
       HTBOTTOMLEFT},
      {"undecorated, top",
       [](runtime::WindowOptions& o) { o.decorations = false; },
       {},
       {200, 0},
       HTTOP},
      {"undecorated, inside",
       [](runtime::WindowOptions& o) { o.decorations = false; },
       {},
       {200, 150},
       std::nullopt},
      {"decorated", [](runtime::WindowOptions&) {}, {}, {398, 150}, std::nullopt},
      {"undecorated, not resizable",
       [](runtime::WindowOptions& o) {
         o.decorations = false;
         o.resizable = false;
       },
       {},
       {398, 150},
       std::nullopt},
      {"undecorated, maximised",
       [](runtime::WindowOptions& o) { o.decorations = false; },
       runtime::WindowCommand{cmd::Maximize{}},
       {right, 150},
       std::nullopt},
      {"undecorated, full screen",
       [](runtime::WindowOptions& o) { o.decorations = false; },
       runtime::WindowCommand{cmd::SetFullscreen{true}},
       {right, 150},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime::WindowOptions options = sized(400, 300);
    options.x = 100;
    options.y = 100;
    c.set(options);
    const WindowId window = open(options);
    if (c.then) apply(window, *c.then);
    const HWND w = handle(window);
    POINT screen = c.at;
    ClientToScreen(w, &screen);
    ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
    // Empties the queue first, so that a message found below can only come from the press that
    // follows.
    pump_pending();
    page(window).post(std::string(host::win32::kLeftMouseDown));
    MSG message{};
    // Looks for this one message and takes it out of the queue. If it were dispatched, the system
    // would start its resize loop with no button held, and the test would be caught in it.
    const bool asked = PeekMessageW(&message, w, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE);
    EXPECT_EQ(asked, c.hit.has_value());
    if (asked && c.hit) {
      EXPECT_EQ(LRESULT(message.wParam), *c.hit);
      // The message carries screen coordinates, as the system expects for a press outside the
      // client area; client ones would start the resize from the wrong point.
      EXPECT_EQ(GET_X_LPARAM(message.lParam), screen.x);
      EXPECT_EQ(GET_Y_LPARAM(message.lParam), screen.y);
    }
    host_->destroy_window(window);
  }
}

}  // namespace
}  // namespace shell::win32_test
