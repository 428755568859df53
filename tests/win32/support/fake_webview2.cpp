/*
 * Plays the WebView2 runtime: COM objects for the environment, controller and web view record
 * calls as text in a FakeWebview2 and return the results it is set to give. Completions go through
 * later() to a message-only window, so they run in order from the message loop after the asking
 * call has returned. The web view stores event handlers in FakeWebview2, whose methods, such as
 * post() and request(), call them directly through raise(). The objects refer back to the
 * FakeWebview2 without owning it, so it must outlive their use.
 */
#include "tests/win32/support/fake_webview2.hpp"

#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "shell/host/win32/utf16.hpp"
#include "tests/win32/support/ole_drag.hpp"
#include "tests/win32/support/webview2_stubs.hpp"

namespace shell::win32_test {

namespace {

constexpr UINT kRunLater = WM_APP + 7;
// "Out of bounds", which the runtime answers past the last header; older
// mingw-w64 headers lack the name.
constexpr HRESULT kOutOfBounds = static_cast<HRESULT>(0x8000000BL);
constexpr const wchar_t* kQueueClass = L"Tivalona.FakeWebview2Queue";
constexpr const wchar_t* kPageClass = L"Tivalona.FakeWebview2Page";

using host::win32::CoTaskString;
using host::win32::iid_of;

// The receiver frees these strings with CoTaskMemFree, so each getter hands out a fresh copy. The
// size includes the closing zero: 3 characters take (3 + 1) * 2 = 8 bytes. Gives null when the
// allocation fails.
wchar_t* co_task_copy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

std::string flag(BOOL value) {
  return value ? "1" : "0";
}

// Writes the edges, not a size: an area 300 wide and 200 high at 10,20 reads "10,20,310,220".
std::string bounds_text(const RECT& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  return text;
}

// Reads from the stream's current position to its end. 1000 bytes come as 512, then 488, then a
// read of 0 that ends the loop. A short read may answer S_FALSE, which SUCCEEDED accepts. A null
// stream gives the same empty text as an empty one.
std::string read_all(IStream* stream) {
  std::string bytes;
  if (!stream) return bytes;
  char buffer[512];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
    bytes.append(buffer, read);
  return bytes;
}

// An object that answers QueryInterface for a chain of interfaces (each
// derived from the one before) as far as `newest` reaches.
template <class Stub, class... Interfaces>
class Chained : public Stub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    int level = 0;
    bool found = IsEqualIID(iid, IID_IUnknown);
    ((found = found || (++level <= newest_ && IsEqualIID(iid, iid_of<Interfaces>()))), ...);
    if (!found) return E_NOINTERFACE;
    *out = static_cast<Stub*>(this);
    this->AddRef();
    return S_OK;
  }

 protected:
  // How many interfaces of the chain are answered, counted from the oldest. It starts with all of
  // them; a derived class lowers it in its constructor.
  int newest_ = int(sizeof...(Interfaces));
};

class FakeSettings final
    : public Chained<CoreWebView2Settings5Stub, ICoreWebView2Settings, ICoreWebView2Settings2,
                     ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5> {
 public:
  explicit FakeSettings(FakeWebview2& fake) : fake_(fake) {
    // 5 answers the whole chain, 4 all but the last interface, 1 the base alone. has_settings5
    // decides first, so has_settings2 matters only when it is false.
    newest_ = fake.has_settings5 ? 5 : fake.has_settings2 ? 4 : 1;
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override {
    return put("Settings.put_IsStatusBarEnabled", flag(value));
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
    return put("Settings.put_AreDefaultContextMenusEnabled", flag(value));
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override {
    return put("Settings.put_IsZoomControlEnabled", flag(value));
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
    return put("Settings.put_AreDevToolsEnabled", flag(value));
  }
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) override {
    return put("Settings.put_IsPinchZoomEnabled", flag(value));
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    return put("Settings.put_UserAgent", narrow(value));
  }

 private:
  // The record holds the value but answer() gets the bare name, so a result is chosen for a setter
  // whatever it is given. Recording comes first: a refused call is on record too.
  HRESULT put(const std::string& name, const std::string& value) {
    fake_.record(name + "(" + value + ")");
    return fake_.answer(name);
  }
  FakeWebview2& fake_;
};

class FakeMessageArguments final : public CoreWebView2WebMessageReceivedEventArgsStub {
 public:
  FakeMessageArguments(std::wstring text, std::wstring json, std::wstring source)
      : text_(std::move(text)), json_(std::move(json)), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = co_task_copy(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    *json = co_task_copy(json_);
    return S_OK;
  }
  // An object posted as {"a":1} comes with an empty text_ and fails here, while an empty text has
  // the JSON "" and succeeds, because that starts with a quote. json_ must not be empty when text_
  // is, since its first character is read.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    // As the runtime: a message that is not a text has no text form.
    if (text_.empty() && json_.front() != L'"') {
      *text = nullptr;
      return E_INVALIDARG;
    }
    *text = co_task_copy(text_);
    return S_OK;
  }

 private:
  std::wstring text_;
  std::wstring json_;
  std::wstring source_;
};

