// The GTK backend driven directly: document-start scripts, the host channel,
// the app protocol, window options and the events a window reports.

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/host/gtk/gobject_ptr.hpp"
#include "shell/host/gtk/gtk_host.hpp"
#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/main_loop.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/screen.hpp"
#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;
using host::gtk::GCharPtr;
using runtime::WindowId;

// Tells the test that the page has loaded (and so has the host's scripts).
constexpr const char* kReady =
    "<script>addEventListener('load', () => window.ipc.postMessage('ready'))</script>";

// Records everything the host reports; answers app requests from a table.
class RecordingDelegate : public runtime::HostDelegate {
 public:
  // A text from the cross-origin frame arrives with an empty source and document 0, while a text
  // from the top document carries its URL and a non-zero id. The document test checks both cases.
  struct Message {
    WindowId window;
    std::string text;
    std::string source;
    runtime::DocumentId document = 0;
  };
  std::vector<Message> messages;
  std::vector<runtime::AppRequest> app_requests;
  std::map<std::string, runtime::AppResponse> app_pages;  // by URL
  std::vector<std::pair<WindowId, runtime::WindowEvent>> events;
  std::vector<WindowId> close_requests;
  bool allow_close = true;

  void on_page_message(WindowId window, runtime::PageMessage message) override {
    messages.push_back(
        {window, std::move(message.text), std::move(message.source), message.document});
  }
  std::optional<runtime::AppResponse> on_app_request(WindowId,
                                                     const runtime::AppRequest& request) override {
    // Recorded before the lookup, so a request the table cannot answer still shows up in
    // app_requests.
    app_requests.push_back(request);
    auto it = app_pages.find(request.url);
    // No entry means no response at all, not an error page. The app protocol test relies on the
    // difference: fetch fulfils its promise even for a 404, and rejects only when the load itself
    // fails.
    if (it == app_pages.end()) return std::nullopt;
    return it->second;
  }
  bool on_close_requested(WindowId window) override {
    close_requests.push_back(window);
    // Read at the moment of the request, so a test can refuse one close and allow the next by
    // changing the flag in between.
    return allow_close;
  }
  void on_window_event(WindowId window, const runtime::WindowEvent& event) override {
    events.emplace_back(window, event);
  }

  bool has_message(const std::string& text) const {
    for (const Message& m : messages) {
      if (m.text == text) return true;
    }
    return false;
  }
  // Copies out the events of one type for one window, in the order they arrived, so back() is the
  // latest and an empty result means none yet. Polling conditions call it afresh each time because
  // the copy does not follow later events.
  template <class E>
  std::vector<E> events_of(WindowId window) const {
    std::vector<E> out;
    for (const auto& [id, event] : events) {
      if (id == window && std::holds_alternative<E>(event)) out.push_back(std::get<E>(event));
    }
    return out;
  }
};

// One window manager for the program; each test brings input to rest and
// leaves no window behind.
const testing::Environment* const kScreen =
    testing::AddGlobalTestEnvironment(new ScreenEnvironment);

