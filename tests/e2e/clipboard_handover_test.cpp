// The loader's clipboard hand-over as the shown player page sees it: the
// player's own clipboard functions, once handed over, reach the system
// clipboard that other programs read.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "shell/support/json_value.hpp"
#include "tests/e2e/support/player_service.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/screen.hpp"
#include "tests/e2e/support/test_player.hpp"
#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;

// The value of the first report named `what`, once it has come.
std::optional<std::string> wait_report(const PlayerService& player, const std::string& what) {
  std::optional<std::string> value;
  eventually(
      [&] {
        for (const PlayerReport& report : player.reports()) {
          if (report.what == what) value = report.value;
        }
        return value.has_value();
      },
      20s);
  return value;
}

const testing::Environment* const kScreen =
    testing::AddGlobalTestEnvironment(new ScreenEnvironment);

TEST(ClipboardHandOver, ThePlayersClipboardFunctionsReachTheSystemClipboard) {
  TempDir data_home;
  TempDir logs;
  X11Display display;
  // A player that says it is ready as soon as each of its pages has loaded,
  // so the page on screen is one the loader handed the clipboard to (a probe
  // cycle's reload would replace the page it handed it to).
  PlayerBehaviour behaviour;
  behaviour.raises_on_load = {"true"};
  PlayerService player(kTestPlayerPort, behaviour);
  ProcessOptions options;
  options.environment["XDG_DATA_HOME"] = data_home.path();
  options.output_file = logs.path() + "/output";
  ChildProcess client({TIVALONA_TEST_EXECUTABLE}, options);
  ASSERT_TRUE(eventually(
      [&] {
        for (const X11Window& window : display.windows_of(client.pid())) {
          if (window.top_level && window.mapped && window.width == 800) return true;
        }
        return false;
      },
      60s))
      << client.output();

  // A reload the first probe cycle posted may still replace the page: wait
  // until the last page requested has loaded and no other follows.
  ASSERT_TRUE(eventually(
      [&] {
        const std::size_t loads = player.loads().size();
        std::this_thread::sleep_for(1500ms);
        bool loaded = false;
        for (const PlayerReport& report : player.reports()) {
          if (report.what == "loaded" && std::size_t(report.load) == loads) loaded = true;
        }
        return loaded && player.loads().size() == loads;
      },
      30s));

  const std::string text = "Тивалона ♪ 'буфер'";
  player.run_in_page(
      "const say = (what, value) => navigator.sendBeacon('/report', '0\\n' + what + '\\n' + "
      "value);"
      "say('handed', navigator.clipboard.writeText === window.__BRIDGE__.clipboard.writeText);"
      "navigator.clipboard.writeText(" +
      support::Json(text).dump() +
      ").then(() => navigator.clipboard.readText())"
      ".then((t) => say('read', t), (e) => say('read', 'failed: ' + e));");
  EXPECT_EQ(wait_report(player, "handed"), "true");
  EXPECT_EQ(wait_report(player, "read"), text);
  EXPECT_EQ(run_and_read({"xclip", "-o", "-selection", "clipboard"}), text);
}

}  // namespace
}  // namespace shell::e2e
