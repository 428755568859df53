#pragma once

// The web view inside a native window, as the window sees it. The WebView2
// adapter implements it; tests put a double in its place. A web view fills
// its window's client area and lives no longer than the window.
//
// Creation is asynchronous, as WebView2's is (environment, then controller,
// each completing through a callback on the main thread): the factory starts
// it and the outcome comes later through WebviewClient::webview_created.
// Everything here runs on the main thread.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/runtime/host.hpp"

namespace shell::host::win32 {

// The texts the page's host-channel script posts on a left-button press and
// on every mouse move, for resizing undecorated windows from their borders.
inline constexpr std::string_view kLeftMouseDown = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr std::string_view kMouseMove = "__WEBVIEW_MOUSE_MOVE__";

// What a web view reports to the window holding it.
class WebviewClient {
 public:
  virtual ~WebviewClient() = default;
  // Creation finished: nothing, or why it failed. Exactly once per web view,
  // possibly before the factory has returned.
  virtual void webview_created(support::Result<void> outcome) = 0;
  // A text the page posted over the host channel, as it came (the window
  // consumes the two mouse texts of border resizing itself), with the
  // address of the document that posted it where the engine gives one
  // (WebView2 does), else empty. Pages are judged by that address: the top
  // document may have moved on by the time the text is handled.
  virtual void page_message(std::string text, std::string source) = 0;
  // A request to the app origin, answered at once; an empty answer fails it.
  virtual std::optional<runtime::AppResponse> app_request(const runtime::AppRequest& request) = 0;
  // The page asked to close its window (window.close()).
  virtual void page_close_requested() = 0;
  // Files dragged onto the web view; only when file drop is on.
  virtual void file_drop(const runtime::event::FileDrop& drop) = 0;
  // The top-level document is over: another one is loading in its place, or
  // the process that rendered it has ended.
  virtual void document_ended() = 0;
  // A top-level navigation ended: a page loaded, or the navigation failed
  // (`network` when for want of network) and the runtime shows its error
  // page. One it gave up for another navigation reports neither.
  virtual void page_loaded(std::string url) = 0;
  virtual void load_failed(std::string url, bool network) = 0;
};

// How a window's web view is made: the web view settings and what of the
// window options concerns the web view.
struct WebviewOptions {
  runtime::WebviewSettings settings;  // start address, document-start scripts
  std::string app_origin;             // served through app_request
  // The wildcard address of the requests that go to app_request.
  std::string app_request_filter;
  // Nothing: the runtime's own default location.
  std::optional<std::wstring> data_folder;
  std::optional<std::string> user_agent;
  // In place of the default runtime arguments when given.
  std::optional<std::string> additional_browser_args;
  bool transparent = false;
  bool focus = true;  // take the keyboard focus once created
  bool file_drop_enabled = true;
  // The runtime's browser process is gone, with every web view of the
  // process: nothing brings them back but a new start (`cause` says so).
  std::function<void(const std::string& cause)> runtime_lost = {};
};

class Webview {
 public:
  // Releases what close() has not. No client callback comes after this.
  virtual ~Webview() = default;

  // The window is being destroyed (it still exists): release the browser
  // now. May come from inside one of this web view's own callbacks (a page
  // whose message closes its window), so the object itself lives on until
  // it is destroyed later. No client callback comes after this, not even a
  // pending webview_created.
  virtual void close() = 0;

  // The window's client area changed (client coordinates, physical pixels).
  virtual void set_bounds(const RECT& bounds) = 0;
  // Runs `script` in the top document, fire and forget.
  virtual void evaluate_script(const std::string& script) = 0;
  // Loads `url` as the new top-level document.
  virtual void navigate(const std::string& url) = 0;
  // The address of the top-level document.
  virtual std::string current_url() const = 0;
  // Moves the keyboard focus into the page.
  virtual void move_focus() = 0;
  // The window moved on the screen (pop-ups of the page follow it).
  virtual void parent_moved() = 0;
};

// Starts making a web view in `parent`. A failure found at once is the
// returned error, and then no callback follows; otherwise `client` learns
// the outcome. Page texts and app requests that come before the outcome
// are dropped. `client` outlives the web view.
using WebviewFactory = std::function<support::Result<std::unique_ptr<Webview>>(
    HWND parent, const WebviewOptions& options, WebviewClient& client)>;

}  // namespace shell::host::win32
