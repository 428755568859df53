// The WebView2 adapter against a stand-in of the runtime's COM interfaces,
// in a real window under Wine: the creation steps in their order with their
// values, the failure of each step, the host channel, the app protocol, the
// page's close request, closing, files dragged onto the page through OLE,
// and the loader taken from the program's own folder only.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/host_channel_script.hpp"
#include "shell/host/win32/utf16.hpp"
#include "shell/host/win32/webview2.hpp"
#include "tests/win32/support/fake_webview2.hpp"
#include "tests/win32/support/loop.hpp"
#include "tests/win32/support/ole_drag.hpp"

namespace shell::win32_test {
namespace {

using host::win32::Webview;
using host::win32::WebviewClient;
using host::win32::WebviewOptions;
namespace fs = std::filesystem;

// The client area of the parent window. The expected put_Bounds entries spell 640 and 480 out as
// text, so a change here has to be made there as well.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Stands for the window that owns the web view. It records each callback and can react from inside
// one, which lets tests close or destroy things while the web view is still in the call. Outcomes
// are a list and not a flag, so that a second report of the creation would show.
class RecordingClient final : public WebviewClient {
 public:
  std::vector<support::Result<void>> outcomes;
  std::vector<std::pair<std::string, std::string>> messages;  // text, sender
  std::vector<runtime::AppRequest> requests;
  // Given to each request as a copy; while it is empty, the client has nothing to serve.
  std::optional<runtime::AppResponse> answer;
  int close_requests = 0;
  HWND destroy_on_close = nullptr;
  // What the window does next, inside the call.
  std::function<void()> on_close_request;
  std::function<void()> on_message;
  std::vector<runtime::event::FileDrop> drops;

  void webview_created(support::Result<void> outcome) override {
    outcomes.push_back(std::move(outcome));
  }
  void page_message(std::string text, std::string source) override {
    // Recorded before the hook runs, so the message is kept even when the hook closes the web
    // view.
    messages.emplace_back(std::move(text), std::move(source));
    if (on_message) on_message();
  }
  std::optional<runtime::AppResponse> app_request(const runtime::AppRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  void page_close_requested() override {
    ++close_requests;
    if (on_close_request) on_close_request();
    // The handle is cleared before the window is destroyed, so a further close request, even one
    // arriving during the destruction, does not destroy it again.
    if (destroy_on_close) DestroyWindow(std::exchange(destroy_on_close, nullptr));
  }
  void file_drop(const runtime::event::FileDrop& drop) override { drops.push_back(drop); }
  void document_ended() override { ++documents_ended; }
  int documents_ended = 0;
  // A load that succeeded is stored with an empty second value, which keeps it apart from a
  // failure with false, meaning a cause other than the network.
  void page_loaded(std::string url) override { loads.emplace_back(std::move(url), std::nullopt); }
  void load_failed(std::string url, bool network) override {
    loads.emplace_back(std::move(url), network);
  }
  // Each navigation's end: the address, and for a failure whether the
  // network was the cause.
  std::vector<std::pair<std::string, std::optional<bool>>> loads;
};

// The language the creation is expected to pass, worked out from the system so that the comparison
// holds on a machine of any language. The buffer starts zeroed, so a failed lookup yields an empty
// text.
std::string user_interface_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH,
                   LOCALE_ALLOW_NEUTRAL_NAMES);
  return host::win32::to_utf8(name);
}

// Gives each test a real parent window, a set of options, and a fake runtime with a recording
// client. Tests of one web view go through create() and use the members; tests that walk through a
// table make a new fake and client for each row and share just the parent and a copy of the
// options.
class Webview2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_class_.registered());
    parent_.reset(CreateWindowExW(0, L"Tivalona.Webview2TestParent", L"parent", WS_OVERLAPPEDWINDOW,
                                  0, 0, 100, 100, nullptr, nullptr, host::win32::this_module(),
                                  nullptr));
    ASSERT_TRUE(parent_);
    // The wanted size is that of the client area, so the frame is added around it.
    // AdjustWindowRect moves left and top below zero, which is why the differences are taken and
    // not right and bottom.
    RECT outer{0, 0, kWidth, kHeight};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(parent_.get(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);

    options_.settings.start_url = "https://tivalona.localhost/loader.html";
    // With the host channel script in front, these two make the three numbered script steps, #0 to
    // #2, in the expected calls.
    options_.settings.scripts = {"first();", "second();"};
    options_.app_origin = "https://tivalona.localhost";
    options_.app_request_filter = "https://tivalona.*";
    options_.data_folder = L"C:\\profile\\ru.tivalona.player";
  }

  // Starts the web view; the factory's own failure, if any.
  support::Result<void> start() {
    // The first call binds the fake's creator and the second makes the view. An error here means
    // the runtime could not even be started; later failures reach client_ through webview_created
    // once the message loop turns.
    auto made = host::win32::webview2_factory(fake_.creator())(parent_.get(), options_, client_);
    if (!made) return std::move(made).take_error();
    webview_ = std::move(*made);
    return {};
  }

  // Starts it and waits for the outcome.
  void create() {
    ASSERT_TRUE(start());
    // The creation finishes in callbacks, so the loop has to turn before there is an outcome to
    // look at.
    ASSERT_TRUE(pump_until([&] { return !client_.outcomes.empty(); }));
    ASSERT_EQ(client_.outcomes.size(), 1u);
  }

  // The calls expected from the start up to and including the completion of the third script, for
  // a window with the fixture's options. Each script is followed by its ScriptCompleted, which
  // states that the next one is added only after the previous one is confirmed.
  std::vector<std::string> steps_before_scripts() const {
    return {
        "CreateEnvironment(browser folder none, data folder C:\\profile\\ru.tivalona.player, "
        "arguments --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
        "--autoplay-policy=no-user-gesture-required, language " +
            user_interface_language() + ", target " +
            host::win32::to_utf8(CORE_WEBVIEW_TARGET_PRODUCT_VERSION) + ")",
        "EnvironmentCompleted",
        "Environment.CreateCoreWebView2Controller",
        "ControllerCompleted",
        "Controller.get_CoreWebView2",
        "WebView.add_WindowCloseRequested",
        "WebView.get_Settings",
        "Settings.put_IsStatusBarEnabled(0)",
        "Settings.put_AreDefaultContextMenusEnabled(1)",
        "Settings.put_IsZoomControlEnabled(0)",
        "Settings.put_AreDevToolsEnabled(0)",
        "Settings.put_IsPinchZoomEnabled(0)",
        "Controller.put_Bounds(0,0,640,480)",
        "WebView.AddScriptToExecuteOnDocumentCreated(#0)",
        "ScriptCompleted",
        "WebView.AddScriptToExecuteOnDocumentCreated(#1)",
        "ScriptCompleted",
        "WebView.AddScriptToExecuteOnDocumentCreated(#2)",
        "ScriptCompleted",
    };
  }

  // Does nothing of its own, so resizing the parent never reaches the web view by this way; tests
  // call set_bounds themselves.
  static LRESULT CALLBACK parent_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // Members are destroyed from the last to the first, and the order here relies on it: the web
  // view goes first, then the parent window, then the client and the fake that the view calls
  // into, and the window class last. Moving webview_ up would leave it alive after things it uses.
  host::win32::WindowClass window_class_{L"Tivalona.Webview2TestParent", parent_procedure};
  FakeWebview2 fake_;  // outlives the web view
  RecordingClient client_;
  host::win32::UniqueWindow parent_;
  WebviewOptions options_;
  std::unique_ptr<Webview> webview_;
};

