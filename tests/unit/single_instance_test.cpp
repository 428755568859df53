// One client per user and data folder, above the host: the instance name,
// what a start does with each answer of the host, and which window a later
// start brings forward.

#include "shell/runtime/instance_decision.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/fake_host.hpp"

namespace shell::testing {
namespace {

using runtime::InstanceRole;
using runtime::WindowId;

// A D-Bus well-known name: two or more non-empty elements of letters,
// digits and "_", none starting with a digit, at most 255 characters.
bool valid_bus_name(const std::string& name) {
  // The empty name is turned away here. The 255 limit counts bytes, the length D-Bus itself
  // limits.
  if (name.empty() || name.size() > 255) return false;
  int elements = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    // For the last element dot is npos, so dot - start is a huge count that substr cuts down to
    // the end of the string.
    const std::string element = name.substr(start, dot - start);
    // The empty test must come first, since element[0] is looked at next. It catches a leading
    // dot, a doubled dot and a trailing one: for "a." start becomes 2, the size of the name, and
    // substr gives "".
    if (element.empty() || (element[0] >= '0' && element[0] <= '9')) return false;
    for (char c : element) {
      // isalnum is undefined for negative values, and the bytes of a non-ASCII letter are negative
      // where char is signed, hence the cast.
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    ++elements;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return elements >= 2;
}

TEST(InstanceName, IsTheIdentifierAndAStableHashOfTheFolder) {
  // Pinned: a client of an older build must find a newer start's name.
  EXPECT_EQ(runtime::instance_name("ru.tivalona.player", ""),
            "ru.tivalona.player.icbf29ce484222325");
  // Two separate calls must agree: a name that varied from call to call would hide a running
  // client from the next start.
  EXPECT_EQ(
      runtime::instance_name("ru.tivalona.player", "/home/u/.local/share/ru.tivalona.player"),
      runtime::instance_name("ru.tivalona.player", "/home/u/.local/share/ru.tivalona.player"));

  // Folders a byte apart, one a prefix of the other, or differing only in
  // a non-ASCII letter are different clients.
  const std::vector<std::string> folders = {
      "/home/u/.local/share/ru.tivalona.player",
      "/home/u/.local/share/ru.tivalona.playes",
      "/home/u/.local/share/ru.tivalona.player/",
      "/home/v/.local/share/ru.tivalona.player",
      "/home/юля/data/ru.tivalona.player",
      "/home/юлю/data/ru.tivalona.player",
      "",
  };
  // Each new name is compared with all the earlier ones, so the seven folders give 21 comparisons
  // and no pair is left out.
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    const std::string name = runtime::instance_name("ru.tivalona.player", folder);
    EXPECT_TRUE(valid_bus_name(name)) << name;
    // rfind with position 0 can only match at the start, so this is a "starts with" test. The "i"
    // opens the last element, which keeps it valid when the hash that follows begins with a digit.
    EXPECT_EQ(name.rfind("ru.tivalona.player.i", 0), 0u) << name;
    for (const std::string& other : names) EXPECT_NE(name, other) << folder;
    names.push_back(name);
  }
}

// The prefixes show how an identifier is mended: a character outside the allowed set becomes "_",
// an element starting with a digit gets "_" in front, and empty elements are dropped. Replacement
// goes byte by byte, so the five Cyrillic letters of "плеер", two bytes each in UTF-8, give ten
// underscores.
TEST(InstanceName, AnyIdentifierGivesAValidBusName) {
  struct Case {
    const char* identifier;
    const char* prefix;
  } cases[] = {
      {"ru.tivalona.player", "ru.tivalona.player.i"},
      {"com.example-shop.app", "com.example_shop.app.i"},
      {"2go.9lives", "_2go._9lives.i"},
      {".a..b.", "a.b.i"},
      {"плеер", "__________.i"},
      {"", "i"},  // a single element: the one name no backend can use
  };
  for (const Case& c : cases) {
    const std::string name = runtime::instance_name(c.identifier, "/data");
    EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << c.identifier << " -> " << name;
    // The hash adds exactly 16 characters whatever the folder: "a.b.i" has 5, so that name has 21.
    EXPECT_EQ(name.size(), std::string(c.prefix).size() + 16) << name;
    // The empty identifier leaves only the "i" element, which valid_bus_name rejects for want of a
    // second one, so just its prefix and length are checked.
    if (*c.identifier) {
      EXPECT_TRUE(valid_bus_name(name)) << c.identifier << " -> " << name;
    }
  }
}

// "label:Command" for each command the host was given, then forgets them.
std::vector<std::string> take_applied(FakeHost& host, const runtime::Application& application) {
  // applied and applied_to run in parallel: entry i of one is the command, entry i of the other
  // the window it went to.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < host.applied.size(); ++i) {
    // A command that is not named below stays "other", so an unexpected one still shows up in the
    // comparison instead of vanishing.
    std::string name = "other";
    std::visit(
        [&](const auto& command) {
          using C = std::decay_t<decltype(command)>;
          namespace cmd = runtime::command;
          if constexpr (std::is_same_v<C, cmd::Unminimize>) name = "Unminimize";
          if constexpr (std::is_same_v<C, cmd::Show>) name = "Show";
          if constexpr (std::is_same_v<C, cmd::SetFocus>) name = "SetFocus";
        },
        host.applied[i]);
    // The looked-up window is dereferenced unchecked, so every window that got a command must
    // still exist in the application when this runs.
    out.push_back(application.window_by_id(host.applied_to[i])->label + ":" + name);
  }
  // Both lists are cleared together, or their indices would no longer match on the next call.
  host.applied.clear();
  host.applied_to.clear();
  return out;
}

class SingleInstance : public ::testing::Test {
 protected:
  // The members, application_ included, are already built when this body runs. The identifier and
  // folder set here therefore count in a claim only as far as the application reads them through
  // config_ and host_ later on.
  SingleInstance() {
    config_.identifier = "ru.tivalona.player";
    host_.profile_folder = "/home/u/.local/share/ru.tivalona.player";
  }

