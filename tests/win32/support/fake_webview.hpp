#pragma once

// A stand-in for the web view inside each window: a child window that
// covers the client area, takes the focus and posts the two mouse texts on
// real mouse input, as the page's host-channel script does. Its creation
// completes through the message loop, as WebView2's does, or fails.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/host/win32/webview.hpp"

namespace shell::win32_test {

using host::win32::Webview;
using host::win32::WebviewClient;
using host::win32::WebviewFactory;
using host::win32::WebviewOptions;

class FakeWebviews;

class FakeWebview final : public Webview {
 public:
  FakeWebview(FakeWebviews& owner, HWND parent, WebviewClient& client);
  ~FakeWebview() override;

  void close() override;
  void set_bounds(const RECT& bounds) override;
  void evaluate_script(const std::string& script) override;
  void navigate(const std::string& address) override { navigations.push_back(address); }
  std::string current_url() const override { return url; }
  void move_focus() override;
  void parent_moved() override { ++parent_moves; }

  // What a page would do; `source` is the sender's address as the engine
  // gives it (empty: it gives none).
  void post(std::string text, std::string source = {});
  // A new top document at `address` starts (the runtime's ContentLoading).
  void start_document(std::string address);
  void close_page();
  std::optional<runtime::AppResponse> request(const runtime::AppRequest& request) {
    return client_.app_request(request);
  }
  void drop(const runtime::event::FileDrop& drop) { client_.file_drop(drop); }

  HWND child() const { return child_; }
  bool closed() const { return closed_; }
  HWND parent() const { return parent_; }

  std::string url;
  RECT bounds{};
  std::vector<std::string> scripts;
  std::vector<std::string> navigations;
  int parent_moves = 0;
  int focus_moves = 0;
  // Mouse input the page received, and the cursor right after each move
  // text was handled.
  int presses = 0;
  int moves = 0;
  POINT last_move{-1, -1};  // client coordinates of the page
  HCURSOR cursor_after_move = nullptr;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void complete();
  // Notes it in the owner when this object did not outlive a call into its
  // client: a web view must not be freed inside its own callback.
  template <class F>
  void call_client(F call);

  FakeWebviews& owner_;
  HWND parent_;
  WebviewClient& client_;
  HWND child_ = nullptr;
  bool closed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The factory and everything it made; one per test.
class FakeWebviews {
 public:
  enum class Creation { kReadyLater, kReadyAtOnce, kFailLater, kFailAtOnce };

  FakeWebviews();
  ~FakeWebviews();

  WebviewFactory factory();

  // How the next web views come into being.
  Creation creation = Creation::kReadyLater;
  std::string failure = "the runtime is not installed";

  // The options of every web view asked for, in order.
  std::vector<WebviewOptions> requested;
  // The web views alive now.
  std::vector<FakeWebview*> live;
  // Creations completed (successfully or not) through the loop.
  int completed_later = 0;
  // Every script any of them ran, in order.
  std::vector<std::string> all_scripts;
  // Web views freed while one of their own callbacks was running.
  int freed_in_callback = 0;

  FakeWebview* in(HWND parent) const;

 private:
  friend class FakeWebview;
  ATOM class_ = 0;
};

}  // namespace shell::win32_test