// Compares the complete list of calls, so an added, missing or swapped step fails. The handlers
// and the request filter have to precede Navigate, or the start page could load without being
// heard or served.
TEST_F(Webview2Test, CreationRunsEveryStepInOrderWithItsValues) {
  create();
  EXPECT_TRUE(client_.outcomes[0]) << client_.outcomes[0].error();
  std::vector<std::string> expected = steps_before_scripts();
  for (const char* step : {"WebView.add_WebMessageReceived", "WebView.add_ContentLoading",
                           "WebView.add_ProcessFailed", "WebView.add_NavigationCompleted",
                           "WebView.AddWebResourceRequestedFilter(https://tivalona.*, all)",
                           "WebView.add_WebResourceRequested",
                           "WebView.Navigate(https://tivalona.localhost/loader.html)",
                           "Controller.put_IsVisible(1)", "Controller.MoveFocus(programmatic)"}) {
    expected.push_back(step);
  }
  EXPECT_EQ(fake_.calls, expected);
  // The controller has to be created for the window handed to the factory.
  EXPECT_EQ(fake_.parent, parent_.get());
  // The host channel first, then the window's own scripts in their order.
  const std::vector<std::wstring> scripts = {host::win32::to_utf16(host::win32::kHostChannelScript),
                                             L"first();", L"second();"};
  EXPECT_EQ(fake_.scripts, scripts);
  EXPECT_TRUE(fake_.listening());
}

