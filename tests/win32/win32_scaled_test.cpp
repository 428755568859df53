// The Win32 backend on a display of 144 DPI (scale factor 1.5): what pages
// give in logical pixels is scaled, what the window reports is physical, and
// the border band grows with the scale. Run with TIVALONA_WINE_DPI=144.

#include <windows.h>
// After windows.h.
#include <windowsx.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/host/win32/win32_host.hpp"
#include "tests/win32/support/fake_webview.hpp"
#include "tests/win32/support/loop.hpp"
#include "tests/win32/support/recording_delegate.hpp"

namespace shell::win32_test {
namespace {

namespace cmd = runtime::command;

// Gives each test a fresh host. The fakes are declared before host_ and so outlive it: members are
// destroyed in reverse order, and the host was given the factory of webviews_ and a pointer to
// delegate_.
class ScaledTest : public testing::Test {
 protected:
  void SetUp() override {
    auto host = host::win32::create_win32_host(
        {"ru.tivalona.win32-test", "Тивалона", {}, webviews_.factory()});
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    host_->set_delegate(&delegate_);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // The pixel numbers in the tests hold at this resolution only. A failed assertion in SetUp
    // makes GoogleTest skip the test body.
    ASSERT_EQ(dpi, 144) << "run with TIVALONA_WINE_DPI=144";
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, so host_ may be null here. Detaching the delegate
    // first keeps it from hearing what the host does while it is destroyed.
    if (host_) host_->set_delegate(nullptr);
    host_.reset();
  }

  WindowId open(runtime::WindowOptions options) {
    auto id = host_->create_window(options, {"https://a.example/", {}});
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
  }
  // Goes by the newest live webview, so it means the window opened last and needs an open() that
  // succeeded.
  HWND handle() const { return webviews_.live.back()->parent(); }
  runtime::WindowState state(WindowId window) const { return *host_->window_state(window); }
  void apply(WindowId window, const runtime::WindowCommand& command) {
    ASSERT_TRUE(host_->apply(window, command));
  }

  FakeWebviews webviews_;
  RecordingDelegate delegate_;
  std::unique_ptr<runtime::Host> host_;
};

TEST_F(ScaledTest, LogicalPixelsAreScaledAndAnswersArePhysical) {
  runtime::WindowOptions options;  // 800 x 600
  options.x = 100;
  options.y = 80;
  const WindowId window = open(options);
  const runtime::WindowState s = state(window);
  EXPECT_EQ(s.scale_factor, 1.5);
  EXPECT_EQ(s.inner_size, (runtime::PhysicalSize{1200, 900}));
  EXPECT_EQ(s.outer_position, (runtime::PhysicalPosition{150, 120}));
  RECT client{};
  GetClientRect(handle(), &client);
  EXPECT_EQ(client.right, 1200);
  EXPECT_EQ(client.bottom, 900);

  apply(window, cmd::SetSize{runtime::LogicalSize{320, 240}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{480, 360}));
  // 301 physical pixels are 200.67 logical ones: the exact answer shows that a physical size is
  // not rounded to whole logical pixels on the way.
  apply(window, cmd::SetSize{runtime::PhysicalSize{500, 301}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{500, 301}));
  apply(window, cmd::SetPosition{runtime::LogicalPosition{20, 30}});
  EXPECT_EQ(state(window).outer_position, (runtime::PhysicalPosition{30, 45}));
  apply(window, cmd::SetPosition{runtime::PhysicalPosition{21, 31}});
  EXPECT_EQ(state(window).outer_position, (runtime::PhysicalPosition{21, 31}));

  // Limits given in either unit hold in logical pixels.
  apply(window, cmd::SetMinSize{runtime::LogicalSize{300, 200}});
  // 10 x 10 logical is 15 x 15 physical, below the minimum, so the window stops at 300 x 200
  // logical, which is 450 x 300.
  apply(window, cmd::SetSize{runtime::LogicalSize{10, 10}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{450, 300}));
  // The window is still 450 x 300, now below the minimum, and has to grow at once without another
  // SetSize.
  apply(window, cmd::SetMinSize{runtime::PhysicalSize{600, 330}});
  EXPECT_EQ(state(window).inner_size, (runtime::PhysicalSize{600, 330}));

  const auto monitors = host_->available_monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].scale_factor, 1.5);
  EXPECT_EQ(monitors[0].size, (runtime::PhysicalSize{1280, 1024}));
}

TEST_F(ScaledTest, TheBorderBandIsFiveLogicalPixelsRoundedDown) {
  runtime::WindowOptions options;
  options.decorations = false;
  options.width = 200;  // 300 physical pixels
  options.height = 200;
  options.x = 100;
  options.y = 100;
  open(options);
  // 5 x 144 / 96 = 7.5: a band of 7 pixels, 293..299 across.
  for (const auto& [x, hit] : {std::pair{299, true}, std::pair{293, true}, std::pair{292, false}}) {
    SCOPED_TRACE(x);
    // Half way down the 300 pixel height, far from the corners, so that a hit means the right edge
    // alone.
    POINT screen{x, 150};
    ClientToScreen(handle(), &screen);
    ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
    pump_pending();
    // The message is the same for each x; the position reaches the host only through the cursor,
    // which therefore has to be set first.
    webviews_.in(handle())->post(std::string(host::win32::kLeftMouseDown));
    MSG message{};
    // Taking the message out of the queue keeps it from being dispatched, which would start the
    // system's sizing loop, and leaves nothing over for the next x.
    const bool asked =
        PeekMessageW(&message, handle(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE);
    EXPECT_EQ(asked, hit);
    if (asked) {
      EXPECT_EQ(message.wParam, WPARAM(HTRIGHT));
    }
  }
}

}  // namespace
}  // namespace shell::win32_test