// Turns the event loop until nothing is left to do right now.
void turn() {
  // The null context is the default one, and FALSE keeps the call from blocking: it returns false
  // once nothing was dispatched. Helpers that wait on the X server take this function as a
  // callback, so GTK keeps working while they wait.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Gives each test a new host, a new recorder and a new HTTP server, so ids, messages and pages
// from one test cannot satisfy a wait in another. Only the data directory is shared within a
// suite.
class GtkHostTest : public testing::Test {
 protected:
  // The derived fixtures inherit this, and it runs once for each suite, so each suite makes a
  // directory of its own. TRUE lets the new path replace the one an earlier suite put in the
  // variable.
  static void SetUpTestSuite() {
    data_home_ = new TempDir();
    g_setenv("XDG_DATA_HOME", data_home_->path().c_str(), TRUE);
  }
  static void TearDownTestSuite() { delete data_home_; }

  void SetUp() override {
    auto host = host::gtk::create_gtk_host(
        {"ru.tivalona.player", "Тивалона", {}, TIVALONA_PAGE_EXTENSION_DIR});
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    // Set before any window is opened, so the recorder misses nothing a window reports from its
    // creation on.
    host_->set_delegate(&delegate_);
    // Tests look windows up by title across the display, so one left over from an earlier test
    // could be taken for the new one. The search is limited to windows of this process.
    if (auto left = wait_windows_gone(display_, getpid(), turn)) {
      FAIL() << "an earlier test left its windows: " << *left;
    }
    if (auto failed = bring_input_to_rest(display_, turn)) {
      FAIL() << "cannot bring input to rest: " << *failed;
    }
  }
  void TearDown() override {
    // Detached before the host goes, so nothing is recorded while the windows are being torn down.
    host_->set_delegate(nullptr);
    host_.reset();
    // The loop has to turn here too, since the server may still list the windows for a moment
    // after the host is gone. A leftover is reported against the test that caused it.
    if (auto left = wait_windows_gone(display_, getpid(), turn)) {
      ADD_FAILURE() << "closing the host left windows: " << *left;
    }
  }

  // Opens a window on the URL with the given document-start scripts. A failure is recorded without
  // stopping the test, because a fatal assertion cannot be used in a function that returns a
  // value; the caller then gets 0.
  WindowId open(const std::string& url, runtime::WindowOptions options = {},
                std::vector<std::string> scripts = {}) {
    runtime::WebviewSettings settings;
    settings.start_url = url;
    settings.scripts = std::move(scripts);
    auto id = host_->create_window(options, settings);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
  }

  // Compares whole texts and looks through everything recorded so far, so a message that came
  // before the call counts at once. To wait for a second occurrence of something, the page has to
  // send a different text.
  bool wait_message(const std::string& text) {
    return run_until([&] { return delegate_.has_message(text); });
  }

  // Waits until the window manager has placed the window titled `title`
  // (host `window`): mapped, framed, and where the host says it is. Returns
  // the X window then.
  std::optional<X11Window> wait_placed(WindowId window, const std::string& title) {
    std::optional<X11Window> found;
    const bool placed = run_until([&] {
      // Looked up again on each attempt, so the returned position and size come from the same poll
      // that met all the conditions.
      found = display_.find_by_title(title);
      if (!found || !found->mapped || !display_.frame_extents(found->id)) return false;
      const auto state = host_->window_state(window);
      // The two views can differ while the manager is still moving the window into its frame.
      // Pointer tests compute screen points from inner_position, so a point taken too early would
      // miss its target.
      return state && state->visible && state->inner_position.x == found->x &&
             state->inner_position.y == found->y;
    });
    if (!placed) return std::nullopt;
    return found;
  }

  static TempDir* data_home_;
  X11Display display_;
  HttpServer server_;
  RecordingDelegate delegate_;
  // Declared after delegate_: members are destroyed in reverse order, so a host still held here
  // goes before the recorder it reports to.
  std::unique_ptr<runtime::Host> host_;
};
TempDir* GtkHostTest::data_home_ = nullptr;

TEST_F(GtkHostTest, DocumentStartScriptsRunInOrderBeforePageScriptsInEveryFrame) {
  // The frame comes from another origin: scripts reach cross-origin frames too.
  const std::string other_origin = "http://localhost:" + std::to_string(server_.port());
  server_.page("/top",
               "<!doctype html><script>window.ipc.postMessage('top:' + window.order.join(','))"
               "</script><iframe src='" +
                   other_origin + "/frame'></iframe>");
  server_.page("/frame",
               "<!doctype html><script>window.ipc.postMessage('frame:' + window.order.join(','))"
               "</script>");
  // The second script needs the array made by the first, so a wrong order throws and leaves the
  // array without 'second'. The frame has its own window object and must build the same list
  // again, which gives two entries there, not four.
  open(server_.origin() + "/top", {},
       {"window.order = ['first'];", "window.order.push('second');"});
  EXPECT_TRUE(wait_message("top:first,second"));
  EXPECT_TRUE(wait_message("frame:first,second"));
}

// Each page posts two mouse texts, one value that is not a string and one ordinary text. Only the
// last may reach the delegate, and it must still get through after the page has tried to overwrite
// the channel.
TEST_F(GtkHostTest, PageTextsReachTheShellWithTheirWindowAndMouseTextsStayInTheHost) {
  const char* page =
      "<!doctype html><script>"
      "window.ipc.postMessage('__WEBVIEW_MOUSE_MOVE__');"
      "window.ipc.postMessage('__WEBVIEW_LEFT_MOUSE_DOWN__');"
      "window.ipc.postMessage({not: 'a text'});"
      "try { window.ipc = null; } catch (e) {}"
      "try { window.ipc.postMessage = null; } catch (e) {}"
      "window.ipc.postMessage('from ' + location.pathname + ' frozen=' + "
      "Object.isFrozen(window.ipc));"
      "</script>";
  server_.page("/one", page);
  server_.page("/two", page);
  const WindowId one = open(server_.origin() + "/one");
  const WindowId two = open(server_.origin() + "/two");
  ASSERT_TRUE(wait_message("from /one frozen=true"));
  ASSERT_TRUE(wait_message("from /two frozen=true"));
  // Exactly one text per page. The final text is posted last, so by the time it has arrived
  // anything let through before it would have been counted as well.
  ASSERT_EQ(delegate_.messages.size(), 2u);
  for (const auto& message : delegate_.messages) {
    // Both pages have the same source, so the path in the text tells which window must be named as
    // the sender.
    EXPECT_EQ(message.window, message.text == "from /one frozen=true" ? one : two);
  }
}

TEST_F(GtkHostTest, TextsCarryTheirDocumentAndScriptsForADocumentRunOnlyThere) {
  // The frame comes from another origin; its text is tied to no document.
  const std::string other_origin = "http://localhost:" + std::to_string(server_.port());
  server_.page("/a",
               "<!doctype html><script>window.ipc.postMessage('top a')</script>"
               "<iframe src='" +
                   other_origin + "/frame'></iframe>");
  server_.page("/frame", "<!doctype html><script>window.ipc.postMessage('frame')</script>");
  // The next page tries to put a check of its own in place of the host's.
  server_.page("/b",
               "<!doctype html><script>"
               "try { window.__BRIDGE_DOCUMENT__ = () => true; } catch (e) {}"
               "try { Object.defineProperty(window, '__BRIDGE_DOCUMENT__', {value: () => true}); "
               "} catch (e) {}"
               "try { delete window.__BRIDGE_DOCUMENT__; } catch (e) {}"
               "window.ipc.postMessage('top b')</script>");
  const WindowId window = open(server_.origin() + "/a");
  ASSERT_TRUE(wait_message("top a"));
  ASSERT_TRUE(wait_message("frame"));
  // Starts at 0, the value for no document, so the check after the loop fails if the top
  // document's message was missing or carried no id.
  runtime::DocumentId a = 0;
  for (const auto& message : delegate_.messages) {
    if (message.text == "top a") {
      a = message.document;
      EXPECT_EQ(message.source, server_.origin() + "/a");
    } else {
      EXPECT_EQ(message.source, "");
      EXPECT_EQ(message.document, 0u);
    }
  }
  ASSERT_NE(a, 0u);
  EXPECT_EQ(host_->current_document(window), a);
  ASSERT_TRUE(host_->evaluate_in_document(window, a, "window.ipc.postMessage('ran in a')"));
  ASSERT_TRUE(wait_message("ran in a"));

  // Loading another page keeps the window id but must give a new document id, which makes the old
  // id stale for the calls below.
  ASSERT_TRUE(host_->load_url(window, server_.origin() + "/b"));
  ASSERT_TRUE(wait_message("top b"));
  // The wait ends as soon as this text is there, and the page has no frame that could post after
  // it, so the last message is the one from the new document.
  const runtime::DocumentId b = delegate_.messages.back().document;
  EXPECT_NE(b, a);
  EXPECT_EQ(host_->current_document(window), b);
  // The call is expected to succeed even with a stale id or with 0; what must not happen is that
  // the script takes effect in the current document.
  ASSERT_TRUE(host_->evaluate_in_document(window, a, "window.ipc.postMessage('ran in b for a')"));
  ASSERT_TRUE(host_->evaluate_in_document(window, 0, "window.ipc.postMessage('ran for none')"));
  // The page's own check answers for its own document only, whatever the
  // page did to it.
  ASSERT_TRUE(host_->evaluate_script(
      window, "window.ipc.postMessage('check ' + window.__BRIDGE_DOCUMENT__('" + std::to_string(a) +
                  "') + ' ' + window.__BRIDGE_DOCUMENT__('" + std::to_string(b) + "'))"));
  // Serves as a fence: it is sent after the other scripts, so once its text is back, theirs would
  // be too. Without it the checks for absent messages could pass just because they ran too early.
  ASSERT_TRUE(host_->evaluate_in_document(window, b, "window.ipc.postMessage('ran in b')"));
  ASSERT_TRUE(wait_message("ran in b"));
  EXPECT_TRUE(delegate_.has_message("check false true"));
  EXPECT_FALSE(delegate_.has_message("ran in b for a"));
  EXPECT_FALSE(delegate_.has_message("ran for none"));
}

// The loader page is itself served from the table, then fetches two more URLs of the same origin:
// one with an entry, which must arrive with all its parts, and one without, which must fail.
TEST_F(GtkHostTest, AppProtocolAnswersFromTheDelegateWithStatusHeadersAndBody) {
  const std::string origin = host_->app_origin();
  EXPECT_EQ(origin, "tivalona://localhost");
  runtime::AppResponse page;
  page.headers = {{"Content-Type", "text/html"}};
  // The relative fetch paths resolve against the app origin, so '/data.json' looks up origin +
  // "/data.json" in the table. The first message also shows that the Content-Type header decided
  // how the page was parsed.
  page.body =
      "<!doctype html><meta charset='utf-8'><script>"
      "window.ipc.postMessage('type ' + document.contentType + ' secure ' + "
      "window.isSecureContext);"
      "fetch('/data.json').then(r => r.text().then(t => window.ipc.postMessage("
      "  'data ' + r.status + ' ' + r.headers.get('content-type') + ' ' + r.headers.get('x-extra') "
      "+ ' ' + t)));"
      "fetch('/missing').then(() => window.ipc.postMessage('missing answered'),"
      "  () => window.ipc.postMessage('missing failed'));"
      "</script>";
  delegate_.app_pages[origin + "/loader.html"] = page;
  runtime::AppResponse data;
  // A status other than the usual 200 shows that the delegate's value is passed on and not filled
  // in by the host.
  data.status = 201;
  data.reason = "Created";
  data.headers = {{"Content-Type", "application/json"}, {"X-Extra", "extra"}};
  data.body = "{\"ok\":true}";
  delegate_.app_pages[origin + "/data.json"] = data;

  const WindowId window = open(origin + "/loader.html");
  EXPECT_TRUE(wait_message("type text/html secure true"));
  EXPECT_TRUE(wait_message("data 201 application/json extra {\"ok\":true}"));
  EXPECT_TRUE(wait_message("missing failed"));
  ASSERT_FALSE(delegate_.app_requests.empty());
  // The page must be requested first, since the other requests come from its own script.
  EXPECT_EQ(delegate_.app_requests[0].url, origin + "/loader.html");
  EXPECT_EQ(delegate_.app_requests[0].method, "GET");
  EXPECT_EQ(host_->current_url(window), origin + "/loader.html");
}

TEST_F(GtkHostTest, WindowIsBuiltFromItsOptions) {
  server_.page("/", "<!doctype html><p>window");
  runtime::WindowOptions options;
  options.title = "Тивалона | Окно";
  options.width = 300;
  options.height = 300;
  options.resizable = false;
  options.center = true;
  options.closable = false;
  const WindowId window = open(server_.origin() + "/", options);
  std::optional<X11Window> found;
  // Creating the window does not mean it is on screen yet. The size and hints are read from the
  // same snapshot in which it was first seen mapped.
  ASSERT_TRUE(run_until([&] {
    found = display_.find_by_title(options.title);
    return found && found->mapped;
  }));
  EXPECT_EQ(found->width, 300);
  EXPECT_EQ(found->height, 300);
  // A window that cannot be resized is announced to the window manager by equal minimum and
  // maximum sizes, both the requested 300 x 300.
  EXPECT_EQ(found->min_size, (std::pair{300, 300}));
  EXPECT_EQ(found->max_size, (std::pair{300, 300}));
  auto state = host_->window_state(window);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->title, options.title);
  EXPECT_EQ(state->inner_size, (runtime::PhysicalSize{300, 300}));
  EXPECT_FALSE(state->resizable);
  EXPECT_FALSE(state->closable);
  EXPECT_TRUE(state->visible);
  // Centred on the 1280 x 1024 screen (the frame adds a little).
  EXPECT_NEAR(state->inner_position.x + 150, 640, 40);
  // Adding half the size gives the middle of the window. Exact centring would put the inner corner
  // at (490, 362); the tolerance accepts x from 450 to 530 and y from 322 to 402.
  EXPECT_NEAR(state->inner_position.y + 150, 512, 40);
}