// Each row changes one option, or one ability of the fake runtime, and states which calls must
// then appear and which must not. Rows that expect a call to be missing are paired with the
// default list of the test above, where that call is present.
TEST_F(Webview2Test, WindowOptionsChangeTheirStepsOnly) {
  struct Case {
    const char* what;
    std::function<void(WebviewOptions&, FakeWebview2&)> set;
    // Appear in this order among the calls; `absent` must not appear.
    std::vector<std::string> in_order;
    // Looked for as a part of every call, whereas in_order entries must equal a whole call; left
    // empty when there is nothing to rule out.
    std::string absent;
  };
  const std::vector<Case> cases = {
      {"transparent: a clear background right after the controller",
       [](WebviewOptions& o, FakeWebview2&) { o.transparent = true; },
       {"ControllerCompleted", "Controller.put_DefaultBackgroundColor(0,0,0,0)",
        "Controller.get_CoreWebView2"},
       ""},
      {"opaque: the runtime's own background",
       [](WebviewOptions&, FakeWebview2&) {},
       {},
       "Controller.put_DefaultBackgroundColor(0,0,0,0)"},
      {"a user agent of its own, before the navigation",
       [](WebviewOptions& o, FakeWebview2&) { o.user_agent = "Тивалона/2.0.7"; },
       {"WebView.add_WebResourceRequested", "Settings.put_UserAgent(Тивалона/2.0.7)",
        "WebView.Navigate(https://tivalona.localhost/loader.html)"},
       ""},
      {"runtime arguments of its own replace the default",
       [](WebviewOptions& o, FakeWebview2&) { o.additional_browser_args = "--lang=de"; },
       {},
       "--disable-features"},
      {"no focus: the web view does not take it",
       [](WebviewOptions& o, FakeWebview2&) { o.focus = false; },
       {},
       "Controller.MoveFocus(programmatic)"},
      {"no data folder: the runtime's own place",
       [](WebviewOptions& o, FakeWebview2&) { o.data_folder.reset(); },
       {},
       "C:\\profile"},
      {"a runtime before the pinch-zoom setting: nothing to switch off",
       [](WebviewOptions&, FakeWebview2& f) { f.has_settings5 = false; },
       {"Settings.put_AreDevToolsEnabled(0)", "Controller.put_Bounds(0,0,640,480)"},
       "Settings.put_IsPinchZoomEnabled(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWebview2 fake;
    RecordingClient client;
    // Copied for each row, so that one row's change does not reach the next.
    WebviewOptions options = options_;
    c.set(options, fake);
    auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options, client);
    ASSERT_TRUE(made);
    ASSERT_TRUE(pump_until([&] { return !client.outcomes.empty(); }));
    EXPECT_TRUE(client.outcomes[0]) << client.outcomes[0].error();
    // The search goes on from behind the last match, which enforces the order but allows other
    // calls in between. For the transparent row, ControllerCompleted is found at index 3, so the
    // background has to come at index 4 or later and get_CoreWebView2 after that.
    auto at = fake.calls.begin();
    for (const std::string& call : c.in_order) {
      at = std::find(at, fake.calls.end(), call);
      ASSERT_NE(at, fake.calls.end()) << call;
      ++at;
    }
    if (!c.absent.empty()) {
      for (const std::string& call : fake.calls) EXPECT_EQ(call.find(c.absent), std::string::npos);
    }
    (*made)->close();
  }
}

// Media with sound plays without a user gesture whatever else the runtime
// is given: the default arguments or a window's own, passed as they are.
TEST_F(Webview2Test, RuntimeArgumentsAlwaysLetMediaPlayWithoutAGesture) {
  // Left is the window's own setting, right the text the runtime must get. Without a setting the
  // default switches are passed; with --lang=de --disable-gpu those take the place of the
  // defaults. The autoplay switch is joined on with a space in both cases.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt,
       "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
       "--autoplay-policy=no-user-gesture-required"},
      {"--lang=de --disable-gpu",
       "--lang=de --disable-gpu --autoplay-policy=no-user-gesture-required"},
      {"", "--autoplay-policy=no-user-gesture-required"},
  };
  for (const auto& [own, passed] : cases) {
    SCOPED_TRACE(own.value_or("(none)"));
    FakeWebview2 fake;
    RecordingClient client;
    WebviewOptions options = options_;
    options.additional_browser_args = own;
    auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options, client);
    ASSERT_TRUE(made);
    ASSERT_TRUE(pump_until([&] { return !client.outcomes.empty(); }));
    EXPECT_TRUE(client.outcomes[0]) << client.outcomes[0].error();
    // The first call is CreateEnvironment. Matching the text together with the labels on both
    // sides makes the arguments exact: a switch too many before or after them would break the
    // match.
    EXPECT_NE(fake.calls[0].find(", arguments " + passed + ", language "), std::string::npos)
        << fake.calls[0];
    (*made)->close();
  }
}

