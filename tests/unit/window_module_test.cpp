// The "Window" module through the real dispatcher, over a host without a
// display: decoding and its texts, window creation, and the manage commands.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "shell/bridge/refusal_texts.hpp"
#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

using runtime::WindowId;
using support::Json;
namespace cmd = runtime::command;

// Tests compare this with the whole reply by equality, so its wording and punctuation count, the
// `runtime error: ` prefix included.
constexpr const char* kInvalidLabel =
    "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and "
    "`_`.";
// Expected both for a label that was never opened and for one whose window has since been closed.
constexpr const char* kNotFound = "webview not found: invalid label or it was closed";

// Drives the module as a page would: `create` and `manage` build the JSON of one command, `send`
// passes it through the fixture's `call` and then reads the reply out of the scripts the host kept
// for the sending window. What the window system was asked to do is checked separately, through
// `host_.applied` and the window's state.
class WindowModule : public BridgeFixture {
 protected:
  // The page's answer to one Window module command: the value, or the text
  // it was refused with.
  struct Answer {
    bool resolved = false;
    Json value;
    // A string comes back without its JSON quotes, so refusals compare as plain text. Other values
    // are dumped, so a null that arrives in place of a refusal shows up as `null` in the failure
    // output.
    std::string text() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
  };

  Answer send(WindowId from, const std::string& message) {
    // Every call uses the same callback numbers, so a reply left over from an earlier command
    // would be taken for the answer to this one.
    host_.take_scripts(from);
    // `message` is spliced in as it stands, so it must be JSON text already. The 10 is the
    // callback for success; the loop below takes 11 for a refusal.
    call(from, "bridge", R"({"__bridgeModule":"Window","message":)" + message + "}", 10);
    std::optional<Answer> answer;
    host_.drain_until([&] {
      // Looked up again on each pass rather than kept, because a command may close windows, the
      // sender included, while the host drains.
      auto* window = host_.window(from);
      if (!window) return false;
      for (const std::string& script : window->scripts) {
        for (std::uint32_t callback : {10u, 11u}) {
          const auto argument = reply_argument_in(script, callback);
          if (!argument) continue;
          // Only the callback number tells success from refusal; the argument is parsed the same
          // way for both.
          answer = Answer{callback == 10, Json::parse(*argument)};
          return true;
        }
      }
      return false;
    });
    // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
    // value. The fallback below is a refusal reading `no answer`, so the caller can go on without
    // touching an empty optional.
    EXPECT_TRUE(answer) << "no answer to " << message;
    return answer.value_or(Answer{false, "no answer"});
  }

  // `options` is the JSON text of the whole options object, inserted unescaped. A test that needs
  // escaping builds it with `Json` and `dump()`.
  Answer create(WindowId from, const std::string& options) {
    return send(from, R"({"cmd":"createWebview","data":{"options":)" + options + "}}");
  }
  // `label` is a JSON value text, or empty for none.
  Answer manage(WindowId from, const std::string& label, const std::string& command) {
    // An empty C++ string leaves the field out altogether. That differs from the JSON text `""`,
    // which sends an empty label, and from `null`, which sends an explicit null.
    const std::string with_label = label.empty() ? "" : R"("label":)" + label + ",";
    return send(from, R"({"cmd":"manage","data":{)" + with_label + R"("cmd":)" + command + "}}");
  }
  Answer manage(WindowId from, const std::string& command) { return manage(from, "", command); }

  // Gives a live reference into the host's window, so tests can plant the values getters will read
  // as well as inspect what commands changed. The window must be open: the pointer is used
  // unchecked.
  runtime::WindowState& state(WindowId id) { return host_.window(id)->state; }
};

// Takes the expected text from the bridge itself, so the tests that use it pin which key a name is
// refused under and not how the refusal is worded.
std::string refusal(const std::string& key) {
  return bridge::permission_text(key);
}