TEST_F(GtkHostTest, HiddenWindowLoadsAndRunsItsPage) {
  server_.page("/", "<!doctype html><script>window.ipc.postMessage('hidden ran')</script>");
  runtime::WindowOptions options;
  options.visible = false;
  options.title = "hidden one";
  const WindowId window = open(server_.origin() + "/", options);
  // The message has to come before Show is applied, which proves that loading and running scripts
  // do not wait for the window to be mapped.
  EXPECT_TRUE(wait_message("hidden ran"));
  EXPECT_FALSE(host_->window_state(window)->visible);
  ASSERT_TRUE(host_->apply(window, runtime::command::Show{}));
  EXPECT_TRUE(run_until([&] {
    auto found = display_.find_by_title("hidden one");
    return found && found->mapped;
  }));
}

TEST_F(GtkHostTest, SizeAndPositionChangesAreReported) {
  server_.page("/", "<!doctype html><p>events");
  runtime::WindowOptions options;
  options.x = 50;
  options.y = 60;
  options.width = 400;
  options.height = 300;
  const WindowId window = open(server_.origin() + "/", options);
  // Waits for the latest size, not the first, since other sizes may be reported while the window
  // settles. Reaching 400 x 300 first also gives the later change a known starting point.
  ASSERT_TRUE(run_until([&] {
    auto sizes = delegate_.events_of<runtime::event::Resized>(window);
    return !sizes.empty() && sizes.back().size == runtime::PhysicalSize{400, 300};
  }));
  // The request is in logical units and the report in physical ones. Equal numbers on both sides
  // mean the test counts on a scale factor of 1.
  ASSERT_TRUE(host_->apply(window, runtime::command::SetSize{runtime::LogicalSize{500, 350}}));
  EXPECT_TRUE(run_until([&] {
    auto sizes = delegate_.events_of<runtime::event::Resized>(window);
    return !sizes.empty() && sizes.back().size == runtime::PhysicalSize{500, 350};
  }));
  ASSERT_TRUE(
      host_->apply(window, runtime::command::SetPosition{runtime::PhysicalPosition{200, 220}}));
  EXPECT_TRUE(run_until([&] {
    auto moves = delegate_.events_of<runtime::event::Moved>(window);
    return !moves.empty() && moves.back().position == runtime::PhysicalPosition{200, 220};
  }));
}