// Fails one runtime call per row and checks three things: the client gets exactly one outcome, its
// text names the step and the code, and no further step is tried. A step added to the creation
// needs a row here.
TEST_F(Webview2Test, EachFailingStepFailsTheCreationWithTheRuntimesCode) {
  struct Case {
    // The name of the call without its arguments, used both to make the fake fail and to find the
    // recorded entry.
    const char* call;
    // The start of the error text. Several calls may share one, as the five settings do, because
    // they belong to one step for the reader of the message.
    const char* step;
    std::function<void(WebviewOptions&)> set = {};
  };
  // Two rows also set an option, since the transparent background and the user agent are applied
  // only when asked for and the failing call would otherwise never be made.
  const std::vector<Case> cases = {
      {"EnvironmentCompleted", "creating the WebView2 environment"},
      {"Environment.CreateCoreWebView2Controller", "creating the WebView2 controller"},
      {"ControllerCompleted", "creating the WebView2 controller"},
      {"Controller.put_DefaultBackgroundColor", "making the web view transparent",
       [](WebviewOptions& o) { o.transparent = true; }},
      {"Controller.get_CoreWebView2", "getting the web view"},
      {"WebView.add_WindowCloseRequested", "listening for the page's close"},
      {"WebView.get_Settings", "applying the web view settings"},
      {"Settings.put_IsStatusBarEnabled", "applying the web view settings"},
      {"Settings.put_AreDefaultContextMenusEnabled", "applying the web view settings"},
      {"Settings.put_IsZoomControlEnabled", "applying the web view settings"},
      {"Settings.put_AreDevToolsEnabled", "applying the web view settings"},
      {"Settings.put_IsPinchZoomEnabled", "applying the web view settings"},
      {"Controller.put_Bounds", "sizing the web view"},
      {"WebView.AddScriptToExecuteOnDocumentCreated", "adding a document-start script"},
      {"ScriptCompleted", "adding a document-start script"},
      {"WebView.add_WebMessageReceived", "listening to the host channel"},
      {"WebView.AddWebResourceRequestedFilter", "registering the app protocol"},
      {"WebView.add_WebResourceRequested", "registering the app protocol"},
      {"Settings.put_UserAgent", "setting the user agent",
       [](WebviewOptions& o) { o.user_agent = "agent"; }},
      {"WebView.Navigate", "navigating to the start address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    FakeWebview2 fake;
    fake.failing_call = c.call;
    RecordingClient client;
    WebviewOptions options = options_;
    if (c.set) c.set(options);
    auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options, client);
    ASSERT_TRUE(made);
    ASSERT_TRUE(pump_until([&] { return !client.outcomes.empty(); }));
    // Delivers whatever is still queued, so that a second outcome or a late step would be seen by
    // the checks below.
    pump_pending();
    ASSERT_EQ(client.outcomes.size(), 1u);
    ASSERT_FALSE(client.outcomes[0]);
    // Finding the text at position 0 means the message begins with it. The code is that of
    // E_ACCESSDENIED, which the fake returns here as the test sets no failure of its own; the
    // system's wording after the colon is left open.
    EXPECT_EQ(client.outcomes[0].error().rfind(
                  std::string(c.step) + " failed with WebView2 error 0x80070005: ", 0),
              0u)
        << client.outcomes[0].error();
    // Nothing after the failing step but closing what was made.
    const auto failed = std::find_if(fake.calls.begin(), fake.calls.end(),
                                     [&](const auto& call) { return call.rfind(c.call, 0) == 0; });
    // The entry is found by its beginning, as recorded calls carry arguments:
    // Controller.put_Bounds matches Controller.put_Bounds(0,0,640,480).
    ASSERT_NE(failed, fake.calls.end());
    const std::vector<std::string> after(failed + 1, fake.calls.end());
    // Looks only at the calls before the failing one. When ControllerCompleted itself fails it is
    // not among them, so no controller exists and no Close is expected.
    const bool controller_made =
        std::find(fake.calls.begin(), failed, "ControllerCompleted") != failed;
    if (controller_made) {
      EXPECT_EQ(after, std::vector<std::string>{"Controller.Close"});
    } else {
      EXPECT_TRUE(after.empty());
    }
    // Also holds for handlers added before the failure, such as the one for the page's close: a
    // failed creation has to take them off again.
    EXPECT_FALSE(fake.listening());
    (*made)->close();
  }
}

// When the runtime cannot be started at all, the caller learns it from the factory's return value.
// The client must then hear nothing, or the same failure would be handled twice.
TEST_F(Webview2Test, AFailureToStartTheRuntimeIsTheFactorysAndNoCallbackFollows) {
  for (HRESULT code : {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), E_ACCESSDENIED}) {
    FakeWebview2 fake;
    fake.failing_call = "CreateEnvironment";
    fake.failure = code;
    RecordingClient client;
    auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options_, client);
    ASSERT_FALSE(made);
    char hex[16];
    // Eight digits with leading zeros, as in the error text: ERROR_FILE_NOT_FOUND becomes
    // 0x80070002. Ten characters and the NUL fit the buffer.
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    EXPECT_EQ(made.error().rfind(std::string("creating the WebView2 environment failed with "
                                             "WebView2 error ") +
                                     hex + ": ",
                                 0),
              0u)
        << made.error();
    // A callback wrongly queued would arrive here, before the check that there was none.
    pump_pending();
    EXPECT_TRUE(client.outcomes.empty());
  }
}

// Showing the view and giving it the focus come after the navigation has begun, so a failure there
// is no reason to give up a page that is loading. A user agent that cannot be set is different: it
// was asked for and comes before the navigation, so it does fail the creation.
TEST_F(Webview2Test, StepsAfterTheNavigationDoNotFailTheCreation) {
  for (const char* call : {"Controller.put_IsVisible", "Controller.MoveFocus"}) {
    SCOPED_TRACE(call);
    FakeWebview2 fake;
    fake.failing_call = call;
    RecordingClient client;
    auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options_, client);
    ASSERT_TRUE(made);
    ASSERT_TRUE(pump_until([&] { return !client.outcomes.empty(); }));
    EXPECT_TRUE(client.outcomes[0]);
    (*made)->close();
  }
  // A runtime without the newer settings cannot set a user agent asked for.
  FakeWebview2 fake;
  fake.has_settings2 = false;
  // Settings5 extends Settings2, so a runtime without the older interface lacks the newer one as
  // well.
  fake.has_settings5 = false;
  RecordingClient client;
  WebviewOptions options = options_;
  options.user_agent = "agent";
  auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options, client);
  ASSERT_TRUE(made);
  ASSERT_TRUE(pump_until([&] { return !client.outcomes.empty(); }));
  ASSERT_FALSE(client.outcomes[0]);
  // The code is that of E_NOINTERFACE: the failure comes from asking the settings object for an
  // interface it does not have.
  EXPECT_NE(client.outcomes[0].error().find("setting the user agent failed with WebView2 error "
                                            "0x80004002"),
            std::string::npos);
}

