// WebView2 on a window of ours. Creation runs through the runtime's
// callbacks on the main thread, one step after the other: environment,
// controller, the page's close request, settings and bounds, the
// document-start scripts (each added once the one before is in), the host
// channel, the app protocol, the user agent, the first navigation, then
// visibility, focus and file drops.

#include <shlwapi.h>
#include <versionhelpers.h>

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/host/win32/file_drop.hpp"
#include "shell/host/win32/host_channel_script.hpp"
#include "shell/host/win32/script_text.hpp"
#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/utf16.hpp"
#include "shell/host/win32/webview2.hpp"
#include "shell/host/win32/webview2_sdk.hpp"

namespace shell::host::win32 {

namespace {

// A page whose process dies again this soon after a reload stays dead.
constexpr ULONGLONG kCrashLoopMs = 5000;

// LCIDToLocaleName's longest answer that we pass on.
constexpr int kLanguageLength = 32;

// No answer, refused, reset, name not resolved, a TLS failure: the network's
// doing. An HTTP error status and the rest are not.
bool failed_for_network(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  // The answer goes to the client with load_failed. Certificate failures count as the network's,
  // while a status not listed here, UNKNOWN included, counts as not.
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
      return true;
    default:
      return false;
  }
}

// The window's own runtime arguments, else the default; autoplay with
// sound allowed in both.
std::string browser_arguments(const std::optional<std::string>& own) {
  // An own value that is present but empty still replaces the default; the result is then the
  // autoplay argument alone, without a leading space. "--foo" becomes "--foo
  // --autoplay-policy=no-user-gesture-required".
  std::string arguments = own.value_or(kDefaultBrowserArguments);
  if (!arguments.empty()) arguments += ' ';
  return arguments + kAutoplayArgument;
}

// Eight hex digits of the HRESULT's bit pattern, so E_FAIL, negative as a number, reads
// 0x80004005. With "0x" and the terminator that takes 11 of the 16 characters.
std::string code_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return code;
}

// `step` opens the message, so callers word it as an activity: "sizing the web view failed with
// WebView2 error 0x80004005: ...".
support::Error runtime_failure(const char* step, HRESULT result) {
  return support::error(std::string(step) + " failed with WebView2 error " + code_text(result) +
                        ": " + hresult_text(result));
}

