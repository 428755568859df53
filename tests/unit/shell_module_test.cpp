/*
 * Sends messages to the `Shell` module and compares what the fixture's host records: `opened` for
 * addresses given to the system's handler, `started` for programs run with an address. An `open`
 * message without `with` takes the first path and one with it the second, and both need an address
 * that fits the pattern. The commands for running programs and handling their processes are
 * refused outright.
 */
#include <gtest/gtest.h>

#include "shell/bridge/refusal_texts.hpp"
#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

using ShellModuleTest = BridgeFixture;

// Compared as a whole, so it must change together with the pattern, which the regex tests also
// hold as a copy.
constexpr const char* kPatternRefusal =
    "shell error: failed to open: Scoped command argument at position 0 was found, but failed "
    "regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";

std::string open_message(const std::string& path) {
  support::Json message = {{"cmd", "open"}, {"path", path}};
  return message.dump();
}

TEST_F(ShellModuleTest, AddressesMatchingTheOpenPatternGoToTheSystemsHandler) {
  auto main = open("main", "https://player.example/webplayer/");
  const std::vector<std::string> accepted = {
      "https://ab",
      "http://a.b",
      "https://player.example/track?id=1#t",
      "mailto:ab",
      "mailto:user@example.com",
      "tel:12",
      "tel:89001234567",
      "https://пример.рф/путь",  // \w is a letter of any script
      "https://_x",
      "https://ab\nfile:///etc",  // the match need not reach the end
  };
  // Callback ids go up by two, like the page's own, where an invoke takes one id for success and
  // the next for failure.
  std::uint32_t callback = 10;
  for (const auto& address : accepted) {
    call_module(main, "Shell", open_message(address), callback);
    EXPECT_EQ(resolved(main, callback), support::Json(nullptr)) << address;
    callback += 2;
  }
  // Comparing the whole list shows that addresses arrive in order and unaltered, even the one with
  // a line break.
  EXPECT_EQ(host_.opened, accepted);
  EXPECT_TRUE(host_.started.empty());
  EXPECT_EQ(host_.calls_off_main_thread, 0);
}

TEST_F(ShellModuleTest, AddressesOutsideThePatternAreRefusedWithThePatternsText) {
  auto main = open("main", "https://player.example/webplayer/");
  // Apart from the first, these fail on a missing, unlisted or upper-case scheme, on a leading
  // space, or for want of a word character right after the prefix, as with `+` and `-`.
  const std::vector<std::string> refused = {
      "https://a",  // one word character, then nothing for ".+"
      "ftp://files.example/a",
      "file:///etc/passwd",
      "player.example",
      "tel:+79001234567",
      "mailto:",
      "HTTPS://example.com",
      " https://example.com",
      "javascript:alert(1)",
      "https://-example.com",
      "",
  };
  std::uint32_t callback = 10;
  for (const auto& address : refused) {
    call_module(main, "Shell", open_message(address), callback);
    EXPECT_EQ(rejected(main, callback), kPatternRefusal) << address;
    callback += 2;
  }
  EXPECT_TRUE(host_.opened.empty());
}