// Walks its own copy of the headers, so it does not depend on the request that made it. at_ stops
// at the end: with two headers MoveNext answers TRUE, then FALSE, and stays at FALSE, after which
// GetCurrentHeader fails without touching its outputs.
class FakeHeaderIterator final : public CoreWebView2HttpHeadersCollectionIteratorStub {
 public:
  explicit FakeHeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    if (at_ >= headers_.size()) return kOutOfBounds;
    *name = co_task_copy(headers_[at_].first);
    *value = co_task_copy(headers_[at_].second);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    if (at_ < headers_.size()) ++at_;
    *has = at_ < headers_.size();
    return S_OK;
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  std::size_t at_ = 0;
};

class FakeRequestHeaders final : public CoreWebView2HttpRequestHeadersStub {
 public:
  explicit FakeRequestHeaders(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : headers_(std::move(headers)) {}
  // The new object's first reference passes to the caller, who has to release it.
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    *out = new FakeHeaderIterator(headers_);
    return S_OK;
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

class FakeRequest final : public CoreWebView2WebResourceRequestStub {
 public:
  FakeRequest(std::wstring uri, std::wstring method,
              std::vector<std::pair<std::wstring, std::wstring>> headers, std::string body)
      : uri_(std::move(uri)),
        method_(std::move(method)),
        headers_(std::move(headers)),
        body_(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    *method = co_task_copy(method_);
    return S_OK;
  }
  // SHCreateMemStream copies the bytes, so the stream does not depend on body_, and each call
  // gives a new one that starts at the first byte.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    // A request without a body has no stream.
    *content = body_.empty() ? nullptr
                             : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                                 UINT(body_.size()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = new FakeRequestHeaders(headers_);
    return S_OK;
  }

 private:
  std::wstring uri_;
  std::wstring method_;
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  std::string body_;
};

class FakeProcessFailure final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit FakeProcessFailure(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class FakeNavigation final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  FakeNavigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }
  // The same id for every navigation, so completions cannot be told apart by it.
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = 1;
    return S_OK;
  }