// The locale name of the user's interface language ("ru-RU"); empty when
// the system has none that fits.
std::wstring user_interface_language() {
  // One element longer than the length passed below, and zeroed, so the name stays terminated.
  wchar_t name[kLanguageLength + 1] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // A name too long for the buffer also makes the call return 0, and the caller then leaves the
  // runtime's language alone. Neutral names, a language without a region, are accepted.
  if (LCIDToLocaleName(locale, name, kLanguageLength, LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return {};
  return name;
}

// One "name: value" line per header in list order, the text form CreateWebResourceResponse takes.
// A repeated name keeps its separate lines, and no headers give an empty text.
std::wstring header_lines(const runtime::HeaderList& headers) {
  std::string lines;
  for (const auto& [name, value] : headers) lines += name + ": " + value + "\n";
  return to_utf16(lines);
}

// The request body, when there is one.
std::string read_stream(IStream* stream) {
  // Reads until the stream ends. A null stream gives an empty body, and a read that fails part way
  // gives the bytes that came before it.
  std::string bytes;
  if (!stream) return bytes;
  char buffer[4096];
  for (;;) {
    ULONG read = 0;
    const HRESULT result = stream->Read(buffer, sizeof buffer, &read);
    bytes.append(buffer, read);
    // Tested after the append because the last read can deliver bytes together with S_FALSE. A
    // short read with S_OK is not the end, so the loop goes on until nothing comes.
    if (FAILED(result) || result == S_FALSE || read == 0) break;
  }
  return bytes;
}

// The state behind one web view, shared so that a runtime callback can hold it for as long as it
// runs. Callbacks keep weak pointers, so one that arrives after destruction finds nothing to act
// on. `ready_` opens the public calls once creation has finished; `closed_` is final and silences
// what still arrives.
class Core : public std::enable_shared_from_this<Core> {
 public:
  // The options are copied because creation goes on after the factory has returned. The client is
  // only pointed to and has to stay alive until close() or a reported failure.
  Core(HWND parent, const WebviewOptions& options, WebviewClient& client, CreateEnvironment create)
      : parent_(parent), options_(options), client_(&client), create_(std::move(create)) {
    // The host channel script goes first: add_next_script() registers in list order, ahead of the
    // window's own scripts.
    scripts_.push_back(to_utf16(kHostChannelScript));
    for (const std::string& script : options_.settings.scripts)
      scripts_.push_back(to_utf16(script));
  }

  // Step 2; a failure here is the factory's.
  support::Result<void> start() {
    // The object starts with a reference count of one, which adopt takes over. The non-throwing
    // new turns lack of memory into the null tested below.
    auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
        new (std::nothrow) CoreWebView2EnvironmentOptions());
    if (!options)
      return runtime_failure("creating the WebView2 environment options", E_OUTOFMEMORY);
    const std::wstring arguments = to_utf16(browser_arguments(options_.additional_browser_args));
    HRESULT result = options->put_AdditionalBrowserArguments(arguments.c_str());
    if (SUCCEEDED(result)) {
      const std::wstring language = user_interface_language();
      if (!language.empty()) result = options->put_Language(language.c_str());
    }
    if (FAILED(result)) return runtime_failure("setting the WebView2 environment options", result);

    // The handler reports S_OK to the runtime whatever happens; failures reach the client through
    // fail() or the factory's result instead.
    auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [weak = weak_from_this()](HRESULT outcome, ICoreWebView2Environment* environment) {
          if (auto core = weak.lock()) core->environment_created(outcome, environment);
          return S_OK;
        });
    // Set only while create_ runs, so that environment_created() can tell a failure reported
    // inside the call from a later one. The null browser folder selects the installed runtime, and
    // a null data folder leaves the choice to it.
    starting_ = true;
    result = create_(nullptr, options_.data_folder ? options_.data_folder->c_str() : nullptr,
                     options.get(), handler.get());
    starting_ = false;
    if (FAILED(result)) {
      // A completion that still arrives finds the object closed and does nothing.
      closed_ = true;
      return runtime_failure("creating the WebView2 environment", result);
    }
    // create_ itself succeeded, but the handler has already reported a failure; it is returned
    // here and the client is not called for it.
    if (early_failure_) return std::move(*early_failure_);
    return {};
  }

  // Can be called repeatedly; only the first call acts. `closed_` is set before release() so that
  // callbacks raised while the controller shuts down are already ignored.
  void close() {
    if (closed_) return;
    closed_ = true;
    client_ = nullptr;
    release();
  }

  // Before creation has finished there is nothing to size, so the call is dropped;
  // controller_created() takes the first size from the parent window itself.
  void set_bounds(const RECT& bounds) {
    if (ready_) controller_->put_Bounds(bounds);
  }

  // A script sent before the view is ready is dropped, not queued. What has to run in each
  // document belongs in the settings' scripts.
  void evaluate_script(const std::string& script) {
    if (!ready_) return;
    // Fire and forget; the runtime wants a handler all the same.
    auto done = make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
        [](HRESULT, LPCWSTR) { return S_OK; });
    webview_->ExecuteScript(script_to_utf16(script).c_str(), done.get());
  }

  void navigate(const std::string& url) {
    if (ready_) webview_->Navigate(to_utf16(url).c_str());
  }

  // Empty until the view is ready, after it is closed, and when the runtime cannot tell.
  std::string current_url() const {
    if (!ready_) return {};
    CoTaskString source;
    if (FAILED(webview_->get_Source(source.put()))) return {};
    return to_utf8(source.view());
  }

  void move_focus() {
    if (ready_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  // The controller does not notice moves of the windows above it, and the runtime places its own
  // pop-ups by the position it knows.
  void parent_moved() {
    if (ready_) controller_->NotifyParentWindowPositionChanged();
  }

 private:
  // Wraps a member function as a COM event handler. The weak pointer avoids a cycle, since
  // webview_ holds the handler and this object holds webview_. The locked pointer keeps the object
  // alive until the method returns, even if the client destroys the web view meanwhile. Methods
  // start with `closed_` false and so with a client, but must check again after calling the
  // client.
  template <class Handler, class Method>
  ComPtr<Handler> handler(Method method) {
    return make_callback<Handler>([weak = weak_from_this(), method](auto... arguments) {
      auto core = weak.lock();
      if (!core || core->closed_) return S_OK;
      return ((*core).*method)(arguments...);
    });
  }

  // Ends creation and reports why. The client pointer is copied first because close() clears it,
  // and everything is released before the client hears of it. Once closed, further failures are
  // not reported.
  void fail(support::Error error) {
    if (closed_) return;
    WebviewClient* client = client_;
    close();
    client->webview_created(std::move(error));
  }

  // Whatever is held goes; a controller is closed, so its browser ends.
  void release() {
    // Runs at any stage of creation, so each pointer may still be null and a token still zero.
    // Handlers are removed before the controller closes, and objects are then let go in the
    // reverse order of their making, the environment last.
    drops_.revoke();
    if (webview_) {
      webview_->remove_WebMessageReceived(message_token_);
      webview_->remove_WebResourceRequested(resource_token_);
      webview_->remove_WindowCloseRequested(close_token_);
      webview_->remove_ContentLoading(loading_token_);
      webview_->remove_ProcessFailed(failed_token_);
      webview_->remove_NavigationCompleted(navigated_token_);
    }
    if (controller_) controller_->Close();
    ready_ = false;
    settings_.reset();
    webview_.reset();
    controller_.reset();
    environment_.reset();
  }

  // Step 3.
  void environment_created(HRESULT outcome, ICoreWebView2Environment* environment) {
    // Needed here because the handler made in start() checks only that the object exists, not
    // whether it is closed.
    if (closed_) return;
    // Success without an object is treated as a failure too, and E_UNEXPECTED then replaces the
    // success code in the message.
    if (FAILED(outcome) || !environment) {
      auto failure = runtime_failure("creating the WebView2 environment",
                                     FAILED(outcome) ? outcome : E_UNEXPECTED);
      // Reported while the factory still runs: its own failure, no callback.
      if (starting_) {
        // Nothing is held yet, so marking it closed is enough; start() picks up the stored failure
        // once create_ returns.
        closed_ = true;
        early_failure_ = std::move(failure);
        return;
      }
      return fail(std::move(failure));
    }
    environment_ = ComPtr<ICoreWebView2Environment>(environment);
    auto done = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [weak = weak_from_this()](HRESULT result, ICoreWebView2Controller* controller) {
          // Not made with handler<>(), which would ignore a late result: a controller arriving
          // after the window has gone must be closed, or its browser would stay with no owner.
          auto core = weak.lock();
          if (core && !core->closed_) {
            core->controller_created(result, controller);
          } else if (controller) {
            controller->Close();  // its window is gone already
          }
          return S_OK;
        });
    const HRESULT result = environment_->CreateCoreWebView2Controller(parent_, done.get());
    if (FAILED(result)) fail(runtime_failure("creating the WebView2 controller", result));
  }

  // Takes the view from a bare controller to the point where scripts can be added. Each step
  // returns through fail() at its first error, which also closes the controller stored here.
  void controller_created(HRESULT outcome, ICoreWebView2Controller* controller) {
    if (FAILED(outcome) || !controller) {
      return fail(runtime_failure("creating the WebView2 controller",
                                  FAILED(outcome) ? outcome : E_UNEXPECTED));
    }
    controller_ = ComPtr<ICoreWebView2Controller>(controller);
    HRESULT result = S_OK;
    // Before Windows 8 the wish for transparency is ignored. From there on, a runtime without
    // ICoreWebView2Controller2 fails the creation rather than showing an opaque view. The colour's
    // first component is alpha, and 0 means fully transparent.
    if (options_.transparent && IsWindows8OrGreater()) {
      auto controller2 = controller_.as<ICoreWebView2Controller2>();
      result = controller2 ? controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0})
                           : E_NOINTERFACE;
      if (FAILED(result)) return fail(runtime_failure("making the web view transparent", result));
    }
    result = controller_->get_CoreWebView2(webview_.put());
    if (FAILED(result) || !webview_) {
      return fail(runtime_failure("getting the web view", FAILED(result) ? result : E_UNEXPECTED));
    }

    // Step 4.
    result = webview_->add_WindowCloseRequested(
        handler<ICoreWebView2WindowCloseRequestedEventHandler>(&Core::page_close_requested).get(),
        &close_token_);
    if (FAILED(result)) return fail(runtime_failure("listening for the page's close", result));

    // Step 5.
    result = webview_->get_Settings(settings_.put());
    // From here each setter runs only if those before it succeeded, so `result` keeps the first
    // failure for the single check at the end.
    if (SUCCEEDED(result) && !settings_) result = E_UNEXPECTED;
    if (SUCCEEDED(result)) result = settings_->put_IsStatusBarEnabled(FALSE);
    if (SUCCEEDED(result)) result = settings_->put_AreDefaultContextMenusEnabled(TRUE);
    if (SUCCEEDED(result)) result = settings_->put_IsZoomControlEnabled(FALSE);
    if (SUCCEEDED(result)) result = settings_->put_AreDevToolsEnabled(FALSE);
    // Runtimes before the pinch-zoom setting have none to switch off.
    if (auto settings5 = settings_.as<ICoreWebView2Settings5>(); SUCCEEDED(result) && settings5) {
      result = settings5->put_IsPinchZoomEnabled(FALSE);
    }
    if (FAILED(result)) return fail(runtime_failure("applying the web view settings", result));
    // Read from the window now, because set_bounds() has ignored sizes sent so far.
    RECT client{};
    GetClientRect(parent_, &client);
    result = controller_->put_Bounds(client);
    if (FAILED(result)) return fail(runtime_failure("sizing the web view", result));

    // Step 6.
    add_next_script();
  }

  // Registers one script and returns; the completion handler advances the index and calls this
  // again. With two window scripts there are three in the list: next_script_ goes 0, 1, 2, and at
  // 3 finish() runs instead.
  void add_next_script() {
    if (next_script_ == scripts_.size()) return finish();
    auto done = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [weak = weak_from_this()](HRESULT outcome, LPCWSTR) {
          auto core = weak.lock();
          if (!core || core->closed_) return S_OK;
          if (FAILED(outcome)) {
            core->fail(runtime_failure("adding a document-start script", outcome));
          } else {
            // Advanced only after success, so the index names the script being added until the
            // runtime confirms it.
            ++core->next_script_;
            core->add_next_script();
          }
          return S_OK;
        });
    const HRESULT result =
        webview_->AddScriptToExecuteOnDocumentCreated(scripts_[next_script_].c_str(), done.get());
    if (FAILED(result)) fail(runtime_failure("adding a document-start script", result));
  }

  // Connects the page to the client and starts it. Handlers, filter and user agent have to be in
  // place before Navigate, or the first document could send messages and requests that nobody
  // receives.
  void finish() {
    // Step 7.
    HRESULT result = webview_->add_WebMessageReceived(
        handler<ICoreWebView2WebMessageReceivedEventHandler>(&Core::web_message).get(),
        &message_token_);
    if (FAILED(result)) return fail(runtime_failure("listening to the host channel", result));

    // What the page asked the shell for ends with its document. Not a step
    // of its own: a runtime that cannot tell only keeps listeners longer.
    webview_->add_ContentLoading(
        handler<ICoreWebView2ContentLoadingEventHandler>(&Core::content_loading).get(),
        &loading_token_);
    // The results of this and the next registration are ignored as well: without them the view
    // still works, but crashes are not followed by a reload and page loads are not reported.
    webview_->add_ProcessFailed(
        handler<ICoreWebView2ProcessFailedEventHandler>(&Core::process_failed).get(),
        &failed_token_);
    webview_->add_NavigationCompleted(
        handler<ICoreWebView2NavigationCompletedEventHandler>(&Core::navigation_completed).get(),
        &navigated_token_);

    // Step 8.
    const std::wstring filter = to_utf16(options_.app_request_filter);
    // The runtime raises WebResourceRequested only for addresses that match a filter. The context
    // covers all kinds of request, from documents to images and fetch calls.
    result = webview_->AddWebResourceRequestedFilter(filter.c_str(),
                                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (SUCCEEDED(result)) {
      result = webview_->add_WebResourceRequested(
          handler<ICoreWebView2WebResourceRequestedEventHandler>(&Core::web_resource).get(),
          &resource_token_);
    }
    if (FAILED(result)) return fail(runtime_failure("registering the app protocol", result));

    // Step 9.
    if (options_.user_agent) {
      // A window that asks for its own user agent is not created without it: a runtime lacking
      // ICoreWebView2Settings2 fails here.
      auto settings2 = settings_.as<ICoreWebView2Settings2>();
      result = settings2 ? settings2->put_UserAgent(to_utf16(*options_.user_agent).c_str())
                         : E_NOINTERFACE;
      if (FAILED(result)) return fail(runtime_failure("setting the user agent", result));
    }

    // Step 10.
    result = webview_->Navigate(to_utf16(options_.settings.start_url).c_str());
    // Navigate only starts the load. Its events arrive later through the message loop, when
    // `ready_` is set and the handlers no longer ignore them.
    if (FAILED(result)) return fail(runtime_failure("navigating to the start address", result));

    // Step 11: the window forwards its size, focus and moves (see
    // NativeWindow); from here on they reach the controller.
    ready_ = true;
    controller_->put_IsVisible(TRUE);
    if (options_.focus) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

    // Step 12.
    if (options_.file_drop_enabled) {
      // Drops are registered on the parent window, not on the controller. The callback tests the
      // client because close() clears it.
      drops_.register_on(parent_, [weak = weak_from_this()](const runtime::event::FileDrop& drop) {
        auto core = weak.lock();
        if (core && core->client_) core->client_->file_drop(drop);
      });
    }
    // Reports success, and comes last because the client may close or destroy the web view from
    // inside this call.
    client_->webview_created({});
  }

  // The client may destroy the window, and this web view with it, during the call. Only parent_ is
  // used afterwards, and handler<>() keeps this object alive for that.
  HRESULT page_close_requested(ICoreWebView2*, IUnknown*) {
    client_->page_close_requested();
    // The window is gone unless its destruction failed.
    return IsWindow(parent_) ? E_FAIL : S_OK;
  }

  HRESULT content_loading(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
    // The start page's own loading reports this too, so the client has to accept an end with no
    // document before it.
    if (ready_) client_->document_ended();
    return S_OK;
  }

  // A dead page's process takes its document along; the page is loaded
  // again, unless it died within a few seconds of the last reload (a page
  // that crashes as it loads is left as it is rather than reloaded in a
  // loop). The browser process gone takes every web view along: the
  // client is told. The other kinds leave the document alive.
  HRESULT process_failed(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* arguments) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (!ready_ || !arguments || FAILED(arguments->get_ProcessFailedKind(&kind))) return S_OK;
    // Without a runtime_lost callback this kind falls through to the next test, which ignores it.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED && options_.runtime_lost) {
      options_.runtime_lost("the web view runtime's browser process ended");
      return S_OK;
    }
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return S_OK;
    // Told before the reload, so that what belonged to the dead document is gone when the new one
    // starts.
    client_->document_ended();
    if (closed_) return S_OK;  // the window went with the news
    const ULONGLONG now = GetTickCount64();
    // The first crash has no earlier reload and passes. After a reload at 10000 ms, a crash at
    // 13000 is left alone, since 3000 is below 5000, while one at 15000 reloads again. A skipped
    // crash does not move the stored time.
    if (last_crash_reload_ && now - *last_crash_reload_ < kCrashLoopMs) return S_OK;
    last_crash_reload_ = now;
    webview_->Reload();
    return S_OK;
  }

  HRESULT navigation_completed(ICoreWebView2*,
                               ICoreWebView2NavigationCompletedEventArgs* arguments) {
    BOOL success = FALSE;
    if (!ready_ || !arguments || FAILED(arguments->get_IsSuccess(&success))) return S_OK;
    if (success) {
      client_->page_loaded(current_url());
      return S_OK;
    }
    // Stays UNKNOWN if the status cannot be read, and the failure is then reported as not the
    // network's.
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    arguments->get_WebErrorStatus(&status);
    // A cancelled navigation reaches the client neither as loaded nor as failed.
    if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return S_OK;
    client_->load_failed(current_url(), failed_for_network(status));
    return S_OK;
  }

  HRESULT web_message(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* arguments) {
    if (!ready_ || !arguments) return S_OK;
    CoTaskString text;
    // A message that is not a text is none of ours.
    if (FAILED(arguments->TryGetWebMessageAsString(text.put()))) return S_OK;
    CoTaskString source;  // stays empty where the runtime names none
    arguments->get_Source(source.put());
    // The sender's address goes along with the text, so the client can judge which page is
    // speaking.
    client_->page_message(to_utf8(text.view()), to_utf8(source.view()));
    return S_OK;
  }

  // Turns a matching request into an AppRequest, asks the client and hands back its answer, all
  // within the event. Apart from the request object itself, a part that cannot be read is left out
  // and the client is still asked.
  HRESULT web_resource(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* arguments) {
    if (!ready_ || !arguments) return S_OK;
    ComPtr<ICoreWebView2WebResourceRequest> request;
    HRESULT result = arguments->get_Request(request.put());
    if (FAILED(result) || !request) return FAILED(result) ? result : E_UNEXPECTED;

    runtime::AppRequest app_request;
    CoTaskString text;
    if (SUCCEEDED(request->get_Uri(text.put()))) app_request.url = to_utf8(text.view());
    if (SUCCEEDED(request->get_Method(text.put()))) app_request.method = to_utf8(text.view());
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    // Each call runs only if the one before gave an object; otherwise the request goes on without
    // headers.
    if (SUCCEEDED(request->get_Headers(headers.put())) && headers &&
        SUCCEEDED(headers->GetIterator(iterator.put())) && iterator) {
      BOOL has = FALSE;
      // Asked before the first read because an empty collection has no current header. A header
      // that cannot be read is skipped and the rest are still collected.
      while (SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has) {
        CoTaskString name;
        CoTaskString value;
        if (SUCCEEDED(iterator->GetCurrentHeader(name.put(), value.put()))) {
          app_request.headers.emplace_back(to_utf8(name.view()), to_utf8(value.view()));
        }
        BOOL more = FALSE;
        if (FAILED(iterator->MoveNext(&more)) || !more) break;
      }
    }
    ComPtr<IStream> content;
    if (SUCCEEDED(request->get_Content(content.put())))
      app_request.body = read_stream(content.get());

    // The client may close the web view during this call, which clears environment_; hence the
    // second test below.
    const std::optional<runtime::AppResponse> answer = client_->app_request(app_request);
    // No answer: the request goes on as the runtime would make it.
    if (!answer || !environment_) return E_FAIL;
    // SHCreateMemStream copies the bytes, so the stream does not depend on `answer`. It returns a
    // new reference, which adopt takes over, or null on failure.
    auto body = ComPtr<IStream>::adopt(SHCreateMemStream(
        reinterpret_cast<const BYTE*>(answer->body.data()), UINT(answer->body.size())));
    if (!body) return E_OUTOFMEMORY;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    result = environment_->CreateWebResourceResponse(
        body.get(), answer->status, to_utf16(answer->reason).c_str(),
        header_lines(answer->headers).c_str(), response.put());
    if (FAILED(result)) return result;
    // No deferral is taken, so the response has to be set before this handler returns.
    return arguments->put_Response(response.get());
  }

  HWND parent_;
  WebviewOptions options_;
  WebviewClient* client_;  // null once closed
  CreateEnvironment create_;
  std::vector<std::wstring> scripts_;
  // Index of the script being added; equal to the size of scripts_ once all are in.
  std::size_t next_script_ = 0;
  bool closed_ = false;
  // True from the end of finish() until release().
  bool ready_ = false;
  bool starting_ = false;
  // Set only when the environment fails while create_ is still running; start() returns it.
  std::optional<support::Error> early_failure_;

  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ComPtr<ICoreWebView2Settings> settings_;
  EventRegistrationToken close_token_{};
  EventRegistrationToken message_token_{};
  EventRegistrationToken resource_token_{};
  EventRegistrationToken loading_token_{};
  EventRegistrationToken failed_token_{};
  EventRegistrationToken navigated_token_{};
  // Time of the last reload after a crash, in GetTickCount64 milliseconds; empty until the first
  // one.
  std::optional<ULONGLONG> last_crash_reload_;
  FileDropRegistration drops_;
};