// Each case compares the complete text. The two duplicate cases repeat a key in its other
// spelling, once in each order, and both are reported under the camel-case name. A value that fits
// no variant of an address or an icon gets one general text that does not say what was wrong, as
// with 256, which is too large for a byte.
TEST_F(WindowModule, IllShapedRequestsAreRefusedWithTheDecodersText) {
  const WindowId loader = open("loader");
  struct Case {
    const char* message;
    std::string text;
  } cases[] = {
      {R"({"cmd":"createWebview"})", "missing field `data`"},
      {R"({"cmd":"createWebview","data":{}})", "missing field `options`"},
      {R"({"cmd":"createWebview","data":{"options":{"minWidth":640,"min-width":640}}})",
       "duplicate field `minWidth`"},
      {R"({"cmd":"createWebview","data":{"options":{"min-height":1,"minHeight":2}}})",
       "duplicate field `minHeight`"},
      {R"({"cmd":"createWebview","data":{"options":{"url":5}}})",
       "data did not match any variant of untagged enum WindowAddress"},
      {R"({"cmd":"createWebview","data":{"options":{"url":null}}})",
       "data did not match any variant of untagged enum WindowAddress"},
      {R"({"cmd":"createWebview","data":{"options":{"width":"800"}}})",
       R"(invalid type: string "800", expected f64)"},
      {R"({"cmd":"createWebview","data":{"options":{"visible":1}}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"cmd":"createWebview","data":{"options":{"label":null}}})",
       "invalid type: null, expected a string"},
      {R"({"cmd":"manage","data":{}})", "missing field `cmd`"},
      {R"({"cmd":"manage","data":{"label":7,"cmd":{"type":"show"}}})",
       "invalid type: integer `7`, expected a string"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setResizable"}}})", "missing field `payload`"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setResizable","payload":"yes"}}})",
       R"(invalid type: string "yes", expected a boolean)"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setTitle","payload":null}}})",
       "invalid type: null, expected a string"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setSize","payload":{"type":"Logical","data":{"width":1}}}}})",
       "missing field `height`"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setSize","payload":{"type":"Physical","data":{"width":-1,"height":2}}}}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setPosition","payload":{"type":"Physical","data":{"x":1.5,"y":2}}}}})",
       "invalid type: floating point `1.5`, expected i32"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setSize"}}})", "missing field `payload`"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"show","payload":true}}})",
       "invalid type: boolean `true`, expected unit"},
      // Only raw pixels are an icon.
      {R"({"cmd":"manage","data":{"cmd":{"type":"setIcon","payload":{"icon":"/tmp/icon.png"}}}})",
       "data did not match any variant of untagged enum IconData"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setIcon","payload":{"icon":[137,80,78,71]}}}})",
       "data did not match any variant of untagged enum IconData"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setIcon","payload":{"icon":{"rgba":[256],"width":1,"height":1}}}}})",
       "data did not match any variant of untagged enum IconData"},
      {R"({"cmd":"manage","data":{"cmd":{"type":"setIcon","payload":{}}}})",
       "missing field `icon`"},
  };
  // One window sends all the cases in turn, so a refused request must also leave the bridge able
  // to answer the next one.
  for (const Case& c : cases) {
    const Answer answer = send(loader, c.message);
    EXPECT_FALSE(answer.resolved) << c.message;
    EXPECT_EQ(answer.text(), c.text) << c.message;
  }
  EXPECT_EQ(app_.labels(), std::vector<std::string>{"loader"});  // nothing was created
  // Decoding has to fail before anything is handed to the window system, even where the command
  // name itself was valid, as with `show` carrying a payload.
  EXPECT_TRUE(host_.applied.empty());
}

