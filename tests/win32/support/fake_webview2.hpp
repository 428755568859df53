#pragma once

// A stand-in for the WebView2 runtime behind the adapter: environment,
// controller, web view, settings and the event argument objects, as COM
// objects of the SDK's interfaces. It records every call the adapter makes,
// in order and with its values, completes creation through the message
// loop as the runtime does, can fail any call or completion, and raises the
// page's events on request.

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/webview2.hpp"
#include "shell/host/win32/webview2_sdk.hpp"

namespace shell::win32_test {

using host::win32::ComPtr;

class FakeController;
class FakeEnvironment;
class FakeWebView;

class FakeWebview2 {
 public:
  FakeWebview2();
  ~FakeWebview2();
  FakeWebview2(const FakeWebview2&) = delete;
  FakeWebview2& operator=(const FakeWebview2&) = delete;

  // For host::win32::webview2_factory.
  host::win32::CreateEnvironment creator();

  // ---- how it behaves ----

  // The call of this name ("WebView.Navigate", or a completion such as
  // "EnvironmentCompleted", "ControllerCompleted", "ScriptCompleted")
  // answers `failure`.
  std::string failing_call;
  HRESULT failure = E_ACCESSDENIED;
  // Interfaces newer runtimes add.
  bool has_controller2 = true;
  bool has_settings2 = true;
  bool has_settings5 = true;
  // The controller's completion waits for release_controller().
  bool hold_controller = false;
  void release_controller();
  // What get_Source answers.
  std::wstring source = L"https://tivalona.localhost/loader.html";
  // The controller puts a window of the page's into its parent, as the
  // runtime does, with the engine's own drop target on it; closing the
  // controller takes it away.
  bool page_window = false;

  // ---- what it saw ----

  // "Interface.Method(values)" for every call, in order.
  std::vector<std::string> calls;
  std::vector<std::wstring> scripts;   // document-start scripts, in order
  std::vector<std::wstring> executed;  // ExecuteScript
  HWND parent = nullptr;               // of the controller
  bool controller_closed = false;
  HWND page_window_handle() const { return page_window_.get(); }
  // What the engine's drop target on the page's window saw.
  std::vector<std::string> page_drops;
  // Event handlers that the shell removed from inside their own call
  // without holding them itself: the runtime lets go of a handler once it
  // is removed, so such a handler would be freed under its own call.
  int handlers_freed_in_their_call = 0;

  // ---- what a page does, once the web view exists ----

  // A text posted with window.chrome.webview.postMessage.
  HRESULT post(const std::wstring& text, const std::wstring& sender);
  // Something that is not a text (postMessage({...})).
  HRESULT post_object(const std::wstring& json, const std::wstring& sender);
  struct Response {
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    std::string body;
  };
  struct Offered {
    HRESULT result = S_OK;             // what the shell's handler answered
    std::optional<Response> response;  // what it set, if anything
  };
  // A request the filter caught, offered to the shell.
  Offered request(const std::wstring& uri, const std::wstring& method = L"GET",
                  const std::vector<std::pair<std::wstring, std::wstring>>& headers = {},
                  const std::string& body = {});
  // window.close() in the page.
  HRESULT close_page();
  // A new top-level document starts loading.
  HRESULT load_document();
  // One of the runtime's processes failed.
  HRESULT fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // A top-level navigation ended, well or with `status`.
  HRESULT complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
  // Whether the shell listens to these events now.
  bool listening() const;

  // ---- used by the doubles ----

  void record(std::string call) { calls.push_back(std::move(call)); }
  // The recorded call answers the failure when it is the failing one.
  HRESULT answer(const std::string& name, HRESULT otherwise = S_OK) const {
    return name == failing_call ? failure : otherwise;
  }
  // Runs `work` from the message loop, as the runtime runs its completions.
  void later(std::function<void()> work);

 private:
  static LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void drain();
  void open_page_window(HWND parent);
  void close_page_window();
  // Raises an event as the runtime may: through its one reference to the
  // handler, with none of its own for the call.
  template <class Handler, class... Arguments>
  HRESULT raise(const ComPtr<Handler>& slot, Arguments... arguments);
  // A handler removed inside its own call is released after the call, so
  // the test itself stays defined, and counted when only the runtime held it.
  template <class Handler>
  void unsubscribe(ComPtr<Handler>& slot);

  host::win32::WindowClass queue_class_;
  host::win32::UniqueWindow queue_window_;
  std::deque<std::function<void()>> queue_;
  std::function<void()> held_;  // the controller's completion, while held
  host::win32::WindowClass page_class_;
  host::win32::UniqueWindow page_window_;
  ComPtr<IDropTarget> page_drop_target_;
  IUnknown* raising_ = nullptr;  // the handler being called
  std::vector<ComPtr<IUnknown>> removed_in_call_;

  friend class FakeEnvironment;
  friend class FakeController;
  friend class FakeWebView;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message_handler_;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> resource_handler_;
  ComPtr<ICoreWebView2WindowCloseRequestedEventHandler> close_handler_;
  ComPtr<ICoreWebView2ContentLoadingEventHandler> loading_handler_;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> failed_handler_;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigated_handler_;
};

// Text of a UTF-16 string, for messages of failed checks.
std::string narrow(const std::wstring& text);

}  // namespace shell::win32_test