TEST_F(ShellModuleTest, WithStartsTheNamedProgramWithTheAddressAsItsOnlyArgument) {
  auto loader = open("loader");
  // Names are compared without regard to case. `chrome` and `google chrome` both start
  // `google-chrome`; the other names here are the program's own.
  struct Case {
    const char* with;
    const char* program;
  } cases[] = {
      {"firefox", "firefox"},
      {"Firefox", "firefox"},
      {"FIREFOX", "firefox"},
      {"chrome", "google-chrome"},
      {"google chrome", "google-chrome"},
      {"Google Chrome", "google-chrome"},
      {"chromium", "chromium"},
      {"xdg-open", "xdg-open"},
      {"gio", "gio"},
      {"open", "open"},
      {"start", "start"},
      {"gnome-open", "gnome-open"},
      {"kde-open", "kde-open"},
      {"wslview", "wslview"},
      {"safari", "safari"},
  };
  // Spaces, quotes, `$()`, `;`, `|` and backticks would be split or expanded by a command shell.
  // The address must reach the program as one unchanged argument; it passes the pattern because
  // only its start is checked.
  const std::string address = "https://ab.example/$(touch /tmp/x);a|b `id` 'q' \"r\"";
  std::uint32_t callback = 10;
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& c : cases) {
    support::Json message = {{"cmd", "open"}, {"path", address}, {"with", c.with}};
    call_module(loader, "Shell", message.dump(), callback);
    EXPECT_EQ(resolved(loader, callback), support::Json(nullptr)) << c.with;
    expected.emplace_back(c.program, address);
    callback += 2;
  }
  EXPECT_EQ(host_.started, expected);
  EXPECT_TRUE(host_.opened.empty());

  // A null `with` is the same as none.
  call_module(loader, "Shell", R"({"cmd":"open","path":"https://ab","with":null})", callback);
  EXPECT_EQ(resolved(loader, callback), support::Json(nullptr));
  EXPECT_EQ(host_.opened, std::vector<std::string>{"https://ab"});
}

TEST_F(ShellModuleTest, RefusalsCheckTheProgramNameFirstAndReportTheSystemsRefusal) {
  auto loader = open("loader");
  expect_refusals(
      loader, "Shell",
      {
          {R"({"cmd":"open","path":"https://ab","with":"Opera"})", "unknown program name: Opera"},
          // The name is checked before the address.
          {R"({"cmd":"open","path":"ftp://x","with":"Safari "})", "unknown program name: Safari "},
          {R"({"cmd":"open","path":"ftp://x","with":"firefox"})", kPatternRefusal},
          {R"({"cmd":"open"})", "missing field `path`"},
          {R"({"cmd":"open","path":7})",
           "invalid type: integer `7`, expected a string in field `path`"},
          {R"({"cmd":"open","path":"https://ab","with":1})",
           "invalid type: integer `1`, expected a string in field `with`"},
          {R"({"cmd":"launch","path":"https://ab"})",
           "unknown variant `launch`, expected one of `open`, `execute`, `executeAndReturn`, "
           "`stdinWrite`, `killChild`"},
      });
  EXPECT_TRUE(host_.opened.empty());
  EXPECT_TRUE(host_.started.empty());

  // From here the host fails both ways of opening. The `mailto:` case goes to the system's handler
  // and the `tel:` case to a program, and both report the failure in the same words.
  host_.open_failure = "Operation not supported";
  const std::string io_error =
      "shell error: failed to open: Scoped shell IO error: Operation not supported";
  expect_refusals(loader, "Shell",
                  {{R"({"cmd":"open","path":"mailto:someone"})", io_error},
                   {R"({"cmd":"open","path":"tel:123","with":"gio"})", io_error}});
}

TEST_F(ShellModuleTest, RunningProgramsIsRefusedWhateverTheArguments) {
  auto main = open("main", "https://player.example/webplayer/");
  // Missing and wrongly typed fields get this same text, so the refusal comes before the arguments
  // are checked, unlike `open`, which reports them.
  const std::string refusal = bridge::permission_text("shell > execute or shell > sidecar");
  expect_refusals(
      main, "Shell",
      {
          {R"({"cmd":"execute","program":"sh","args":["-c","touch /tmp/x"],"onEventFn":1})",
           refusal},
          {R"({"cmd":"execute"})", refusal},
          {R"({"cmd":"execute","program":5})", refusal},
          {R"({"cmd":"executeAndReturn","program":"ls","args":[],"options":{"sidecar":true}})",
           refusal},
          {R"({"cmd":"stdinWrite","pid":1,"buffer":"x"})", refusal},
          {R"({"cmd":"killChild","pid":"not a number"})", refusal},
      });
  EXPECT_TRUE(host_.started.empty());
}

}  // namespace
}  // namespace shell::testing