// The label and address sent here are valid, so the extra key alone must sink the request; it is
// not skipped over.
TEST_F(WindowModule, AnUnknownOptionsKeyIsRefusedAndNothingIsCreated) {
  const WindowId loader = open("loader");
  const Answer answer =
      create(loader, R"({"label":"main","url":"https://x.example/","skip":false})");
  EXPECT_FALSE(answer.resolved);
  // `rfind` with position 0 matches only at the start, which makes this a prefix test. The list of
  // accepted keys is pinned at its beginning and by one later pair, not in full, and each option
  // appears there under both spellings.
  EXPECT_EQ(
      answer.text().rfind("unknown field `skip`, expected one of `label`, `url`, `userAgent`, "
                          "`user-agent`, `fileDropEnabled`, `file-drop-enabled`, `center`, ",
                          0),
      0u)
      << answer.text();
  EXPECT_NE(answer.text().find("`additionalBrowserArgs`, `additional-browser-args`"),
            std::string::npos);
  EXPECT_FALSE(app_.window_by_label("main"));
}

// The names are tried first as the `type` inside `manage`, then as the top-level `cmd`. Some have
// a key of their own; names without one, and names that differ only in case, fall back to
// `window`.
TEST_F(WindowModule, NamesThatAreNotBuiltInAreRefusedWithTheirKeyAtEitherLevel) {
  const WindowId loader = open("loader");
  struct Case {
    std::string type;
    std::string key;
  } cases[] = {
      {"setContentProtected", "window > setContentProtected"},
      {"setCursorGrab", "window > setCursorGrab"},
      {"setCursorVisible", "window > setCursorVisible"},
      {"setCursorIcon", "window > setCursorIcon"},
      {"setCursorPosition", "window > setCursorPosition"},
      {"setIgnoreCursorEvents", "window > setIgnoreCursorEvents"},
      {"startDragging", "window > startDragging"},
      {"print", "window > print"},
      {"__toggleDevtools", "devtools"},
      {"setShadow", "window"},
      {"Show", "window"},  // names are matched exactly
  };
  for (const Case& c : cases) {
    // Each name carries the same payload, so the refusal has to come from the name. Were `Show`
    // accepted as `show`, the text would complain about the payload instead, since that command
    // expects none.
    const Answer answer = manage(loader, R"({"type":")" + c.type + R"(","payload":true})");
    EXPECT_FALSE(answer.resolved) << c.type;
    EXPECT_EQ(answer.text(), refusal(c.key)) << c.type;
  }
  for (const char* name : {"createWindow", "print", "__toggleDevtools"}) {
    const Answer answer = send(loader, R"({"cmd":")" + std::string(name) + R"(","data":{}})");
    // Outside `manage` the same keys apply: `print` and `__toggleDevtools` keep theirs, while
    // `createWindow`, which is not `createWebview`, gets the general one.
    EXPECT_EQ(answer.text(), refusal(std::string(name) == "print"              ? "window > print"
                                     : std::string(name) == "__toggleDevtools" ? "devtools"
                                                                               : "window"))
        << name;
  }
  EXPECT_TRUE(host_.applied.empty());
}

// Sends one set of options twice, hyphenated and in camel case, and expects identical windows. The
// values are mostly chosen to differ from the defaults, so an option that was dropped on the way
// would show.
TEST_F(WindowModule, CreatesTheWindowWithEveryOptionUnderEitherSpelling) {
  const WindowId loader = open("loader");
  const char* hyphenated =
      R"({"label":"main","url":"https://player.example/webplayer/","user-agent":"UA",)"
      R"("file-drop-enabled":false,"center":true,"x":10,"y":20,"width":640.5,"height":480,)"
      R"("min-width":320,"min-height":240,"max-width":1000,"max-height":900,"resizable":false,)"
      R"("maximizable":false,"minimizable":false,"closable":false,"title":"Тивалона",)"
      R"("fullscreen":true,"focus":false,"transparent":true,"maximized":true,"visible":false,)"
      R"("decorations":false,"always-on-top":true,"content-protected":true,"skip-taskbar":true,)"
      R"("theme":"DARK","title-bar-style":"Overlay","hidden-title":true,)"
      R"("accept-first-mouse":true,"tabbing-identifier":"tabs",)"
      R"("additional-browser-args":"--flag"})";
  // Derived from the hyphenated text so that the two requests differ in their key names and
  // nothing else.
  std::string camel = hyphenated;
  for (auto [from, to] : std::initializer_list<std::pair<std::string, std::string>>{
           {"user-agent", "userAgent"},
           {"file-drop-enabled", "fileDropEnabled"},
           {"min-width", "minWidth"},
           {"min-height", "minHeight"},
           {"max-width", "maxWidth"},
           {"max-height", "maxHeight"},
           {"always-on-top", "alwaysOnTop"},
           {"content-protected", "contentProtected"},
           {"skip-taskbar", "skipTaskbar"},
           {"title-bar-style", "titleBarStyle"},
           {"hidden-title", "hiddenTitle"},
           {"accept-first-mouse", "acceptFirstMouse"},
           {"tabbing-identifier", "tabbingIdentifier"},
           {"additional-browser-args", "additionalBrowserArgs"}}) {
    // Replaces the first occurrence only, and each name must be present in the text: otherwise
    // `find` returns `npos` and `replace` throws `std::out_of_range`. A new two-word option
    // therefore has to be added both to the JSON above and to this list.
    camel.replace(camel.find(from), from.size(), to);
  }
  int n = 0;
  for (const std::string& options : {std::string(hyphenated), camel}) {
    SCOPED_TRACE(options);
    const Answer answer = create(loader, options);
    ASSERT_TRUE(answer.resolved) << answer.text();
    EXPECT_TRUE(answer.value.is_null());
    const auto id = host_.id_of("main");
    ASSERT_TRUE(id);
    // Refers into the host's window, so it must not be used after `destroy_window` at the end of
    // the pass.
    const runtime::WindowOptions& o = host_.window(*id)->options;
    EXPECT_EQ(host_.window(*id)->settings.start_url, "https://player.example/webplayer/");
    EXPECT_EQ(o.user_agent, "UA");
    EXPECT_FALSE(o.file_drop_enabled);
    EXPECT_TRUE(o.center);
    EXPECT_EQ(o.x, 10);
    EXPECT_EQ(o.y, 20);
    // The fraction has to survive: window sizes in the options are floating point, not whole
    // pixels.
    EXPECT_EQ(o.width, 640.5);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.min_width, 320);
    EXPECT_EQ(o.min_height, 240);
    EXPECT_EQ(o.max_width, 1000);
    EXPECT_EQ(o.max_height, 900);
    // Joined with `||`, one flag left on is enough to fail the check; the `&&` chain below
    // likewise fails on one flag left off. Neither message says which flag it was.
    EXPECT_FALSE(o.resizable || o.maximizable || o.minimizable || o.closable || o.focus ||
                 o.visible || o.decorations);
    EXPECT_TRUE(o.fullscreen && o.transparent && o.maximized && o.always_on_top &&
                o.content_protected && o.skip_taskbar && o.hidden_title && o.accept_first_mouse);
    EXPECT_EQ(o.title, "Тивалона");
    // The request said `DARK`, so the theme's name is recognised in capitals too.
    EXPECT_EQ(runtime::requested_theme(o), runtime::Theme::kDark);
    EXPECT_EQ(o.title_bar_style, "Overlay");
    EXPECT_EQ(o.tabbing_identifier, "tabs");
    EXPECT_EQ(o.additional_browser_args, "--flag");
    // Both passes use the label `main`. Without this the second request would be refused because
    // the label is already in use.
    host_.destroy_window(*id);
    ++n;
  }
  EXPECT_EQ(n, 2);
}

