#include "shell/host/win32/single_instance.hpp"

#include <utility>

#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/utf16.hpp"

namespace shell::host::win32 {

namespace {

constexpr const wchar_t* kClassName = L"TivalonaInstance";
// The request to come forward, and the holder's answer to it: a window of
// another class that happened to carry the name would not give it.
constexpr UINT kActivateMessage = WM_APP + 0x54;
constexpr LRESULT kActivateAnswer = 0x7469766c;

class Hold final : public InstanceHold {
 public:
  Hold(UniqueHandle mutex, std::function<void()> on_activate)
      : mutex_(std::move(mutex)), on_activate_(std::move(on_activate)) {}

  support::Result<void> listen(const std::wstring& name) {
    if (!window_class_.registered()) {
      return support::error("the instance window class could not be registered: " +
                            system_error_text(GetLastError()));
    }
    window_.reset(CreateWindowExW(0, kClassName, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  this_module(), this));
    if (!window_) {
      return support::error("the instance window could not be created: " +
                            system_error_text(GetLastError()));
    }
    return {};
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Hold*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kActivateMessage && self) {
      // The later start waits for the answer only; the windows come
      // forward after it has gone on.
      if (InSendMessage()) ReplyMessage(kActivateAnswer);
      if (self->on_activate_) self->on_activate_();
      return kActivateAnswer;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  UniqueHandle mutex_;
  std::function<void()> on_activate_;
  // Declared after the callback it calls, so the window goes first.
  WindowClass window_class_{kClassName, &Hold::procedure};
  UniqueWindow window_;
};

// The running client's window, once it has one, or null after `timeout`.
HWND find_holder(const std::wstring& name, DWORD deadline) {
  for (;;) {
    if (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kClassName, name.c_str())) return window;
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return nullptr;
    Sleep(20);  // the holder has its mutex and is making its window
  }
}

}  // namespace

support::Result<InstanceClaim> claim_instance(const std::string& instance,
                                              std::function<void()> on_activate,
                                              std::chrono::milliseconds timeout) {
  const std::wstring name = to_utf16(instance);
  // "Local\": this user's session; another session's client is another user's.
  const std::wstring mutex_name = L"Local\\" + name;
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
  const DWORD created = GetLastError();
  if (!mutex) {
    return support::error("the instance mutex could not be created: " + system_error_text(created));
  }
  if (created != ERROR_ALREADY_EXISTS) {
    auto hold = std::make_unique<Hold>(std::move(mutex), std::move(on_activate));
    if (auto listening = hold->listen(name); !listening) {
      return std::move(listening).take_error();
    }
    return InstanceClaim{runtime::InstanceRole::kPrimary, std::move(hold)};
  }

  // A client runs. Ours is the start the user just made, so the system lets
  // it bring a window to the front; pass that on to the running client.
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(timeout.count());
  HWND holder = find_holder(name, deadline);
  if (!holder) return InstanceClaim{runtime::InstanceRole::kUnanswered, nullptr};
  DWORD process = 0;
  GetWindowThreadProcessId(holder, &process);
  if (process != 0) AllowSetForegroundWindow(process);
  const LONG left = static_cast<LONG>(deadline - GetTickCount());
  DWORD_PTR answer = 0;
  const LRESULT sent =
      SendMessageTimeoutW(holder, kActivateMessage, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                          static_cast<UINT>(left > 0 ? left : 1), &answer);
  if (sent == 0 || static_cast<LRESULT>(answer) != kActivateAnswer) {
    return InstanceClaim{runtime::InstanceRole::kUnanswered, nullptr};
  }
  return InstanceClaim{runtime::InstanceRole::kSecondary, nullptr};
}

}  // namespace shell::host::win32