// The owner's handle on a Core, forwarding each call to it. Destroying it closes the Core
// explicitly, since a running callback may keep that object alive a little longer and it must stop
// calling the client at once.
class Webview2 final : public Webview {
 public:
  explicit Webview2(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  ~Webview2() override { core_->close(); }

  void close() override { core_->close(); }
  void set_bounds(const RECT& bounds) override { core_->set_bounds(bounds); }
  void evaluate_script(const std::string& script) override { core_->evaluate_script(script); }
  void navigate(const std::string& url) override { core_->navigate(url); }
  std::string current_url() const override { return core_->current_url(); }
  void move_focus() override { core_->move_focus(); }
  void parent_moved() override { core_->parent_moved(); }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

// Each call copies `create` into a new Core, so one factory can make any number of web views.
WebviewFactory webview2_factory(CreateEnvironment create) {
  return [create = std::move(create)](
             HWND parent, const WebviewOptions& options,
             WebviewClient& client) -> support::Result<std::unique_ptr<Webview>> {
    auto core = std::make_shared<Core>(parent, options, client, create);
    // Success means only that creation is under way; the client learns the outcome from
    // webview_created. On an error the Core is dropped and no web view is returned.
    if (auto started = core->start(); !started) return std::move(started).take_error();
    return std::unique_ptr<Webview>(new Webview2(std::move(core)));
  };
}

}  // namespace shell::host::win32