// An empty options object is a complete request. It opens a window labelled `main`, and with no
// address given the page is the app origin itself.
TEST_F(WindowModule, MissingOptionsTakeTheirDefaultsAndAppPagesResolveAgainstTheAppOrigin) {
  const WindowId loader = open("loader");
  ASSERT_TRUE(create(loader, "{}").resolved);
  const auto main = host_.id_of("main");
  ASSERT_TRUE(main);
  const runtime::WindowOptions& o = host_.window(*main)->options;
  EXPECT_EQ(o.title, "Bridge App");
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_TRUE(o.visible && o.resizable && o.decorations && o.file_drop_enabled);
  // These have no default to fall back on and must stay unset.
  EXPECT_FALSE(o.x || o.min_width || o.theme || o.user_agent);
  EXPECT_EQ(host_.window(*main)->settings.start_url, "tivalona://localhost");

  ASSERT_TRUE(create(loader, R"({"label":"second","url":"loader.html"})").resolved);
  EXPECT_EQ(host_.window(*host_.id_of("second"))->settings.start_url,
            "tivalona://localhost/loader.html");
}

// Two separate rules: which characters a label may hold, checked with a space, a dot and an
// exclamation mark, and that no open window has it already.
TEST_F(WindowModule, LabelsFollowTheNameRuleAndMayNotBeInUse) {
  const WindowId loader = open("loader");
  for (const char* label : {"a b", "a.b", "main!"}) {
    EXPECT_EQ(create(loader, Json{{"label", label}}.dump()).text(), kInvalidLabel) << label;
  }
  // The edges of what is accepted: an empty label passes, letters need not be ASCII, and the last
  // label uses all four permitted punctuation marks.
  for (const char* label : {"", "плеер", "a-b/c:d_9"}) {
    EXPECT_TRUE(create(loader, Json{{"label", label}}.dump()).resolved) << label;
    EXPECT_TRUE(host_.id_of(label)) << label;
  }

  ASSERT_TRUE(create(loader, R"({"label":"main","title":"first"})").resolved);
  const Answer again = create(loader, R"({"label":"main","title":"second"})");
  EXPECT_FALSE(again.resolved);
  // Unlike the refusal for a malformed label, this text has no `runtime error: ` prefix.
  EXPECT_EQ(again.text(), "a window with label `main` already exists");
  // The window already open keeps its own options; the second request neither replaces nor
  // retitles it.
  EXPECT_EQ(host_.window(*host_.id_of("main"))->options.title, "first");
  // Five are `loader`, the three labels accepted in the loop, and one `main`. The three malformed
  // labels and the repeated one added nothing.
  EXPECT_EQ(app_.labels().size(), 5u);
}

