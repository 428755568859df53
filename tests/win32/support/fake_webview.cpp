/*
 * Makes web views out of plain child windows, so a test can play both the engine and the page. The
 * factory records the options, then fails, completes creation inside the call, or posts a message
 * to the new child window so that completion comes through the loop. Each view lists itself in its
 * owner's `live` and leaves it when destroyed, so FakeWebviews must outlive its views. Posted
 * texts, new documents and later completions reach the client through call_client, which notices a
 * view destroyed by its own callback.
 */
#include "tests/win32/support/fake_webview.hpp"

#include <windowsx.h>

#include <algorithm>

namespace shell::win32_test {

namespace {

constexpr const wchar_t* kPageClass = L"Tivalona.Test.Page";
constexpr UINT kCompleteMessage = WM_APP + 40;

}  // namespace

FakeWebviews::FakeWebviews() {
  WNDCLASSEXW page{};
  page.cbSize = sizeof page;
  page.lpfnWndProc = DefWindowProcW;
  page.hInstance = GetModuleHandleW(nullptr);
  page.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  page.lpszClassName = kPageClass;
  class_ = RegisterClassExW(&page);
}

FakeWebviews::~FakeWebviews() {
  if (class_) UnregisterClassW(kPageClass, GetModuleHandleW(nullptr));
}

WebviewFactory FakeWebviews::factory() {
  return [this](HWND parent, const WebviewOptions& options,
                WebviewClient& client) -> support::Result<std::unique_ptr<Webview>> {
    requested.push_back(options);
    // No view is made and the client is not called: the returned error is all the caller hears.
    if (creation == Creation::kFailAtOnce) return support::error(failure);
    auto view = std::make_unique<FakeWebview>(*this, parent, client);
    view->url = options.settings.start_url;
    if (creation == Creation::kReadyAtOnce) {
      // The client hears of success before the factory has returned, so it does not yet own the
      // view.
      client.webview_created({});
    } else {
      PostMessageW(view->child(), kCompleteMessage, 0, 0);
    }
    return std::unique_ptr<Webview>(std::move(view));
  };
}

FakeWebview* FakeWebviews::in(HWND parent) const {
  for (FakeWebview* view : live) {
    if (view->parent() == parent) return view;
  }
  return nullptr;
}

FakeWebview::FakeWebview(FakeWebviews& owner, HWND parent, WebviewClient& client)
    : owner_(owner), parent_(parent), client_(client) {
  child_ = CreateWindowExW(0, kPageClass, L"page", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  // The class's own procedure is DefWindowProcW, and the pointer is stored before the swap, so
  // `procedure` finds its object from its first message on.
  SetWindowLongPtrW(child_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(child_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  owner_.live.push_back(this);
}

// Clearing the flag first tells a call_client further up the stack that this object is gone.
FakeWebview::~FakeWebview() {
  *alive_ = false;
  owner_.live.erase(std::remove(owner_.live.begin(), owner_.live.end(), this), owner_.live.end());
  close();
}

// DestroyWindow sends WM_NCDESTROY, where child_ becomes null, so the destructor's close after an
// earlier one destroys nothing.
void FakeWebview::close() {
  closed_ = true;
  // A completion still queued goes with the window.
  if (child_) DestroyWindow(child_);
}

template <class F>
void FakeWebview::call_client(F call) {
  // Taken before the call because `this` may be freed during it; only these locals are used
  // afterwards.
  const std::shared_ptr<bool> alive = alive_;
  FakeWebviews& owner = owner_;
  call();
  if (!*alive) ++owner.freed_in_callback;
}

void FakeWebview::post(std::string text, std::string source) {
  call_client([&] { client_.page_message(std::move(text), std::move(source)); });
}

void FakeWebview::start_document(std::string address) {
  url = std::move(address);
  call_client([&] { client_.document_ended(); });
}

void FakeWebview::close_page() {
  call_client([&] { client_.page_close_requested(); });
}

void FakeWebview::evaluate_script(const std::string& script) {
  scripts.push_back(script);
  owner_.all_scripts.push_back(script);
}

void FakeWebview::set_bounds(const RECT& r) {
  bounds = r;
  MoveWindow(child_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void FakeWebview::move_focus() {
  ++focus_moves;
  SetFocus(child_);
}

void FakeWebview::complete() {
  ++owner_.completed_later;
  // Read when the message arrives, so changing `creation` after the request still changes the
  // outcome.
  const bool fail = owner_.creation == FakeWebviews::Creation::kFailLater;
  call_client([&] {
    client_.webview_created(fail ? support::Result<void>(support::error(owner_.failure))
                                 : support::Result<void>());
  });
}

LRESULT CALLBACK FakeWebview::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<FakeWebview*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case kCompleteMessage:
      self->complete();
      return 0;
    case WM_MOUSEMOVE:
      ++self->moves;
      // These macros keep the sign: with the mouse captured, a point 5 left of the page gives -5.
      self->last_move = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      self->post(std::string(host::win32::kMouseMove));
      self->cursor_after_move = GetCursor();
      return 0;
    case WM_LBUTTONDOWN:
      // A page holds the mouse while its button is down.
      ++self->presses;
      SetCapture(window);
      self->post(std::string(host::win32::kLeftMouseDown));
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_NCDESTROY:
      // Destroying the parent destroys this window too, without close(); child_ would then name a
      // dead window.
      self->child_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace shell::win32_test