// Follows texts in both directions through one web view, then the small calls the window makes on
// it. Conversions between UTF-16 and UTF-8 are covered by the Cyrillic texts.
TEST_F(Webview2Test, HostChannelTextsGoInWithTheirSenderAndScriptsGoOut) {
  create();
  ASSERT_TRUE(client_.outcomes[0]);
  const std::wstring sender = L"https://player.tivalona.ru/webplayer/";
  EXPECT_EQ(fake_.post(L"{\"cmd\":\"x\"}", sender), S_OK);
  EXPECT_EQ(fake_.post(L"__WEBVIEW_MOUSE_MOVE__", sender), S_OK);  // the window judges these
  EXPECT_EQ(fake_.post(L"Тивалона", L""), S_OK);
  // A message that is not a string is dropped without an error to the runtime, which is why the
  // expected list holds three entries after four posts.
  EXPECT_EQ(fake_.post_object(L"{\"not\":\"a text\"}", sender), S_OK);  // ignored
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"{\"cmd\":\"x\"}", "https://player.tivalona.ru/webplayer/"},
      {"__WEBVIEW_MOUSE_MOVE__", "https://player.tivalona.ru/webplayer/"},
      {"Тивалона", ""},
  };
  // The view passes on whatever was sent, with an empty sender too; deciding what to accept is
  // left to the client.
  EXPECT_EQ(client_.messages, expected);

  webview_->evaluate_script("window._1('Тивалона');");
  EXPECT_EQ(fake_.executed, std::vector<std::wstring>{L"window._1('Тивалона');"});
  // The runtime takes a NUL-terminated text: a NUL goes as its escape.
  webview_->evaluate_script(std::string("a='x\0y'", 7));
  // The length of 7 is given because a plain literal would end at the NUL: six visible characters
  // and the NUL between x and y. That one byte arrives as the six characters of its JavaScript
  // escape.
  EXPECT_EQ(fake_.executed.back(), L"a='x\\u0000y'");
  // Changed behind the view's back, to show that current_url asks the runtime and does not repeat
  // the start address.
  fake_.source = L"https://tivalona.localhost/loader.html?x=1";
  EXPECT_EQ(webview_->current_url(), "https://tivalona.localhost/loader.html?x=1");

  // Cleared so that the three calls below can be compared without the creation steps.
  fake_.calls.clear();
  webview_->set_bounds(RECT{0, 0, 300, 200});
  webview_->move_focus();
  webview_->parent_moved();
  EXPECT_EQ(fake_.calls,
            (std::vector<std::string>{"Controller.put_Bounds(0,0,300,200)",
                                      "Controller.MoveFocus(programmatic)",
                                      "Controller.NotifyParentWindowPositionChanged"}));
}

// Sends one request through the fake runtime and compares both halves: what the client was asked,
// and what the runtime got back from the client's answer.
TEST_F(Webview2Test, AppRequestsAreAnsweredAsTheShellAnswersThem) {
  create();
  ASSERT_TRUE(client_.outcomes[0]);
  client_.answer =
      runtime::AppResponse{200,
                           "OK",
                           {{"Content-Type", "text/html"},
                            {"Access-Control-Allow-Origin", "https://tivalona.localhost"}},
                           std::string("<!DOCTYPE html>\r\n\0<p>Тивалона</p>", 30)};
  // Query and fragment, the header order and a value outside ASCII have to reach the client as
  // they are.
  const auto offered = fake_.request(L"https://tivalona.localhost/loader.html?x=1#top", L"POST",
                                     {{L"Accept", L"text/html"}, {L"X-Name", L"Тивалона"}}, "a=1");
  ASSERT_EQ(client_.requests.size(), 1u);
  const runtime::AppRequest& request = client_.requests[0];
  EXPECT_EQ(request.url, "https://tivalona.localhost/loader.html?x=1#top");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.headers,
            (runtime::HeaderList{{"Accept", "text/html"}, {"X-Name", "Тивалона"}}));
  EXPECT_EQ(request.body, "a=1");

  EXPECT_EQ(offered.result, S_OK);
  ASSERT_TRUE(offered.response);
  EXPECT_EQ(offered.response->status, 200);
  EXPECT_EQ(offered.response->reason, L"OK");
  // The runtime takes the headers as one text, so the list is joined with a line feed after each
  // header, the last one included.
  EXPECT_EQ(offered.response->headers,
            L"Content-Type: text/html\nAccess-Control-Allow-Origin: https://tivalona.localhost\n");
  // The body holds a NUL byte, so this also shows that it travels by its length and is not cut at
  // the first zero.
  EXPECT_EQ(offered.response->body, client_.answer->body);

  // Nothing to serve: no response, and the handler says it failed.
  client_.answer.reset();
  const auto missing = fake_.request(L"https://tivalona.localhost/Main.js");
  // Any failure code will do; what counts is that the handler neither reports success nor leaves a
  // response behind.
  EXPECT_TRUE(FAILED(missing.result));
  EXPECT_FALSE(missing.response);
  // A request without a body reaches the client as an empty text.
  EXPECT_EQ(client_.requests.back().body, "");
}