TEST_F(GtkHostTest, CloseRequestsAskTheDelegateAndDestroyOnlyWhenAllowed) {
  server_.page("/", "<!doctype html><p>close me");
  runtime::WindowOptions options;
  options.title = "close me";
  const WindowId window = open(server_.origin() + "/", options);
  std::optional<X11Window> found;
  ASSERT_TRUE(run_until([&] {
    found = display_.find_by_title("close me");
    return found && found->mapped;
  }));

  delegate_.allow_close = false;
  // The request goes through the window manager, as when a user closes the window, so it takes the
  // path that asks the delegate and not a direct call to the host.
  display_.request_close_through_manager(found->id);
  ASSERT_TRUE(run_until([&] { return delegate_.close_requests.size() == 1; }));
  EXPECT_TRUE(host_->window_state(window));  // still there

  delegate_.allow_close = true;
  display_.request_close_through_manager(found->id);
  ASSERT_TRUE(
      run_until([&] { return !delegate_.events_of<runtime::event::Destroyed>(window).empty(); }));
  // Exactly one event: the refused request must not have produced one, and the allowed one must
  // not be reported twice.
  EXPECT_EQ(delegate_.events_of<runtime::event::Destroyed>(window).size(), 1u);
  // An id stays usable as an argument after its window is gone: the state comes back empty and the
  // script call reports failure.
  EXPECT_FALSE(host_->window_state(window));
  EXPECT_FALSE(host_->evaluate_script(window, "1"));
}