TEST_F(WindowModule, CreationIsAnnouncedToTheOtherPagesAndWindowSystemFailuresArePrefixed) {
  const WindowId loader = open("loader");
  ASSERT_TRUE(create(loader, R"({"label":"main"})").resolved);
  std::string loader_scripts;
  // `create` cleared the loader's scripts before sending, so whatever is found here came from this
  // creation. There is no further drain, so the announcement has to be there by the time the
  // answer is.
  for (const auto& s : host_.take_scripts(loader)) loader_scripts += s;
  EXPECT_NE(loader_scripts.find("bridge://window-created"), std::string::npos);

  // Makes the host fail the next creation with this reason, which must reach the page behind the
  // module's prefix.
  host_.fail_next_window = "no display";
  EXPECT_EQ(create(loader, R"({"label":"other"})").text(),
            "runtime error: failed to create webview: no display");
  // A label whose window could not be made must not stay registered.
  EXPECT_FALSE(app_.window_by_label("other"));
}

// An absent, null or empty label means the sender. A label that names no open window is an error
// and does not fall back to the sender, so a misspelt name cannot act on the wrong window.
TEST_F(WindowModule, TheTargetIsTheSenderUnlessALabelNamesAnOpenWindow) {
  const WindowId loader = open("loader");
  const WindowId main = open("main", "https://player.example/webplayer/");
  state(loader).title = "loader title";
  state(main).title = "main title";
  EXPECT_EQ(manage(loader, R"({"type":"title"})").value, "loader title");
  EXPECT_EQ(manage(loader, "null", R"({"type":"title"})").value, "loader title");
  EXPECT_EQ(manage(loader, R"("")", R"({"type":"title"})").value, "loader title");
  EXPECT_EQ(manage(loader, R"("main")", R"({"type":"title"})").value, "main title");
  const Answer missing = manage(loader, R"("mian")", R"({"type":"show"})");
  EXPECT_FALSE(missing.resolved);
  EXPECT_EQ(missing.text(), kNotFound);
  // `show` with the unknown label was not applied to the loader instead, and reading titles sends
  // the window system no command.
  EXPECT_TRUE(host_.applied.empty());
}