// Walks one view through a normal load and the deaths of different processes, counting ended
// documents and reloads as it goes. The counts build on each other, so a step inserted in the
// middle shifts all the later ones.
TEST_F(Webview2Test, AnEndedDocumentIsReportedAndADeadPageIsLoadedAgainOnce) {
  std::vector<std::string> runtime_losses;
  // Has to be set before create(), because the options are handed over when the view is made.
  options_.runtime_lost = [&](const std::string& cause) { runtime_losses.push_back(cause); };
  create();
  const auto reloads = [&] {
    return std::count(fake_.calls.begin(), fake_.calls.end(), "WebView.Reload");
  };
  ASSERT_EQ(fake_.load_document(), S_OK);
  // The start of a new document is what ends the one before, so even the first load counts as one.
  EXPECT_EQ(client_.documents_ended, 1);
  EXPECT_EQ(reloads(), 0);

  // A frame's or helper's process: the document lives on.
  ASSERT_EQ(fake_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED), S_OK);
  ASSERT_EQ(fake_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED), S_OK);
  EXPECT_EQ(client_.documents_ended, 1);
  EXPECT_EQ(reloads(), 0);

  // The page's own process: its document is over and the page comes back.
  ASSERT_EQ(fake_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED), S_OK);
  // The load counted one and this death adds the second; the frame and GPU failures in between
  // added none.
  EXPECT_EQ(client_.documents_ended, 2);
  EXPECT_EQ(reloads(), 1);
  // Dead again at once: reported, but not reloaded in a loop.
  ASSERT_EQ(fake_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED), S_OK);
  EXPECT_EQ(client_.documents_ended, 3);
  EXPECT_EQ(reloads(), 1);
  EXPECT_TRUE(runtime_losses.empty());

  // The browser process: every web view is gone, which only a new start of
  // the client mends; it is told, and nothing is reloaded.
  ASSERT_EQ(fake_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED), S_OK);
  // The loss goes to the callback in the options and not to the client of this one view. The
  // comparison with a list of one also shows that it is told once.
  EXPECT_EQ(runtime_losses,
            std::vector<std::string>{"the web view runtime's browser process ended"});
  EXPECT_EQ(reloads(), 1);

  webview_->close();
  EXPECT_FALSE(fake_.listening());
  // The fake answers E_UNEXPECTED when no handler is left to call.
  EXPECT_EQ(fake_.load_document(), E_UNEXPECTED) << "still listening for documents after closing";
}

// Feeds the end of a navigation to the view with different status codes and checks how the client
// hears of it: as loaded, as failed by the network, as failed otherwise, or not at all.
TEST_F(Webview2Test, NavigationsEndAsLoadedOrFailedWithTheNetworkNamedAsTheCause) {
  create();
  webview_->navigate("https://tivalona.localhost/again.html");
  EXPECT_EQ(fake_.calls.back(), "WebView.Navigate(https://tivalona.localhost/again.html)");

  // Read once before the loop, as the end of a navigation is reported with the address the view is
  // at.
  const std::string address = webview_->current_url();
  struct Row {
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    // Two levels: the outer one is empty when the client must hear nothing; the inner one is empty
    // for a successful load, true for a network failure and false for another failure.
    std::optional<std::optional<bool>> reported;  // nothing: not reported
  };
  // The first row spells out an empty inner value, because a bare nullopt would empty the outer
  // one and mean that nothing is reported, as in the last row. An invalid certificate counts as
  // the network's fault, while missing credentials do not.
  const std::vector<Row> rows = {
      {true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, std::optional<bool>()},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, true},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, true},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, true},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, true},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, true},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, false},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, false},
      // Given up for another navigation: that one reports.
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, std::nullopt},
  };
  for (const Row& row : rows) {
    // Each row looks at its own report only, so the one before is thrown away first.
    client_.loads.clear();
    ASSERT_EQ(fake_.complete_navigation(row.success, row.status), S_OK);
    if (!row.reported) {
      EXPECT_TRUE(client_.loads.empty()) << int(row.status);
      continue;
    }
    ASSERT_EQ(client_.loads.size(), 1u) << int(row.status);
    EXPECT_EQ(client_.loads[0].first, address);
    EXPECT_EQ(client_.loads[0].second, *row.reported) << int(row.status);
  }

  webview_->close();
  // A successful end is used on purpose: it would be reported if a handler were still there.
  EXPECT_EQ(fake_.complete_navigation(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN), E_UNEXPECTED)
      << "still listening for navigations after closing";
}

// The result given to the runtime depends on whether the window is really gone after the client
// was asked, not on the client having been asked.
TEST_F(Webview2Test, ThePagesCloseRequestDestroysTheWindowThroughTheClient) {
  create();
  ASSERT_TRUE(client_.outcomes[0]);
  // The window stays: that is a failure for the runtime.
  EXPECT_EQ(fake_.close_page(), E_FAIL);
  EXPECT_EQ(client_.close_requests, 1);

  // The fixture gives up its ownership here, since the client destroys the window during the call
  // and parent_ must not destroy it a second time.
  client_.destroy_on_close = parent_.release();
  EXPECT_EQ(fake_.close_page(), S_OK);
  EXPECT_EQ(client_.close_requests, 2);
}