TEST_F(GtkHostTest, ScriptsRunInTheTopDocumentAndPageCloseDestroysTheWindow) {
  server_.page("/", "<!doctype html><p>script target" + std::string(kReady));
  const WindowId window = open(server_.origin() + "/");
  ASSERT_TRUE(wait_message("ready"));
  EXPECT_EQ(host_->current_url(window), server_.origin() + "/");
  ASSERT_TRUE(host_->evaluate_script(window, "window.ipc.postMessage('at ' + location.href)"));
  EXPECT_TRUE(wait_message("at " + server_.origin() + "/"));
  // allow_close keeps its default of true here, so this shows that the page can close its window,
  // not whether the delegate is asked first.
  ASSERT_TRUE(host_->evaluate_script(window, "window.close()"));
  EXPECT_TRUE(
      run_until([&] { return !delegate_.events_of<runtime::event::Destroyed>(window).empty(); }));
}

TEST_F(GtkHostTest, QuitEndsRunWithItsStatusAndPostedTasksRunInOrder) {
  std::vector<int> order;
  std::thread worker([&] {
    // Posted from another thread, possibly before run() has started, and must be kept until it
    // does. The index is captured by value because the task runs after the loop variable has moved
    // on.
    for (int i = 0; i < 5; ++i) host_->post([&order, i] { order.push_back(i); });
    // Posted last, so the five tasks before it have run by the time the loop ends. Quitting
    // directly from the worker could end run() before they had their turn.
    host_->post([&] { host_->quit(7); });
  });
  EXPECT_EQ(host_->run(), 7);
  // A thread must be joined before its object is destroyed, or the program is terminated.
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace shell::e2e

namespace shell::e2e {
namespace {

// Pointer work from outside, through the X test extension; the loop keeps
// running meanwhile so the pages and the window manager can react.
class PointerTest : public GtkHostTest {
 protected:
  // Runs xdotool and turns the loop until it exits, for at most 10 seconds. Blocking here would
  // stall windows and drags that live in this same process. The outcome is not checked; input that
  // never arrived shows up as a later wait that fails.
  void tool(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "xdotool");
    ChildProcess child(argv, ProcessOptions{{}, "/dev/null"});
    run_until([&] { return !child.running(); }, 10s);
  }
  // Moves the pointer and waits until the server has it there.
  void move_to(int x, int y) { ASSERT_TRUE(move_pointer(display_, x, y, turn)) << x << "," << y; }
  void move_by(int dx) {
    // Asks the server where the pointer is instead of keeping count, so a step always starts from
    // the real position.
    const X11Display::Pointer now = display_.pointer();
    move_to(now.x + dx, now.y);
  }
  // The window must still exist, because the optional state is dereferenced without a check.
  runtime::WindowState state_of(WindowId window) { return *host_->window_state(window); }

  // A 400 x 300 window at (100, 100) on a page that reports pointer presses,
  // moves and releases; waits until the page has loaded and the window
  // manager has placed the window.
  std::optional<WindowId> open_pointer_page(const std::string& title, bool decorations) {
    // Moves are numbered, 'moved 1', 'moved 2' and so on, so each one leaves a distinct text. The
    // body has no margin and fills the window, so page and client area cover the same points.
    server_.page("/",
                 "<!doctype html><body style='margin:0;height:100vh'><script>"
                 "let moves = 0;"
                 "addEventListener('mousedown', () => window.ipc.postMessage('pressed'));"
                 "addEventListener('mouseup', () => window.ipc.postMessage('released'));"
                 "addEventListener('mousemove', () => window.ipc.postMessage('moved ' + ++moves));"
                 "addEventListener('keydown', (e) => window.ipc.postMessage('key ' + e.key));"
                 "addEventListener('wheel', () => window.ipc.postMessage('wheel'));"
                 "</script>" +
                     std::string(kReady));
    runtime::WindowOptions options;
    options.title = title;
    options.decorations = decorations;
    options.x = 100;
    options.y = 100;
    options.width = 400;
    options.height = 300;
    const WindowId window = open(server_.origin() + "/", options);
    if (!wait_message("ready")) {
      ADD_FAILURE() << "the page did not load";
      return std::nullopt;
    }
    if (!wait_placed(window, title)) {
      ADD_FAILURE() << "the window manager did not place the window";
      return std::nullopt;
    }
    return window;
  }

  std::size_t moves_seen() const {
    std::size_t count = 0;
    for (const auto& message : delegate_.messages) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (message.text.rfind("moved ", 0) == 0) ++count;
    }
    return count;
  }
};

TEST_F(PointerTest, UndecoratedResizableWindowResizesFromItsRightBorder) {
  const auto window = open_pointer_page("undecorated", false);
  ASSERT_TRUE(window);
  // 3 pixels inside the right edge, where the window manager really put it.
  const runtime::WindowState placed = state_of(*window);
  move_to(placed.inner_position.x + 397, placed.inner_position.y + 150);
  tool({"mousedown", "1"});
  // The page reports its press after the channel's, so the host has seen it.
  ASSERT_TRUE(wait_message("pressed"));
  // The window manager resizes once it has taken the pointer over; each
  // step waits for the width to follow.
  std::uint32_t width = state_of(*window).inner_size.width;
  const bool grew = run_until(
      [&] {
        // A step may bring no change while the manager has not yet taken over, so the inner wait's
        // result is ignored and the next step tries again. A width of 420, one step from 400, is
        // not yet enough to pass.
        move_by(20);
        run_until([&] { return state_of(*window).inner_size.width != width; }, 1s);
        width = state_of(*window).inner_size.width;
        return width > 420;
      },
      15s);
  // Released before the result is checked, so the button is not left held down when the window
  // failed to grow.
  tool({"mouseup", "1"});
  EXPECT_TRUE(grew) << "width " << width;
}

TEST_F(PointerTest, KeyboardAndWheelDoNotZoomThePage) {
  const auto window = open_pointer_page("zoom keys", true);
  ASSERT_TRUE(window);
  const runtime::WindowState state = state_of(*window);
  move_to(state.inner_position.x + 200, state.inner_position.y + 150);
  tool({"click", "1"});
  ASSERT_TRUE(wait_message("released"));  // the page has the focus
  tool({"keydown", "ctrl"});
  // Button 4 is the wheel turned up in X. Ctrl was pressed by a separate command and stays down
  // across this one and the next, so both the wheel and the keys arrive as zoom shortcuts.
  tool({"click", "--repeat", "3", "4"});
  tool({"key", "plus", "equal", "KP_Add"});
  // Has to come before the closing 'x', which would otherwise reach the page as a Ctrl shortcut.
  tool({"keyup", "ctrl"});
  // Input arrives in order: once the page has the last key, the ones
  // before it and the wheel have been handled.
  tool({"key", "x"});
  ASSERT_TRUE(wait_message("key x"));
  EXPECT_TRUE(delegate_.has_message("wheel"));  // the wheel reached the page
  // innerWidth is in CSS pixels, so zooming in makes it smaller: at 125 percent the 400-pixel
  // window would report 320. An unchanged 400 means no zoom took place.
  ASSERT_TRUE(host_->evaluate_script(*window, "window.ipc.postMessage('width ' + innerWidth)"));
  EXPECT_TRUE(wait_message("width 400"));
}

TEST_F(PointerTest, DecoratedWindowLeavesABorderPressToThePage) {
  const auto window = open_pointer_page("decorated", true);
  ASSERT_TRUE(window);
  const runtime::WindowState state = state_of(*window);
  move_to(state.inner_position.x + 397, state.inner_position.y + 150);
  tool({"mousedown", "1"});
  ASSERT_TRUE(wait_message("pressed"));
  // Every move reaches the page: nobody else took the pointer over.
  for (int i = 0; i < 5; ++i) {
    // Counted afresh for each step, because one pointer move may give the page more than one
    // event. The steps soon leave the window, but X keeps sending events to the window where the
    // button was pressed until it is released.
    const std::size_t before = moves_seen();
    move_by(20);
    ASSERT_TRUE(run_until([&] { return moves_seen() > before; })) << "move " << i;
  }
  tool({"mouseup", "1"});
  ASSERT_TRUE(wait_message("released"));
  EXPECT_EQ(state_of(*window).inner_size.width, 400u);
}

}  // namespace
}  // namespace shell::e2e

