#pragma once

// One top-level window with its web view: built from the window options,
// reporting what happens to it, and carrying out the manage commands.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/taskbar_button.hpp"
#include "shell/host/win32/webview.hpp"
#include "shell/runtime/host.hpp"
#include "shell/support/pixels.hpp"

namespace shell::host::win32 {

// Pages may ask for any position or size; window rectangles hold ints, and
// the window system keeps to a 16-bit range in practice.
inline int screen_position(double physical) {
  return support::pixels_within(physical, -32768, 32767);
}
inline int screen_extent(double physical) {
  return support::pixels_within(physical, 1, 32767);
}

// What a window tells its host, on the main thread.
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void page_message(runtime::WindowId window, runtime::PageMessage message) = 0;
  virtual std::optional<runtime::AppResponse> app_request(runtime::WindowId window,
                                                          const runtime::AppRequest& request) = 0;
  virtual void close_requested(runtime::WindowId window) = 0;
  // Destroyed comes last and exactly once.
  virtual void window_event(runtime::WindowId window, const runtime::WindowEvent& event) = 0;
};

class NativeWindow final : private WebviewClient {
 public:
  static constexpr const wchar_t* kClassName = L"Tivalona.Window";
  // The window procedure of kClassName.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Builds the window, hidden, from every option that concerns it and starts
  // its web view. The window reports nothing until announce().
  static support::Result<std::unique_ptr<NativeWindow>> create(
      runtime::WindowId id, WindowObserver& observer, const runtime::WindowOptions& options,
      const WebviewOptions& webview_options, const WebviewFactory& factory, HICON icon);
  ~NativeWindow() override;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  runtime::WindowId id() const { return id_; }
  HWND handle() const { return window_; }
  bool destroyed() const { return destroyed_; }

  // The web view's creation: nothing while it runs, then its outcome.
  const std::optional<support::Result<void>>& webview_outcome() const { return webview_outcome_; }
  // Once the web view is ready: from now on the window reports to its
  // observer, and it shows itself if it was asked to be visible.
  void announce();

  void destroy();
  void evaluate_script(const std::string& script);
  // Runs `script` only while `document` is the top document as the window
  // knows it.
  void evaluate_in_document(runtime::DocumentId document, const std::string& script);
  runtime::DocumentId document() const { return document_; }
  void load_url(const std::string& url);
  std::string current_url() const;
  runtime::WindowState state() const;
  support::Result<void> apply(const runtime::WindowCommand& command);
  HMONITOR monitor() const;

 private:
  struct Commands;
  friend struct Commands;

  // What a hidden window becomes when it is shown.
  enum class ShowAs { kNormal, kMaximized, kMinimized };

  NativeWindow(runtime::WindowId id, WindowObserver& observer,
               const runtime::WindowOptions& options);
  support::Result<void> build(const runtime::WindowOptions& options, HICON icon);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  // WebviewClient
  void webview_created(support::Result<void> outcome) override;
  void page_message(std::string text, std::string source) override;
  std::optional<runtime::AppResponse> app_request(const runtime::AppRequest& request) override;
  void page_close_requested() override;
  void file_drop(const runtime::event::FileDrop& drop) override;
  void document_ended() override;
  void page_loaded(std::string url) override;
  void load_failed(std::string url, bool network) override;

  void report(const runtime::WindowEvent& event);
  void on_size(WPARAM kind);
  void on_move();
  void on_destroy();
  void on_dpi_changed(UINT dpi, const RECT& suggested);
  void on_system_theme();
  void handle_border_message(bool press);

  UINT dpi() const;
  double scale() const;
  bool frameless() const { return !decorations_ || fullscreen_; }
  DWORD window_style() const;
  // The outer rectangle holding `client` with the window's current styles.
  RECT outer_for_client(const RECT& client) const;
  runtime::PhysicalSize inner_size() const;
  runtime::PhysicalPosition outer_position() const;
  runtime::Theme theme() const;
  // The limits in physical pixels of the client area at the current scale.
  std::optional<SIZE> limit(const std::optional<runtime::LogicalSize>& size) const;

  void apply_style(bool keep_client);
  void apply_close_button();
  void apply_theme();
  void apply_limits(MINMAXINFO* info) const;
  // Neither maximised, minimised nor full screen.
  bool restored() const;
  SIZE within_limits(SIZE client) const;
  void hold_to_limits(WINDOWPOS& position) const;
  void set_client_size(int width, int height);
  void keep_within_limits();
  void set_outer_position(int x, int y);
  void set_fullscreen(bool on);
  void set_icon(UniqueIcon icon);
  void center();
  void show();
  void restore_if_maximized();

  runtime::WindowId id_;
  WindowObserver& observer_;
  HWND window_ = nullptr;
  std::unique_ptr<Webview> webview_;
  std::optional<support::Result<void>> webview_outcome_;
  UniqueIcon own_icon_;  // set by a page; the default icon belongs to the host
  TaskbarButton taskbar_button_;

  bool announced_ = false;
  bool destroyed_ = false;
  bool visible_on_announce_ = true;
  bool decorations_ = true;
  bool resizable_ = true;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool closable_ = true;
  bool transparent_ = false;
  bool fullscreen_ = false;
  ShowAs show_as_ = ShowAs::kNormal;
  WINDOWPLACEMENT before_fullscreen_{};
  std::optional<runtime::Theme> requested_theme_;
  runtime::Theme last_theme_ = runtime::Theme::kLight;
  std::optional<runtime::LogicalSize> min_size_;
  std::optional<runtime::LogicalSize> max_size_;
  runtime::PhysicalSize last_size_;
  std::optional<runtime::PhysicalPosition> last_position_;
  std::optional<bool> last_focused_;
  // The top document: a new one with every document the runtime starts
  // (or loses with its process). Texts carry the one they came in.
  runtime::DocumentId document_ = 1;
};

}  // namespace shell::host::win32