TEST_F(Webview2Test, AHandlerWhoseCallClosesTheWebViewOutlivesTheCall) {
  // The window closes its web view from inside these calls (the page's
  // window.close() destroys it, a page's message may), which removes the
  // very handler being called.
  struct Case {
    const char* what;
    // Puts the closing function into the hook of the client that the event will reach.
    std::function<void(RecordingClient&, std::function<void()>)> on;
    // Fires the event in the fake, which calls the view's handler, which calls the client, which
    // closes the view: all on one stack.
    std::function<HRESULT(FakeWebview2&)> raise;
  };
  const std::vector<Case> cases = {
      {"the page's close request",
       [](RecordingClient& c, std::function<void()> close) { c.on_close_request = close; },
       [](FakeWebview2& f) { return f.close_page(); }},
      {"a page message",
       [](RecordingClient& c, std::function<void()> close) { c.on_message = close; },
       [](FakeWebview2& f) { return f.post(L"close me", L"https://tivalona.localhost/"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWebview2 fake;
    RecordingClient client;
    auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options_, client);
    ASSERT_TRUE(made);
    ASSERT_TRUE(pump_until([&] { return !client.outcomes.empty(); }));
    // A plain pointer is enough, as made keeps the object alive through the call; close() ends the
    // browser but does not delete the view.
    Webview* view = made->get();
    c.on(client, [view] { view->close(); });
    c.raise(fake);
    EXPECT_TRUE(fake.controller_closed);
    EXPECT_FALSE(fake.listening());
    // Closing drops the runtime's reference to the handler that is running. The handler therefore
    // needs a reference of its own until it returns, or it would go on in freed memory.
    EXPECT_EQ(fake.handlers_freed_in_their_call, 0);
  }
}

// The view object stays usable after close(): scripts are dropped, the address is empty, and no
// message gets through. The window may thus call it without first asking whether it is closed.
TEST_F(Webview2Test, ClosingReleasesTheBrowserAndNothingIsReportedAfterwards) {
  create();
  ASSERT_TRUE(client_.outcomes[0]);
  webview_->close();
  EXPECT_TRUE(fake_.controller_closed);
  EXPECT_FALSE(fake_.listening());
  // No handler took the message, which is why the list of messages is still empty at the end.
  EXPECT_EQ(fake_.post(L"late", L""), E_UNEXPECTED);
  webview_->evaluate_script("late();");
  EXPECT_TRUE(fake_.executed.empty());
  EXPECT_EQ(webview_->current_url(), "");
  EXPECT_TRUE(client_.messages.empty());
}

// Closes the view at two points where the runtime still owes an answer. Such an answer arrives all
// the same and must find a view that knows it is closed.
TEST_F(Webview2Test, AWindowClosedWhileTheRuntimeStartsGetsNoOutcomeAndItsBrowserEnds) {
  // Uses start() and not create(), which would turn the loop until the creation is over.
  ASSERT_TRUE(start());
  // The environment is on its way; the window goes meanwhile.
  webview_->close();
  // Waits until the environment has arrived after the closing; only then does the missing request
  // for a controller mean anything.
  ASSERT_TRUE(pump_until([&] {
    return std::find(fake_.calls.begin(), fake_.calls.end(), "EnvironmentCompleted") !=
           fake_.calls.end();
  }));
  pump_pending();
  EXPECT_TRUE(client_.outcomes.empty());
  EXPECT_EQ(std::count(fake_.calls.begin(), fake_.calls.end(),
                       "Environment.CreateCoreWebView2Controller"),
            0);

  // Closed while the controller is on its way: the controller it gets is
  // closed at once.
  FakeWebview2 fake;
  // Keeps the controller back until release_controller(), so that the closing surely falls between
  // the request and its answer.
  fake.hold_controller = true;
  RecordingClient client;
  auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options_, client);
  ASSERT_TRUE(made);
  ASSERT_TRUE(pump_until([&] {
    return std::find(fake.calls.begin(), fake.calls.end(),
                     "Environment.CreateCoreWebView2Controller") != fake.calls.end();
  }));
  (*made)->close();
  fake.release_controller();
  ASSERT_TRUE(pump_until([&] { return fake.controller_closed; }));
  EXPECT_TRUE(client.outcomes.empty());
  // Nothing may follow the closing of the late controller: no settings, scripts or navigation.
  EXPECT_EQ(fake.calls.back(), "Controller.Close");
}

// Drags real OLE data over a window the fake creates in place of the engine's page window, and
// checks who hears of it: the client, as file events, or the page's own target. After each row the
// view is closed and the drag repeated to show that no target stays behind.
TEST_F(Webview2Test, FilesDraggedOntoThePageBecomeTheShellsEventsThroughOle) {
  using runtime::event::DropKind;
  using runtime::event::FileDrop;
  // Registering targets and DoDragDrop need OLE on this thread. Declared first, it is released
  // after the data objects and views made below.
  const host::win32::OleScope ole;
  ASSERT_TRUE(SUCCEEDED(ole.result()));
  // WindowFromPoint and the drag find visible windows only; the window is shown without taking the
  // activation.
  ShowWindow(parent_.get(), SW_SHOWNOACTIVATE);
  const std::vector<std::wstring> paths = {L"C:\\Музыка\\Тивалона — вечер.mp3",
                                           L"D:\\music\\two.flac"};
  const std::vector<std::string> utf8_paths = {"C:\\Музыка\\Тивалона — вечер.mp3",
                                               "D:\\music\\two.flac"};
  // Compares the number of events, their kinds and their paths with the order of the files, which
  // must stay as they were dragged.
  auto same = [](const std::vector<FileDrop>& seen, const std::vector<FileDrop>& expected) {
    if (seen.size() != expected.size()) return false;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].kind != expected[i].kind || seen[i].paths != expected[i].paths) return false;
    }
    return true;
  };

  struct Case {
    const char* what;
    // Whether the shell handles drops. When off, the engine's own target has to stay in place and
    // the client hears nothing.
    bool drops_on;
    bool files;  // else text only
    bool drop;   // else the drag is given up over the page
    // The events the client must get, in order. A refused drag gives none, not even a cancelled
    // one, since no hover was reported before it.
    std::vector<FileDrop> shell;
    bool page_sees_it;
    DWORD effect;
  };
  const std::vector<Case> cases = {
      {"files dropped",
       true,
       true,
       true,
       {{DropKind::kHover, utf8_paths}, {DropKind::kDrop, utf8_paths}},
       false,
       DROPEFFECT_COPY},
      {"files taken away again",
       true,
       true,
       false,
       {{DropKind::kHover, utf8_paths}, {DropKind::kCancelled, {}}},
       false,
       DROPEFFECT_NONE},
      {"text is refused", true, false, true, {}, false, DROPEFFECT_NONE},
      {"drops off: the page's own", false, true, true, {}, true, DROPEFFECT_COPY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWebview2 fake;
    // Makes the fake create a real child window with a recording target on it, which page_drops
    // reports from.
    fake.page_window = true;
    RecordingClient client;
    WebviewOptions options = options_;
    options.file_drop_enabled = c.drops_on;
    auto made = host::win32::webview2_factory(fake.creator())(parent_.get(), options, client);
    ASSERT_TRUE(made);
    ASSERT_TRUE(pump_until([&] { return !client.outcomes.empty(); }));
    const HWND page_window = fake.page_window_handle();
    ASSERT_TRUE(page_window);
    // The middle of the page's own window, which the engine's target held.
    RECT page{};
    GetClientRect(page_window, &page);
    // A client rectangle starts at 0,0, so half of right and bottom is its middle: 320,240 for a
    // page of 640 by 480. The point is then turned into screen coordinates, which drag_to expects.
    POINT middle{page.right / 2, page.bottom / 2};
    ClientToScreen(page_window, &middle);
    // Another window on top would take the drag, and the checks below would then say nothing about
    // the page.
    ASSERT_EQ(WindowFromPoint(middle), page_window);

    const auto data = c.files ? file_data(paths) : text_data(L"Тивалона");
    const DragOutcome dragged = drag_to(middle, data.get(), c.drop);
    // An empty list means the drag ended by the source's limit on queries; the remaining checks
    // would have nothing to judge.
    ASSERT_FALSE(dragged.feedback.empty()) << "no target answered";
    EXPECT_EQ(dragged.effect, c.effect);
    EXPECT_TRUE(same(client.drops, c.shell)) << client.drops.size() << " events";
    if (c.page_sees_it) {
      ASSERT_FALSE(fake.page_drops.empty());
      // Only the two ends are checked, since whether a move is noted in between depends on how the
      // drag loop runs.
      EXPECT_EQ(fake.page_drops.front(), "enter");
      EXPECT_EQ(fake.page_drops.back(), "drop");
    } else {
      // The text after the check is built only when the check fails, so front() is not called on
      // an empty list.
      EXPECT_TRUE(fake.page_drops.empty()) << fake.page_drops.front();
    }

    // Closed: nothing of the shell's is left to take a drop, on the page's
    // window or around it.
    (*made)->close();
    ASSERT_FALSE(IsWindow(page_window));
    // The events of the first drag are dropped so that whatever is found afterwards comes from the
    // second one.
    client.drops.clear();
    // Uses the same screen point, where the page window no longer is. If no target answers there,
    // the source ends the drag after its limit of queries. The data object lives until the end of
    // this statement, which covers the drag.
    drag_to(middle, file_data(paths).get(), true);
    EXPECT_TRUE(client.drops.empty());
    // Revoking fails with this code when no target is registered, so it shows that closing also
    // cleaned the parent window, not the page's alone.
    EXPECT_EQ(RevokeDragDrop(parent_.get()), DRAGDROP_E_NOTREGISTERED);
  }
}

