// The production executable from outside: the one hidden loader window, the
// exit statuses, start-up failures, and what the loader looks like.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLoaderTitle = "Тивалона | Клиент";

class StartupTest : public testing::Test {
 protected:
  std::unique_ptr<ChildProcess> start(ProcessOptions options = {},
                                      const char* program = TIVALONA_EXECUTABLE) {
    if (!options.environment.count("XDG_DATA_HOME")) {
      options.environment["XDG_DATA_HOME"] = data_home_.path();
    }
    options.output_file = logs_.path() + "/output";
    return std::make_unique<ChildProcess>(std::vector<std::string>{program}, options);
  }

  std::vector<X11Window> top_level_windows(pid_t pid) {
    std::vector<X11Window> out;
    for (X11Window& window : display_.windows_of(pid)) {
      if (window.top_level) out.push_back(window);
    }
    return out;
  }

  std::optional<X11Window> wait_for_loader(pid_t pid) {
    std::optional<X11Window> found;
    eventually(
        [&] {
          for (X11Window& window : top_level_windows(pid)) {
            if (window.title == kLoaderTitle) found = window;
          }
          return found.has_value();
        },
        30s);
    return found;
  }

  TempDir data_home_;
  TempDir logs_;
  X11Display display_;
};

TEST_F(StartupTest, OpensExactlyOneHiddenLoaderWindowAndExitsWithZeroWhenItCloses) {
  auto client = start();
  auto loader = wait_for_loader(client->pid());
  ASSERT_TRUE(loader) << client->output();
  EXPECT_EQ(top_level_windows(client->pid()).size(), 1u);
  EXPECT_EQ(loader->width, 300);
  EXPECT_EQ(loader->height, 300);
  EXPECT_FALSE(loader->mapped);

  display_.request_close(loader->id);
  EXPECT_EQ(client->wait(30s), 0) << client->output();
}

TEST_F(StartupTest, WithoutADisplayStartUpFailsWithStatus101) {
  ProcessOptions options;
  options.environment["DISPLAY"] = std::nullopt;
  options.environment["WAYLAND_DISPLAY"] = std::nullopt;
  auto client = start(options);
  EXPECT_EQ(client->wait(30s), 101);
  EXPECT_EQ(client->output().rfind("error while running application: ", 0), 0u) << client->output();
}

// The data folder's parent is a file, which fails for root as well: start-up
// ends with the system's text, and nothing is written in the user's folders
// (home, data, cache, configuration, state).
TEST_F(StartupTest, AnUncreatableDataFolderFailsStartUpWithTheSystemsText) {
  const std::filesystem::path home = data_home_.path();
  const std::string blocker = (home / "file").string();
  { std::ofstream(blocker) << "not a folder"; }
  ProcessOptions options;
  options.environment["XDG_DATA_HOME"] = blocker;
  options.environment["HOME"] = home.string();
  for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    options.environment[name] = (home / name).string();
  }
  auto client = start(options);
  EXPECT_EQ(client->wait(30s), 101);
  EXPECT_NE(client->output().find(
                "error while running application: failed to create webview: Not a directory"),
            std::string::npos)
      << client->output();
  EXPECT_TRUE(top_level_windows(client->pid()).empty());

  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    written.push_back(entry.path().lexically_relative(home).string());
  }
  EXPECT_EQ(written, std::vector<std::string>{"file"});
  std::ifstream in(blocker);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a folder");
}

// The loader shows the product's gradient: pink-red on the left, violet on the
// right, with the logo and the word in the middle.
TEST_F(StartupTest, LoaderWindowShowsTheGradient) {
  WindowManager window_manager;
  auto client = start({}, TIVALONA_LOADER_SHOWN);
  auto loader = wait_for_loader(client->pid());
  ASSERT_TRUE(loader) << client->output();
  const std::string shot = std::string(TIVALONA_E2E_OUTPUT) + "/loader-screen.png";
  auto near = [](std::optional<std::array<int, 3>> rgb, std::array<int, 3> want, int tolerance) {
    if (!rgb) return false;
    for (int i = 0; i < 3; ++i) {
      if (std::abs((*rgb)[i] - want[i]) > tolerance) return false;
    }
    return true;
  };
  std::optional<X11Window> shown;
  ASSERT_TRUE(eventually(
      [&] {
        shown = display_.find_by_title(kLoaderTitle);
        if (!shown || !shown->mapped || !save_screenshot(shot)) return false;
        // Lower-left corner: near the start colour #d53e87; upper-right: near #583a88.
        return near(pixel_of(shot, shown->x + 5, shown->y + 295), {0xd5, 0x3e, 0x87}, 40) &&
               near(pixel_of(shot, shown->x + 295, shown->y + 5), {0x58, 0x3a, 0x88}, 40);
      },
      30s))
      << "see " << shot;
  // The middle holds the logo and the text, not the bare gradient.
  const auto middle = pixel_of(shot, shown->x + 150, shown->y + 110);
  ASSERT_TRUE(middle);
  EXPECT_FALSE(near(middle, {0x74, 0x4d, 0xb3}, 30)) << "see " << shot;
  const std::string crop = std::string(TIVALONA_E2E_OUTPUT) + "/loader.png";
  run_and_read({"convert", shot, "-crop",
                "300x300+" + std::to_string(shown->x) + "+" + std::to_string(shown->y), crop});
  // Not resizable: the smallest and the largest size are the same.
  EXPECT_EQ(shown->min_size, (std::pair{300, 300}));
  EXPECT_EQ(shown->max_size, (std::pair{300, 300}));
  display_.request_close_through_manager(shown->id);
  EXPECT_EQ(client->wait(30s), 0);
}

}  // namespace
}  // namespace shell::e2e