// The values are planted directly in the state. Inner and outer figures all differ, so a getter
// that reads the wrong one is caught.
TEST_F(WindowModule, GettersAnswerTheWindowsStateInPhysicalPixels) {
  const WindowId loader = open("loader");
  runtime::WindowState& s = state(loader);
  // A scale other than 1 tells the units apart: the inner width of 1200 would be 800 in logical
  // pixels, and the answer expected below is 1200.
  s.scale_factor = 1.5;
  s.inner_position = {10, -20};
  s.outer_position = {5, -48};
  s.inner_size = {1200, 900};
  s.outer_size = {1210, 937};
  s.minimized = true;
  s.focused = true;
  s.maximizable = false;
  s.closable = false;
  s.visible = true;
  s.theme = runtime::Theme::kDark;
  struct Case {
    const char* type;
    const char* answer;
  } cases[] = {
      {"scaleFactor", "1.5"},
      {"innerPosition", R"({"x":10,"y":-20})"},
      {"outerPosition", R"({"x":5,"y":-48})"},
      {"innerSize", R"({"width":1200,"height":900})"},
      {"outerSize", R"({"width":1210,"height":937})"},
      {"isFullscreen", "false"},
      {"isMinimized", "true"},
      {"isMaximized", "false"},
      {"isFocused", "true"},
      {"isDecorated", "true"},
      {"isResizable", "true"},
      {"isMaximizable", "false"},
      {"isMinimizable", "true"},
      {"isClosable", "false"},
      {"isVisible", "true"},
      {"theme", R"("dark")"},
  };
  for (const Case& c : cases) {
    const Answer answer = manage(loader, R"({"type":")" + std::string(c.type) + R"("})");
    EXPECT_TRUE(answer.resolved) << c.type << ": " << answer.text();
    // Compared as text, which pins the order of the keys as well: `width` comes before `height`,
    // although sorting would put it after.
    EXPECT_EQ(answer.value.dump(), c.answer) << c.type;
  }
  // `s` still refers to the window's state, so the next getter has to read the new theme without
  // any command having set it.
  s.theme = runtime::Theme::kLight;
  EXPECT_EQ(manage(loader, R"({"type":"theme"})").value, "light");
}

TEST_F(WindowModule, MonitorsAreRecordsWithTheirKeysInOrder) {
  const WindowId loader = open("loader");
  // With no monitors, the single getter answers null while the list is empty rather than null.
  EXPECT_TRUE(manage(loader, R"({"type":"currentMonitor"})").value.is_null());
  EXPECT_EQ(manage(loader, R"({"type":"availableMonitors"})").value.dump(), "[]");

  // The second monitor covers the awkward values: no name, which becomes null, a negative
  // position, and a whole scale factor, which is still written as `1.0`.
  host_.monitors_ = {{"DP-1", {2880, 1620}, {0, 0}, 1.5},
                     {std::nullopt, {1024, 768}, {-1024, 0}, 1}};
  const std::string first =
      R"({"name":"DP-1","size":{"width":2880,"height":1620},"position":{"x":0,"y":0},"scaleFactor":1.5})";
  EXPECT_EQ(manage(loader, R"({"type":"currentMonitor"})").value.dump(), first);
  EXPECT_EQ(manage(loader, R"({"type":"primaryMonitor"})").value.dump(), first);
  EXPECT_EQ(
      manage(loader, R"({"type":"availableMonitors"})").value.dump(),
      "[" + first +
          R"(,{"name":null,"size":{"width":1024,"height":768},"position":{"x":-1024,"y":0},"scaleFactor":1.0}])");
}