 private:
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class FakeResponse final : public CoreWebView2WebResourceResponseStub {
 public:
  explicit FakeResponse(FakeWebview2::Response response) : response_(std::move(response)) {}
  const FakeWebview2::Response& response() const { return response_; }

 private:
  FakeWebview2::Response response_;
};

class FakeResourceArguments final : public CoreWebView2WebResourceRequestedEventArgsStub {
 public:
  explicit FakeResourceArguments(ComPtr<ICoreWebView2WebResourceRequest> request)
      : request_(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    // The caller releases what it gets, so it needs a reference besides the one request_ keeps.
    request_.get()->AddRef();
    *request = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Built from the pointer rather than adopted: this takes a reference of its own, and the
    // caller still releases the one it has. A later call replaces the response.
    response_ = ComPtr<ICoreWebView2WebResourceResponse>(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }
  // The response the shell set; only ours are ever set here.
  std::optional<FakeWebview2::Response> response() const {
    // No value means the handler left the request unanswered, which a test can tell from an empty
    // response.
    if (!response_) return std::nullopt;
    return static_cast<FakeResponse*>(response_.get())->response();
  }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

}  // namespace

// The web view given to the shell. Its event handlers are kept in FakeWebview2, one slot per
// event, where the test's methods raise them. Adding a second handler for an event replaces the
// first, and the remove methods clear the slot without looking at the token.
class FakeWebView final : public CoreWebView2Stub {
 public:
  explicit FakeWebView(FakeWebview2& fake) : fake_(fake) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    fake_.record("WebView.get_Settings");
    if (HRESULT failed = fake_.answer("WebView.get_Settings"); FAILED(failed)) return failed;
    *settings = new FakeSettings(fake_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = co_task_copy(fake_.source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    fake_.record("WebView.Navigate(" + narrow(uri) + ")");
    return fake_.answer("WebView.Navigate");
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    // The number is the count before this script is added and the completion's id the count after:
    // the first script is recorded as #0 and completes with id "1". A refused script is recorded
    // but not added, so the next one has the same number.
    fake_.record("WebView.AddScriptToExecuteOnDocumentCreated(#" +
                 std::to_string(fake_.scripts.size()) + ")");
    if (HRESULT failed = fake_.answer("WebView.AddScriptToExecuteOnDocumentCreated");
        FAILED(failed)) {
      return failed;
    }
    fake_.scripts.emplace_back(script);
    // The caller may release its handler once this call returns; the queued work needs it later
    // and so holds a reference.
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler(done);
    const std::wstring id = std::to_wstring(fake_.scripts.size());
    fake_.later([this, handler, id] {
      fake_.record("ScriptCompleted");
      // The result is asked for when the completion runs, not when the script is added, so a test
      // can still set it in between.
      handler->Invoke(fake_.answer("ScriptCompleted"), id.c_str());
    });
    return S_OK;
  }
  // Scripts go into `executed` and not among the recorded calls, and this call does not ask
  // answer() for a result.
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    fake_.executed.emplace_back(script);
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler(done);
    // The handler may be null when the caller wants no result. Otherwise it gets "null", the JSON
    // of a script without a value, through the queue.
    if (handler) fake_.later([handler] { handler->Invoke(S_OK, L"null"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    fake_.record("WebView.add_WebMessageReceived");
    return subscribe(fake_.message_handler_, handler, token, "WebView.add_WebMessageReceived");
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
    fake_.unsubscribe(fake_.message_handler_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    fake_.record(
        "WebView.AddWebResourceRequestedFilter(" + narrow(uri) + ", " +
        (context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ? "all" : std::to_string(context)) + ")");
    return fake_.answer("WebView.AddWebResourceRequestedFilter");
  }
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
    fake_.record("WebView.add_WebResourceRequested");
    return subscribe(fake_.resource_handler_, handler, token, "WebView.add_WebResourceRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
    fake_.unsubscribe(fake_.resource_handler_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
    fake_.record("WebView.add_WindowCloseRequested");
    return subscribe(fake_.close_handler_, handler, token, "WebView.add_WindowCloseRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
    fake_.unsubscribe(fake_.close_handler_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    fake_.record("WebView.add_ContentLoading");
    return subscribe(fake_.loading_handler_, handler, token, "WebView.add_ContentLoading");
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
    fake_.unsubscribe(fake_.loading_handler_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    fake_.record("WebView.add_ProcessFailed");
    return subscribe(fake_.failed_handler_, handler, token, "WebView.add_ProcessFailed");
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
    fake_.unsubscribe(fake_.failed_handler_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                          EventRegistrationToken* token) override {
    fake_.record("WebView.add_NavigationCompleted");
    return subscribe(fake_.navigated_handler_, handler, token, "WebView.add_NavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
    fake_.unsubscribe(fake_.navigated_handler_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    fake_.record("WebView.Reload");
    return S_OK;
  }

 private:
  // Asks for the result first, so a refused subscription leaves the slot and the token as they
  // were. The slot takes its own reference to the handler. Tokens count up from 1 across all
  // events of this view, so no two subscriptions share one.
  template <class Handler>
  HRESULT subscribe(ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token,
                    const char* name) {
    if (HRESULT failed = fake_.answer(name); FAILED(failed)) return failed;
    slot = ComPtr<Handler>(handler);
    token->value = ++tokens_;
    return S_OK;
  }
  FakeWebview2& fake_;
  INT64 tokens_ = 0;
};

class FakeController final : public Chained<CoreWebView2Controller2Stub, ICoreWebView2Controller,
                                            ICoreWebView2Controller2> {
 public:
  explicit FakeController(FakeWebview2& fake) : fake_(fake) {
    // At 1 a query for ICoreWebView2Controller2 fails, which leaves the shell no way to reach
    // put_DefaultBackgroundColor.
    newest_ = fake.has_controller2 ? 2 : 1;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    fake_.record("Controller.put_IsVisible(" + flag(visible) + ")");
    return fake_.answer("Controller.put_IsVisible");
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    fake_.record("Controller.put_Bounds(" + bounds_text(bounds) + ")");
    return fake_.answer("Controller.put_Bounds");
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    fake_.record(
        std::string("Controller.MoveFocus(") +
        (reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC ? "programmatic" : "other") + ")");
    return fake_.answer("Controller.MoveFocus");
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    fake_.record("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    fake_.record("Controller.Close");
    fake_.controller_closed = true;
    // The page window goes with its controller. A second Close is recorded again but finds no
    // window to destroy.
    fake_.close_page_window();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    fake_.record("Controller.get_CoreWebView2");
    if (HRESULT failed = fake_.answer("Controller.get_CoreWebView2"); FAILED(failed)) return failed;
    // The same web view each time: the fake keeps its own reference and the caller gets another to
    // release.
    fake_.webview_.get()->AddRef();
    *webview = fake_.webview_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    char text[64];
    std::snprintf(text, sizeof text, "Controller.put_DefaultBackgroundColor(%d,%d,%d,%d)", colour.R,
                  colour.G, colour.B, colour.A);
    fake_.record(text);
    return fake_.answer("Controller.put_DefaultBackgroundColor");
  }

 private:
  FakeWebview2& fake_;
};

class FakeEnvironment final : public CoreWebView2EnvironmentStub {
 public:
  explicit FakeEnvironment(FakeWebview2& fake) : fake_(fake) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    fake_.record("Environment.CreateCoreWebView2Controller");
    if (HRESULT failed = fake_.answer("Environment.CreateCoreWebView2Controller"); FAILED(failed)) {
      return failed;
    }
    // Kept for the completion, which opens the page window inside this parent only once the
    // controller is ready.
    fake_.parent = parent;
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
    FakeWebview2* fake = &fake_;
    std::function<void()> complete = [fake, handler] {
      fake->record("ControllerCompleted");
      const HRESULT outcome = fake->answer("ControllerCompleted");
      // The page window opens before the handler runs, so the shell already finds it there. A
      // failed creation opens none and passes a null controller.
      if (SUCCEEDED(outcome) && fake->page_window) fake->open_page_window(fake->parent);
      handler->Invoke(outcome, FAILED(outcome) ? nullptr : fake->controller_.get());
    };
    // A held completion waits for release_controller(), so a test can act while the controller is
    // still being made. Only one is held: a second request replaces the first, whose handler is
    // then not called.
    if (fake_.hold_controller) {
      fake_.held_ = std::move(complete);
    } else {
      fake_.later(std::move(complete));
    }
    return S_OK;
  }
  // Reads the content to its end at once, so the response keeps the bytes and not the stream.
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override {
    *out = new FakeResponse({status, reason, headers, read_all(content)});
    return S_OK;
  }

 private:
  FakeWebview2& fake_;
};

// The queue window needs its class registered, and it gets `this` as its creation parameter for
// queue_procedure to store. Its messages go to the constructing thread, which must run a message
// loop for completions to arrive. The three COM objects exist from here on; completions only hand
// them out.
FakeWebview2::FakeWebview2()
    : queue_class_(kQueueClass, queue_procedure), page_class_(kPageClass, DefWindowProcW) {
  queue_window_.reset(CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      host::win32::this_module(), this));
  environment_ = ComPtr<ICoreWebView2Environment>::adopt(new FakeEnvironment(*this));
  controller_ = ComPtr<ICoreWebView2Controller>::adopt(new FakeController(*this));
  webview_ = ComPtr<ICoreWebView2>::adopt(new FakeWebView(*this));
}

// Work still queued is dropped without being run, and with it the references it holds to the
// shell's handlers.
FakeWebview2::~FakeWebview2() {
  close_page_window();
  queue_.clear();
  message_handler_.reset();
  resource_handler_.reset();
  close_handler_.reset();
}

host::win32::CreateEnvironment FakeWebview2::creator() {
  return [this](const wchar_t* browser_folder, const wchar_t* data_folder,
                ICoreWebView2EnvironmentOptions* options,
                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) -> HRESULT {
    // The options are read during the call, so the record shows them as they were when the
    // environment was asked for. `options` must not be null.
    CoTaskString arguments;
    CoTaskString language;
    CoTaskString target;
    options->get_AdditionalBrowserArguments(arguments.put());
    options->get_Language(language.put());
    options->get_TargetCompatibleBrowserVersion(target.put());
    record("CreateEnvironment(browser folder " +
           (browser_folder ? narrow(browser_folder) : std::string("none")) + ", data folder " +
           (data_folder ? narrow(data_folder) : std::string("none")) + ", arguments " +
           narrow(std::wstring(arguments.view())) + ", language " +
           narrow(std::wstring(language.view())) + ", target " +
           narrow(std::wstring(target.view())) + ")");
    // A failure here is the call's own result and `done` is not called. A failure set for
    // EnvironmentCompleted instead lets the call succeed and reaches the handler later, with a
    // null environment.
    if (HRESULT failed = answer("CreateEnvironment"); FAILED(failed)) return failed;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(done);
    later([this, handler] {
      record("EnvironmentCompleted");
      const HRESULT outcome = answer("EnvironmentCompleted");
      handler->Invoke(outcome, FAILED(outcome) ? nullptr : environment_.get());
    });
    return S_OK;
  };
}

// Calls the handler before returning and passes its result back; E_UNEXPECTED means nobody
// listens. The text is put between quotes without escaping, so one that contains a quote or a
// backslash would give broken JSON.
HRESULT FakeWebview2::post(const std::wstring& text, const std::wstring& sender) {
  if (!message_handler_) return E_UNEXPECTED;
  std::wstring json = L"\"" + text + L"\"";  // only plain texts are posted here
  auto arguments = ComPtr<ICoreWebView2WebMessageReceivedEventArgs>::adopt(
      new FakeMessageArguments(text, json, sender));
  return raise(message_handler_, arguments.get());
}

HRESULT FakeWebview2::post_object(const std::wstring& json, const std::wstring& sender) {
  if (!message_handler_) return E_UNEXPECTED;
  auto arguments = ComPtr<ICoreWebView2WebMessageReceivedEventArgs>::adopt(
      new FakeMessageArguments({}, json, sender));
  return raise(message_handler_, arguments.get());
}

FakeWebview2::Offered FakeWebview2::request(
    const std::wstring& uri, const std::wstring& method,
    const std::vector<std::pair<std::wstring, std::wstring>>& headers, const std::string& body) {
  Offered offered;
  if (!resource_handler_) {
    offered.result = E_UNEXPECTED;
    return offered;
  }
  auto request =
      ComPtr<ICoreWebView2WebResourceRequest>::adopt(new FakeRequest(uri, method, headers, body));
  // The plain pointer keeps the concrete type, whose response() is read after the event. `owned`
  // holds the object's first reference and keeps it alive until then.
  auto* arguments = new FakeResourceArguments(request);
  auto owned = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::adopt(arguments);
  offered.result = raise(resource_handler_, owned.get());
  offered.response = arguments->response();
  return offered;
}

HRESULT FakeWebview2::close_page() {
  if (!close_handler_) return E_UNEXPECTED;
  return raise(close_handler_, static_cast<IUnknown*>(nullptr));
}

// The handler gets null arguments, so it can act on the event itself but must not read a
// navigation id from it.
HRESULT FakeWebview2::load_document() {
  if (!loading_handler_) return E_UNEXPECTED;
  return raise(loading_handler_, static_cast<ICoreWebView2ContentLoadingEventArgs*>(nullptr));
}

HRESULT FakeWebview2::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (!failed_handler_) return E_UNEXPECTED;
  auto arguments = ComPtr<ICoreWebView2ProcessFailedEventArgs>::adopt(new FakeProcessFailure(kind));
  return raise(failed_handler_, arguments.get());
}

HRESULT FakeWebview2::complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (!navigated_handler_) return E_UNEXPECTED;
  auto arguments =
      ComPtr<ICoreWebView2NavigationCompletedEventArgs>::adopt(new FakeNavigation(success, status));
  return raise(navigated_handler_, arguments.get());
}

// Marks the handler as running so that unsubscribe() can tell a removal from inside the call. It
// takes no reference of its own, since that would raise the count unsubscribe() judges by. The
// outer mark is put back afterwards: if handler A raises an event for B, raising_ goes from A to B
// and back to A.
template <class Handler, class... Arguments>
HRESULT FakeWebview2::raise(const ComPtr<Handler>& slot, Arguments... arguments) {
  if (!slot) return E_UNEXPECTED;
  Handler* handler = slot.get();
  IUnknown* outer = std::exchange(raising_, handler);
  const HRESULT result = handler->Invoke(webview_.get(), arguments...);
  raising_ = outer;
  // Handlers removed during a call are let go only when the outermost one has returned, as an
  // outer handler may still be running.
  if (!raising_) removed_in_call_.clear();
  return result;
}

template <class Handler>
void FakeWebview2::unsubscribe(ComPtr<Handler>& slot) {
  if (slot && static_cast<IUnknown*>(slot.get()) == raising_) {
    // AddRef answers the count with its own reference in it: two is the
    // runtime's and this one alone.
    const ULONG references = slot->AddRef();
    slot->Release();
    // With the slot's reference alone, AddRef answers 2: a real runtime's release would free the
    // handler inside its own Invoke, so it is counted. If the shell holds one more for the call,
    // the answer is 3 and nothing is counted.
    if (references <= 2) ++handlers_freed_in_their_call;
    // Keeps the handler alive until raise() is done, so the test gets a count to check and not a
    // crash.
    removed_in_call_.push_back(ComPtr<IUnknown>(slot.get()));
  }
  slot.reset();
}

// Fills the parent's client area as it is now; later size changes do not reach this window.
// RegisterDragDrop needs OLE initialised on this thread, and what is dropped on the page is noted
// in page_drops.
void FakeWebview2::open_page_window(HWND parent) {
  RECT client{};
  GetClientRect(parent, &client);
  page_window_.reset(CreateWindowExW(0, kPageClass, L"page", WS_CHILD | WS_VISIBLE, 0, 0,
                                     client.right, client.bottom, parent, nullptr,
                                     host::win32::this_module(), nullptr));
  page_drop_target_ = recording_drop_target(page_drops);
  if (page_window_) RegisterDragDrop(page_window_.get(), page_drop_target_.get());
}

// The drop target is revoked while the window still exists, since RevokeDragDrop needs a valid
// window. Without a page window this does nothing, so Close and the destructor can both call it.
void FakeWebview2::close_page_window() {
  if (page_window_) RevokeDragDrop(page_window_.get());  // if the shell left it there
  page_window_.reset();
  page_drop_target_.reset();
}

// Looks at the message, request and close handlers only; those for loading, process failure and
// navigation may be absent.
bool FakeWebview2::listening() const {
  return message_handler_ && resource_handler_ && close_handler_;
}

// Goes through the queue, so the completion still comes from the message loop and not from inside
// this call. held_ is emptied by the exchange, so a second release does nothing.
void FakeWebview2::release_controller() {
  if (held_) later(std::exchange(held_, {}));
}

// Posts one message per piece of work, and each message runs one piece: three calls take three
// turns of the loop, and other messages can be handled between them.
void FakeWebview2::later(std::function<void()> work) {
  queue_.push_back(std::move(work));
  PostMessageW(queue_window_.get(), kRunLater, 0, 0);
}

void FakeWebview2::drain() {
  if (queue_.empty()) return;
  // Taken off the queue before it runs, because the work may call later() or run a message loop
  // that leads back here; the same piece would otherwise run twice.
  auto work = std::move(queue_.front());
  queue_.pop_front();
  work();
}

LRESULT CALLBACK FakeWebview2::queue_procedure(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  // WM_NCCREATE carries the pointer given to CreateWindowExW. Until it is stored, `fake` is null
  // and messages get the default handling. This message goes on to DefWindowProcW as well, whose
  // answer lets the creation continue.
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* fake = reinterpret_cast<FakeWebview2*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (fake && message == kRunLater) {
    fake->drain();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A plain wide pointer passed here first becomes a std::wstring, so it must not be null; creator()
// checks its two folders for that reason.
std::string narrow(const std::wstring& text) {
  return host::win32::to_utf8(text);
}

}  // namespace shell::win32_test