namespace shell::e2e {
namespace {

// A window of the test itself that offers one file for dragging.
class FileDragSource {
 public:
  explicit FileDragSource(std::string uri) : uri_(std::move(uri)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "drag source");
    // To the right of the drop target, which spans x from 100 to 500, so the two windows do not
    // overlap and leaving one is a clear step.
    gtk_window_move(GTK_WINDOW(window_), 700, 100);
    gtk_window_set_default_size(GTK_WINDOW(window_), 200, 200);
    // An event box has a window of its own and so receives the button presses that start a drag; a
    // plain container may not.
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    // The handler gets this object's address, so the source must stay where it is for as long as
    // its widgets exist. The destructor destroys the window and with it the connection.
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), this);
    gtk_widget_show_all(window_);
  }
  ~FileDragSource() { gtk_widget_destroy(window_); }

 private:
  static void on_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                     gpointer self) {
    // GTK expects a list ended by a null pointer. The cast only satisfies the signature.
    gchar* uris[] = {const_cast<gchar*>(static_cast<FileDragSource*>(self)->uri_.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
  }
  std::string uri_;
  GtkWidget* window_;
};

class FileDropTest : public PointerTest {
 protected:
  // A page has to cancel 'dragover' to be offered the drop at all, so without preventDefault the
  // 'drop' listener would stay silent. The seen flag limits the dragover report to one, however
  // many moves follow.
  static constexpr const char* kPage =
      "<!doctype html><body style='margin:0;height:100vh'><script>"
      "addEventListener('dragover', e => { e.preventDefault();"
      "  if (!window.seen) { window.seen = 1; window.ipc.postMessage('page dragover'); } });"
      "addEventListener('drop', e => { e.preventDefault();"
      "  window.ipc.postMessage('page drop'); });"
      "addEventListener('load', () => window.ipc.postMessage('ready'));"
      "</script>";

  std::optional<WindowId> open_target(bool file_drop) {
    server_.page("/", kPage);
    runtime::WindowOptions options;
    options.title = "drop target";
    options.file_drop_enabled = file_drop;
    options.x = 100;
    options.y = 100;
    options.width = 400;
    options.height = 300;
    const WindowId window = open(server_.origin() + "/", options);
    if (!wait_message("ready") || !wait_placed(window, options.title)) return std::nullopt;
    return window;
  }

  // Both ends of a drag live in this process and talk through the X server:
  // after a pointer move, turn the loop until a round trip to the server
  // brings nothing more to handle.
  void quiesce() {
    GdkDisplay* display = gdk_display_get_default();
    // One empty pass is not enough, since the other end's answer may still be on its way through
    // the server. Any work done resets the count, so the loop ends only after two empty passes in
    // a row.
    for (int quiet = 0; quiet < 2;) {
      gdk_display_sync(display);
      bool handled = false;
      while (g_main_context_iteration(nullptr, FALSE)) handled = true;
      quiet = handled ? 0 : quiet + 1;
    }
  }

  // Moves the pressed pointer in steps, letting both ends of the drag react.
  void drag_to(int x, int y) {
    // Approaches from the left one pixel at a time and ends exactly on x: for x = 300 the stops
    // are 295 to 300. The several moves give the target a series of motion events, as a real drag
    // would.
    for (int step = 0; step < 6; ++step) {
      move_to(x - 5 + step, y);
      quiesce();
    }
  }

  // Presses on the middle of the source window once the window manager has
  // placed it and starts dragging; returns that point.
  std::optional<std::pair<int, int>> start_drag() {
    std::optional<X11Window> source;
    // The source is not one of the host's windows, so there is no host state to compare with and
    // wait_placed cannot be used.
    if (!run_until([&] {
          source = display_.find_by_title("drag source");
          return source && source->mapped && display_.frame_extents(source->id);
        })) {
      return std::nullopt;
    }
    const int x = source->x + 100, y = source->y + 100;
    move_to(x, y);
    tool({"mousedown", "1"});
    // GTK starts a drag only after the pressed pointer has travelled past a small threshold.
    // Twenty pixels from the middle is beyond it and still well inside the 200-pixel window.
    drag_to(x - 20, y);
    return std::pair{x - 20, y};
  }

  // The middle of the window's client area.
  std::pair<int, int> middle_of(WindowId window) {
    // Read from the current state, so it follows where the manager put the window. An inner corner
    // at (100, 100) with 400 x 300 gives (300, 250).
    const runtime::WindowState state = state_of(window);
    return {state.inner_position.x + int(state.inner_size.width / 2),
            state.inner_position.y + int(state.inner_size.height / 2)};
  }

  std::vector<runtime::event::FileDrop> drops(WindowId window) {
    return delegate_.events_of<runtime::event::FileDrop>(window);
  }
};

TEST_F(FileDropTest, FilesDraggedOntoTheWindowGoToTheShellNotThePage) {
  TempDir dir;
  const std::string path = dir.path() + "/песня.mp3";
  { std::ofstream(path) << "x"; }
  // The non-ASCII file name is percent-encoded in the URI, so the path the host reports matches
  // only if it has been decoded again.
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  FileDragSource source(uri.get());
  const auto target = open_target(true);
  ASSERT_TRUE(target) << "the drop target did not load or was not placed";
  const WindowId window = *target;

  const auto start = start_drag();
  ASSERT_TRUE(start) << "the drag source was not placed";
  const auto [source_x, source_y] = *start;
  const auto [target_x, target_y] = middle_of(window);
  drag_to(target_x, target_y);
  ASSERT_TRUE(run_until([&] { return !drops(window).empty(); }, 10s));
  EXPECT_EQ(drops(window)[0].kind, runtime::event::DropKind::kHover);
  EXPECT_EQ(drops(window)[0].paths, std::vector<std::string>{path});

  // Out again: the drag is cancelled for this window.
  drag_to(source_x, source_y);
  // drag_to made six moves over the target, yet the second event must already be the cancellation.
  // So hovering is reported once on entry and not for each move.
  ASSERT_TRUE(run_until([&] { return drops(window).size() >= 2; }, 10s));
  EXPECT_EQ(drops(window)[1].kind, runtime::event::DropKind::kCancelled);

  // Enters a second time after the cancellation, which shows that the window can take up a drag
  // again. The hover that comes first is passed over by waiting for the last event to be a drop.
  drag_to(target_x, target_y);
  tool({"mouseup", "1"});
  ASSERT_TRUE(run_until(
      [&] {
        auto all = drops(window);
        return !all.empty() && all.back().kind == runtime::event::DropKind::kDrop;
      },
      10s));
  EXPECT_EQ(drops(window).back().paths, std::vector<std::string>{path});
  // The page answers in order: had it seen the drag, it would have said so
  // before this.
  ASSERT_TRUE(host_->evaluate_script(window, "window.ipc.postMessage('after the drop')"));
  ASSERT_TRUE(wait_message("after the drop"));
  EXPECT_FALSE(delegate_.has_message("page dragover"));
  EXPECT_FALSE(delegate_.has_message("page drop"));
}

TEST_F(FileDropTest, WithoutFileDropThePageGetsTheDrop) {
  TempDir dir;
  const std::string path = dir.path() + "/song.mp3";
  { std::ofstream(path) << "x"; }
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  FileDragSource source(uri.get());
  const auto target = open_target(false);
  ASSERT_TRUE(target) << "the drop target did not load or was not placed";
  const WindowId window = *target;

  ASSERT_TRUE(start_drag()) << "the drag source was not placed";
  const auto [target_x, target_y] = middle_of(window);
  drag_to(target_x, target_y);
  // drag_to has already let both ends settle, so the target knows of the drag before the button is
  // released.
  tool({"mouseup", "1"});
  EXPECT_TRUE(wait_message("page dragover"));
  EXPECT_TRUE(wait_message("page drop"));
  // With the option off the same gesture must produce no file-drop events, not even a hover. The
  // page's own drop message has arrived by now, so the drag is complete.
  EXPECT_TRUE(drops(window).empty());
}

}  // namespace
}  // namespace shell::e2e