// After each command the last entry in `host_.applied` must be the matching variant carrying the
// value sent. `std::get` throws on another variant, so a wrong command fails the test there.
TEST_F(WindowModule, ChangesReachTheWindowSystemAsSent) {
  const WindowId loader = open("loader");
  const WindowId main = open("main", "https://player.example/webplayer/");
  // Looks at the end of the list anew on each call. `back()` is undefined on an empty list, so use
  // it only once a change has been asserted as answered.
  auto last = [&]() -> const runtime::WindowCommand& { return host_.applied.back(); };

  ASSERT_TRUE(manage(loader, R"("main")", R"({"type":"hide"})").resolved);
  EXPECT_TRUE(std::holds_alternative<cmd::Hide>(last()));
  // The loader sent the command, but the label directs it: the other window is the one hidden.
  EXPECT_FALSE(state(main).visible);

  ASSERT_TRUE(manage(loader, R"({"type":"setTitle","payload":"Тивалона | Клиент"})").resolved);
  EXPECT_EQ(std::get<cmd::SetTitle>(last()).title, "Тивалона | Клиент");
  EXPECT_EQ(state(loader).title, "Тивалона | Клиент");

  ASSERT_TRUE(manage(loader, R"({"type":"setAlwaysOnTop","payload":true})").resolved);
  EXPECT_TRUE(std::get<cmd::SetAlwaysOnTop>(last()).value);

  ASSERT_TRUE(
      manage(loader,
             R"({"type":"setPosition","payload":{"type":"Physical","data":{"x":-5,"y":7}}})")
          .resolved);
  const auto position =
      std::get<runtime::PhysicalPosition>(std::get<cmd::SetPosition>(last()).position);
  // The extra parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(position, (runtime::PhysicalPosition{-5, 7}));

  // Null lifts the limit, and so does leaving the payload out, as the next command shows for the
  // maximum. Other setters are stricter: `setTitle` refuses null and `setResizable` refuses a
  // missing payload.
  ASSERT_TRUE(manage(loader, R"({"type":"setMinSize","payload":null})").resolved);
  EXPECT_FALSE(std::get<cmd::SetMinSize>(last()).size);
  ASSERT_TRUE(manage(loader, R"({"type":"setMaxSize"})").resolved);  // absent: no limit
  EXPECT_FALSE(std::get<cmd::SetMaxSize>(last()).size);
  ASSERT_TRUE(
      manage(
          loader,
          R"({"type":"setMinSize","payload":{"type":"Logical","data":{"width":640,"height":580}}})")
          .resolved);
  // The size stays logical in the command; 640 by 580 is not converted on the way.
  const auto min = std::get<runtime::LogicalSize>(*std::get<cmd::SetMinSize>(last()).size);
  EXPECT_EQ(min.width, 640);
  EXPECT_EQ(min.height, 580);

  ASSERT_TRUE(
      manage(loader, R"({"type":"requestUserAttention","payload":{"type":"Critical"}})").resolved);
  EXPECT_EQ(std::get<cmd::RequestUserAttention>(last()).kind, runtime::UserAttention::kCritical);
  ASSERT_TRUE(manage(loader, R"({"type":"requestUserAttention","payload":null})").resolved);
  // Null is a valid request here and arrives as a command without a kind.
  EXPECT_FALSE(std::get<cmd::RequestUserAttention>(last()).kind);
}

TEST_F(WindowModule, ALogicalSizeBecomesPhysicalByTheScaleFactor) {
  const WindowId loader = open("loader");
  // Set before the resize, which uses it: 800 x 1.5 = 1200 and 600 x 1.5 = 900, the inner size
  // read back at the end.
  state(loader).scale_factor = 1.5;
  ASSERT_TRUE(
      manage(loader,
             R"({"type":"setSize","payload":{"type":"Logical","data":{"width":800,"height":600}}})")
          .resolved);
  // The window system scales what the module hands over unchanged.
  const auto sent =
      std::get<runtime::LogicalSize>(std::get<cmd::SetSize>(host_.applied.back()).size);
  EXPECT_EQ(sent.width, 800);
  EXPECT_EQ(manage(loader, R"({"type":"innerSize"})").value.dump(),
            R"({"width":1200,"height":900})");
}

// Both forms flip the maximized state while the window can be resized. Once it cannot, the
// `__toggleMaximize` form does nothing, yet still answers with success and null rather than a
// refusal.
TEST_F(WindowModule, ToggleMaximizeRestoresOrMaximizesAndTheDoubleClickFormNeedsResizing) {
  const WindowId loader = open("loader");
  ASSERT_TRUE(manage(loader, R"({"type":"toggleMaximize"})").resolved);
  EXPECT_TRUE(state(loader).maximized);
  ASSERT_TRUE(manage(loader, R"({"type":"toggleMaximize"})").resolved);
  EXPECT_FALSE(state(loader).maximized);
  ASSERT_TRUE(manage(loader, R"({"type":"__toggleMaximize"})").resolved);
  EXPECT_TRUE(state(loader).maximized);

  ASSERT_TRUE(manage(loader, R"({"type":"setResizable","payload":false})").resolved);
  // Counted after `setResizable`, so that only a command caused by the toggle itself could change
  // the number.
  const auto applied = host_.applied.size();
  const Answer answer = manage(loader, R"({"type":"__toggleMaximize"})");
  EXPECT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(host_.applied.size(), applied);  // nothing happened
  EXPECT_TRUE(state(loader).maximized);
}