  // Claims with "main" as the window to bring forward and "loader" as the one standing in for it.
  // Tests call it before opening windows, as a real start would.
  runtime::InstanceDecision claim() {
    return runtime::claim_single_instance(application_, {"main", "loader"});
  }

  // A window as a page left it: shown or hidden, minimised or not.
  WindowId open(const std::string& label, bool visible, bool minimized = false) {
    runtime::WindowOptions options;
    options.label = label;
    options.visible = visible;
    auto id = application_.create_window(options);
    EXPECT_TRUE(id) << id.error();
    // The state is written straight into the fake window, so no Minimize command is sent that
    // would have to be cleared from the host's record.
    host_.window(*id)->state.minimized = minimized;
    return *id;
  }

  // The order matters: application_ is constructed from config_ and host_, so both must be
  // declared before it, and they are then destroyed after it.
  runtime::ShellConfig config_;
  FakeHost host_;
  runtime::Application application_{config_, host_, "key"};
};

TEST_F(SingleInstance, EachAnswerOfTheHostDecidesWhetherThisStartOpensItsWindows) {
  struct Case {
    const char* what;
    InstanceRole role;
    std::optional<std::string> failure;
    bool open_windows;
    const char* note;  // a part of it; "" for none
  } cases[] = {
      {"alone", InstanceRole::kPrimary, std::nullopt, true, ""},
      {"handed over", InstanceRole::kSecondary, std::nullopt, false, ""},
      {"holder stuck", InstanceRole::kUnanswered, std::nullopt, false, "did not answer in time"},
      {"no mechanism", InstanceRole::kPrimary, "no bus and no lock", true,
       "(no bus and no lock): this start runs on its own"},
  };
  // Every case gets its own host and application, so a claim or note cannot leak into the next
  // one. Role and failure are set before the claim, because the claim is what asks for them.
  for (const Case& c : cases) {
    FakeHost host;
    host.profile_folder = "/home/u/.local/share/ru.tivalona.player";
    host.claim_role = c.role;
    host.claim_failure = c.failure;
    runtime::Application application(config_, host, "key");
    const runtime::InstanceDecision decision =
        runtime::claim_single_instance(application, {"main", "loader"});
    EXPECT_EQ(decision.open_windows, c.open_windows) << c.what;
    // With no note expected, decision.note must be exactly empty; otherwise the given part has to
    // occur somewhere in it. Searching for "" would match any note and prove nothing.
    if (*c.note) {
      EXPECT_NE(decision.note.find(c.note), std::string::npos) << c.what << ": " << decision.note;
    } else {
      EXPECT_EQ(decision.note, "") << c.what;
    }
    // The name claimed is the identifier's for the host's folder.
    EXPECT_EQ(host.claimed_instance,
              runtime::instance_name("ru.tivalona.player", *host.profile_folder))
        << c.what;
    // Claiming alone must not send a window command, whichever role comes back.
    EXPECT_TRUE(host.applied.empty()) << c.what;
  }
}

// Without a folder the claim still goes ahead, under the name an empty folder gives, so such
// starts still meet each other.
TEST_F(SingleInstance, AHostThatNamesNoFolderStillClaimsOneName) {
  host_.profile_folder.reset();
  EXPECT_TRUE(claim().open_windows);
  EXPECT_EQ(host_.claimed_instance, runtime::instance_name("ru.tivalona.player", ""));
}

// What a later start brings forward, at each point of the client's life.
TEST(SingleInstanceForward, ThePlayerOnceOnScreenElseTheLoader) {
  using Shape = std::optional<std::pair<bool, bool>>;  // none, or {visible, minimised}
  struct Case {
    const char* when;
    Shape loader;
    Shape main;
    std::vector<std::string> applied;
  } cases[] = {
      {"the loader's page still loading",
       std::pair{false, false},
       std::nullopt,
       {"loader:Show", "loader:SetFocus"}},
      {"the player loading behind the loader",
       std::pair{true, false},
       std::pair{false, false},
       {"loader:SetFocus"}},
      {"both hidden: the loader not shown yet",
       std::pair{false, false},
       std::pair{false, false},
       {"loader:Show", "loader:SetFocus"}},
      {"the player shown, the loader hidden",
       std::pair{false, false},
       std::pair{true, false},
       {"main:SetFocus"}},
      {"the player minimised",
       std::pair{false, false},
       std::pair{true, true},
       {"main:Unminimize", "main:SetFocus"}},
      {"the player hidden while minimised",
       std::pair{false, false},
       std::pair{false, true},
       {"main:Unminimize", "main:Show", "main:SetFocus"}},
      {"both shown for a moment",
       std::pair{true, false},
       std::pair{true, false},
       {"main:SetFocus"}},
      {"the loader gone", std::nullopt, std::pair{false, false}, {"main:Show", "main:SetFocus"}},
      {"no window left", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    runtime::ShellConfig config;
    FakeHost host;
    runtime::Application application(config, host, "key");
    // The claim comes before any window exists, so on_activate has to look the windows up when it
    // is called, not when it is set.
    ASSERT_TRUE(runtime::claim_single_instance(application, {"main", "loader"}).open_windows);
    ASSERT_TRUE(host.on_activate) << "a primary must take later starts";
    for (const auto& [label, shape] : {std::pair{"loader", c.loader}, std::pair{"main", c.main}}) {
      if (!shape) continue;
      runtime::WindowOptions options;
      options.label = label;
      options.visible = shape->first;
      auto id = application.create_window(options);
      ASSERT_TRUE(id);
      host.window(*id)->state.minimized = shape->second;
    }
    // Stands for a later start reaching this one. The commands are compared in order: a main
    // window both minimised and hidden gets Unminimize, then Show, then SetFocus, while one
    // already in view gets SetFocus alone.
    host.on_activate();
    EXPECT_EQ(take_applied(host, application), c.applied) << c.when;
  }
}

TEST_F(SingleInstance, EveryLaterStartBringsTheWindowForwardAgain) {
  ASSERT_TRUE(claim().open_windows);
  const WindowId main = open("main", true);
  open("loader", false);
  host_.on_activate();
  EXPECT_EQ(take_applied(host_, application_), (std::vector<std::string>{"main:SetFocus"}));
  // The user minimises it again; the next start restores it again.
  ASSERT_TRUE(host_.apply(main, runtime::command::Minimize{}));
  // Throws away what the Minimize may have left in the record, so the next comparison sees only
  // the commands of the second activation.
  take_applied(host_, application_);
  host_.on_activate();
  EXPECT_EQ(take_applied(host_, application_),
            (std::vector<std::string>{"main:Unminimize", "main:SetFocus"}));
  // Looks at the window itself as well: the Unminimize must have taken effect in the fake host,
  // not merely been recorded.
  EXPECT_FALSE(host_.window(main)->state.minimized);
}

}  // namespace
}  // namespace shell::testing