// The loader is taken from the program's own folder only: one in the
// current folder is never loaded.
TEST(Webview2Loader, IsNeverTakenFromTheCurrentFolder) {
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  const fs::path own_folder = fs::path(path).parent_path();
  // The test needs a program folder without the loader; with one there, loading would rightly
  // succeed and prove nothing.
  ASSERT_FALSE(fs::exists(own_folder / "WebView2Loader.dll"));

  // The process id keeps runs at the same time out of each other's folder.
  const fs::path planted =
      fs::temp_directory_path() / ("tivalona-planted-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(planted);
  // A loader that works is planted, so a search that reached the current folder would succeed and
  // be noticed.
  fs::copy_file(TIVALONA_WEBVIEW2_LOADER_PATH, planted / "WebView2Loader.dll",
                fs::copy_options::overwrite_existing);
  const fs::path before = fs::current_path();
  fs::current_path(planted);
  auto loaded = host::win32::load_webview2_loader();
  // The current folder belongs to the whole process and is put back at once. Windows would also
  // refuse to remove a folder that is still the current one.
  fs::current_path(before);
  // Checked without stopping the test, so that the planted folder is removed in any case; the
  // checks that do stop it come after the removal.
  EXPECT_EQ(GetModuleHandleW(L"WebView2Loader.dll"), nullptr);
  fs::remove_all(planted);

  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().find("WebView2Loader.dll could not be loaded: "), std::string::npos)
      << loaded.error();
  // The message has to name the folder that was searched, which tells a user where the loader was
  // expected.
  EXPECT_NE(loaded.error().find(host::win32::to_utf8(own_folder.wstring())), std::string::npos)
      << loaded.error();
}

}  // namespace
}  // namespace shell::win32_test