// Closing must remove the window from the host and its label from the registry. A label left
// behind would make later commands find a window that is gone, and would block the creation at the
// end.
TEST_F(WindowModule, AClosedWindowLeavesTheRegistryAndIsNoLongerFound) {
  const WindowId loader = open("loader");
  open("main", "https://player.example/webplayer/");
  const Answer closed = manage(loader, R"("main")", R"({"type":"close"})");
  EXPECT_TRUE(closed.resolved);
  EXPECT_FALSE(host_.id_of("main"));
  EXPECT_EQ(app_.labels(), std::vector<std::string>{"loader"});
  EXPECT_EQ(manage(loader, R"("main")", R"({"type":"show"})").text(), kNotFound);
  // The label is free again.
  EXPECT_TRUE(create(loader, R"({"label":"main"})").resolved);
}

// `rgba` holds four bytes a pixel, so its length must be a multiple of 4 and a quarter of it must
// equal width times height. The checks run before anything reaches the window system.
TEST_F(WindowModule, IconPixelsMustMatchTheirDimensions) {
  const WindowId loader = open("loader");
  auto set_icon = [&](const std::string& rgba, int width, int height) {
    return manage(loader, R"({"type":"setIcon","payload":{"icon":{"rgba":)" + rgba +
                              R"(,"width":)" + std::to_string(width) + R"(,"height":)" +
                              std::to_string(height) + "}}}");
  };
  // Eight bytes are 2 pixels where 2x2 needs 4. 65536 x 65536 is 4294967296, which would wrap to 0
  // in 32 bits, so the product has to be computed wider. An empty 0x0 icon agrees with its
  // dimensions and needs a refusal of its own.
  struct Case {
    std::string rgba;
    int width, height;
    std::string reason;
  } cases[] = {
      {"[1,2,3,4,5,6,7]", 1, 2, "(7) is not a multiple of 4"},
      {"[1,2,3,4,5,6,7,8]", 2, 2, "(2x2) need 4 pixels, but `rgba` holds 2"},
      {"[1,2,3,4]", 65536, 65536, "(65536x65536) need 4294967296 pixels, but `rgba` holds 1"},
      {"[]", 0, 0, "the icon has no pixels"},
  };
  for (const Case& c : cases) {
    const Answer answer = set_icon(c.rgba, c.width, c.height);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.text().rfind("runtime error: invalid icon: ", 0), 0u) << answer.text();
    EXPECT_NE(answer.text().find(c.reason), std::string::npos) << answer.text();
  }
  EXPECT_TRUE(host_.applied.empty());

  // Two pixels in one row: 2 x 1 x 4 = 8 bytes, which must arrive in the same order.
  ASSERT_TRUE(set_icon("[255,0,0,255,0,255,0,128]", 2, 1).resolved);
  const runtime::Icon& icon = std::get<cmd::SetIcon>(host_.applied.back()).icon;
  EXPECT_EQ(icon.width, 2u);
  EXPECT_EQ(icon.height, 1u);
  EXPECT_EQ(icon.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128}));
}

// A getter has to fetch its value on the main thread. If that work is thrown away, the page must
// still get a refusal and not wait for ever.
TEST_F(WindowModule, AMainThreadThatDropsTheWorkIsReportedAsNoAnswer) {
  const WindowId loader = open("loader");
  host_.drop_posts = 1;  // the getter's errand to the main thread
  EXPECT_EQ(manage(loader, R"({"type":"isVisible"})").text(),
            "runtime error: failed to receive message from webview");
}

}  // namespace
}  // namespace shell::testing
